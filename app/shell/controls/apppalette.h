#pragma once

// The colours every screen draws with. Two constant palettes (light and dark); the theme in force
// carries one of them, and while the theme animates, a blend of the two.

#include <QColor>
#include <QMetaType>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvani {

struct AppPalette {
    Q_GADGET
    QML_VALUE_TYPE(appPalette)
    Q_PROPERTY(bool isDark MEMBER isDark FINAL)
    Q_PROPERTY(QColor background MEMBER background FINAL)
    Q_PROPERTY(QColor surface MEMBER surface FINAL)
    Q_PROPERTY(QColor surfaceAlt MEMBER surfaceAlt FINAL)
    Q_PROPERTY(QColor border MEMBER border FINAL)
    Q_PROPERTY(QColor borderStrong MEMBER borderStrong FINAL)
    Q_PROPERTY(QColor text MEMBER text FINAL)
    Q_PROPERTY(QColor textMuted MEMBER textMuted FINAL)
    Q_PROPERTY(QColor accent MEMBER accent FINAL)
    Q_PROPERTY(QColor accentSoftBackground MEMBER accentSoftBackground FINAL)
    Q_PROPERTY(QColor accentSoftBorder MEMBER accentSoftBorder FINAL)

public:
    bool isDark = true;
    QColor background;
    QColor surface;
    QColor surfaceAlt;
    QColor border;
    QColor borderStrong;
    QColor text;
    QColor textMuted;
    QColor accent;
    QColor accentSoftBackground;
    QColor accentSoftBorder;

    // This palette blended towards `other` by t: colours channel by channel (alpha included),
    // the dark flag switching at t = 0.5.
    AppPalette lerp(const AppPalette &other, double t) const;

    friend bool operator==(const AppPalette &, const AppPalette &) = default;
};

const AppPalette &lightPalette();
const AppPalette &darkPalette();

// The brand colour: focus rings, filled buttons and badges use it in both themes.
inline QColor brandColor() { return QColor(0xE1, 0x1D, 0x48); }

// The palette of the theme that `context` is shown in; the dark palette when it has none
// (an object outside any QML engine, or an engine whose theme was never created).
AppPalette paletteOf(const QObject *context);

} // namespace zelvani
