/*
 * Keeps one AppTheme per QML engine in a static map, made on first request and removed when the
 * engine is destroyed, so QML's singleton factory and C++ lookups from any object of that engine
 * reach the same theme. setDark snapshots the current palette and runs a 0-to-1 animation whose
 * every step blends from that snapshot toward the target palette. setDarkImmediately stops any
 * animation and jumps to the target. setPalette signals only on a real change.
 */
#include "apptheme.h"

#include "appfonts.h"

#include <QHash>
#include <QQmlEngine>

namespace zelvani {

namespace {

QHash<const QQmlEngine *, AppTheme *> &themesByEngine()
{
    static QHash<const QQmlEngine *, AppTheme *> themes; // UI thread only
    return themes;
}

} // namespace

AppTheme::AppTheme(QObject *parent) : QObject(parent), m_palette(darkPalette())
{
    m_animation.setDuration(animationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    // The target is read from m_dark at each step, and m_from may itself be a half-blended
    // palette, so reversing mid-animation continues from the colours on screen.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        setPalette(m_from.lerp(m_dark ? darkPalette() : lightPalette(), value.toDouble()));
    });
}

AppTheme *AppTheme::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    AppTheme *theme = forEngine(qmlEngine);
    // The engine, as parent, owns the theme; C++ ownership keeps QML's garbage collector from
    // deleting it.
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

AppTheme *AppTheme::forEngine(QQmlEngine *engine)
{
    auto &themes = themesByEngine();
    if (AppTheme *theme = themes.value(engine))
        return theme;
    auto *theme = new AppTheme(engine);
    themes.insert(engine, theme);
    // Dropping the entry keeps a later engine created at the same address from getting a deleted
    // theme.
    connect(engine, &QObject::destroyed, [engine] { themesByEngine().remove(engine); });
    return theme;
}

const AppTheme *AppTheme::themeOf(const QObject *context)
{
    if (!context)
        return nullptr;
    // The engine itself may be passed; other objects are looked up through their QML context.
    const QQmlEngine *engine = qobject_cast<const QQmlEngine *>(context);
    if (!engine)
        engine = qmlEngine(context);
    return engine ? themesByEngine().value(engine) : nullptr;
}

void AppTheme::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
    m_animation.stop();
    m_from = m_palette;
    m_animation.start();
}

void AppTheme::setDarkImmediately(bool dark)
{
    m_animation.stop();
    const bool changed = dark != m_dark;
    m_dark = dark;
    if (changed)
        Q_EMIT darkChanged();
    setPalette(dark ? darkPalette() : lightPalette());
}

void AppTheme::setPalette(const AppPalette &palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    Q_EMIT paletteChanged();
}

QString AppTheme::bodyFamily() const { return appFonts().body; }
QString AppTheme::displayFamily() const { return appFonts().display; }
QString AppTheme::monoFamily() const { return appFonts().mono; }
QString AppTheme::iconFamily() const { return appFonts().icons; }

} // namespace zelvani
