#pragma once

// The window's title bar follows the desktop's light or dark preference as the desktop portal
// reports it (org.freedesktop.appearance color-scheme), and again whenever it changes. On X11
// the window carries _GTK_THEME_VARIANT "dark" or "light", which window managers read for their
// decorations; with no preference or no portal the property is left off. Elsewhere (Wayland)
// the compositor decides.

#include <QDBusVariant>
#include <QObject>
#include <QVariant>

class QWindow;

namespace zelvani::platform {

enum class ColorScheme { NoPreference, Dark, Light };

// The portal's color-scheme value (an unsigned number, possibly wrapped in variants, as the
// portal's Read wraps it twice): 1 dark, 2 light, anything else no preference.
ColorScheme colorSchemeFromPortal(const QVariant &value);

class TitleBarTheme : public QObject
{
    Q_OBJECT
public:
    // Watches the portal for `window`, which it is a child of.
    explicit TitleBarTheme(QWindow *window);

    ColorScheme colorScheme() const { return m_scheme; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void setColorScheme(ColorScheme scheme);
    void apply();

    QWindow *m_window;
    ColorScheme m_scheme = ColorScheme::NoPreference;
};

} // namespace zelvani::platform
