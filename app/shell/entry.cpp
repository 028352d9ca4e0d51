// The app library's only exported symbol: the runner calls it with its window. It prepares the
// toolkit, the media engine and the settings store, then builds the root of the UI.
#include "appfonts.h"
#include "apptheme.h"
#include "gamepadbridge.h"
#include "mpvengine.h"
#include "platformpaths.h"
#include "rootappstate.h"
#include "settingsstore.h"

#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Zelvani_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_LivePlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_VodPlugin)

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "ZelvaniPlayer: %s\n", qPrintable(message));
    return 1;
}

} // namespace

extern "C" Q_DECL_EXPORT int zelvani_app_main(int argc, char **argv, QQuickWindow *window)
{
    // The entry-point arguments (those after the program name) are not read.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    using namespace zelvani;

    // 1. The toolkit: style, locale and the bundled fonts (the system sans when they fail).
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QGuiApplication::setFont(QFont(appFonts().body));

    // 2. The media engine (once per process; a failure stops start-up before any screen).
    if (QString problem; !initialiseMediaEngine(&problem))
        return fail(QStringLiteral("the media engine could not be started: %1").arg(problem));

    // 3. The settings store, in the private per-user config folder.
    const QString configDir = platform::configDirectory();
    if (!platform::ensurePrivateDirectory(configDir))
        return fail(QStringLiteral("the settings folder %1 could not be created.").arg(configDir));
    auto *rootState = new RootAppState(new SettingsStore(configDir), makeCatalogueLoader, window);
    rootState->store()->setParent(rootState);

    // 4. The root app, in the runner's window (which shows it once this returns).
    auto *engine = new QQmlEngine(window);
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(engine, &QQmlEngine::quit, qApp, &QGuiApplication::quit);
    AppTheme *theme = AppTheme::forEngine(engine);
    theme->setDarkImmediately(rootState->dark());
    window->setColor(theme->palette().background);
    QObject::connect(theme, &AppTheme::paletteChanged, window,
                     [window, theme] { window->setColor(theme->palette().background); });

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvani/Shell/Main.qml")));
    // Qt 6.4 crashes when a component that failed to load is asked for an object.
    if (!component.isReady())
        return fail(QStringLiteral("the main screen could not be built: %1").arg(component.errorString()));
    QObject *object = component.createWithInitialProperties({{QStringLiteral("rootState"),
                                                              QVariant::fromValue(rootState)}});
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        delete object;
        return fail(QStringLiteral("the main screen could not be built: %1").arg(component.errorString()));
    }
    root->setParent(window->contentItem());
    root->setParentItem(window->contentItem());
    auto fit = [root, window] { root->setSize(window->size()); };
    QObject::connect(window, &QQuickWindow::widthChanged, root, fit);
    QObject::connect(window, &QQuickWindow::heightChanged, root, fit);
    fit();

    // The game pad drives the same keys; without a pad (or SDL) nothing changes.
    auto *gamepad = new GamepadBridge(window, window);
    gamepad->start();

    return 0;
}
