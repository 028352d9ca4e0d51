#pragma once

// The theme in force for one QML engine: light or dark, the palette (animated between the two
// when the mode changes) and the font families of the text styles. QML reads it as `Theme`.

#include "apppalette.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelvani {

class AppTheme : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

public:
    // How long the palette takes to follow a mode change (the toolkit's theme animation).
    static constexpr int animationMs = 200;

    // No default constructor: QML takes the engine's theme through create().
    explicit AppTheme(QObject *parent);

    static AppTheme *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    // The theme of `engine`, made on first use; it lives as long as the engine.
    static AppTheme *forEngine(QQmlEngine *engine);
    // The theme of the engine that `context` belongs to, or none.
    static const AppTheme *themeOf(const QObject *context);

    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged FINAL)
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    // Jumps to the mode without animating (the first build, tests).
    Q_INVOKABLE void setDarkImmediately(bool dark);

    Q_PROPERTY(zelvani::AppPalette palette READ palette NOTIFY paletteChanged FINAL)
    AppPalette palette() const { return m_palette; }

    Q_PROPERTY(QColor brand READ brand CONSTANT FINAL)
    QColor brand() const { return brandColor(); }

    // Body and most styles; display and headline styles; numbers and counts; icon glyphs.
    Q_PROPERTY(QString bodyFamily READ bodyFamily CONSTANT FINAL)
    QString bodyFamily() const;
    Q_PROPERTY(QString displayFamily READ displayFamily CONSTANT FINAL)
    QString displayFamily() const;
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT FINAL)
    QString monoFamily() const;
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT FINAL)
    QString iconFamily() const;

Q_SIGNALS:
    void darkChanged();
    void paletteChanged();

private:
    void setPalette(const AppPalette &palette);

    bool m_dark = true;
    AppPalette m_palette;
    AppPalette m_from;
    QVariantAnimation m_animation;
};

} // namespace zelvani
