// The app library's only exported symbol: the runner calls it with its window.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Zelvani_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_LivePlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_VodPlugin)

extern "C" Q_DECL_EXPORT int zelvani_app_main(int argc, char **argv, QQuickWindow *window)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);

    window->setTitle(QStringLiteral("ZelvaniPlayer"));
    window->setColor(QColor(0x0E, 0x0D, 0x12));
    window->setGeometry(40, 40, 1366, 820);

    auto *engine = new QQmlEngine(window);
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(engine, &QQmlEngine::quit, qApp, &QGuiApplication::quit);

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvani/Shell/Main.qml")));
    QObject *object = component.create();
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        std::fprintf(stderr, "ZelvaniPlayer: the main screen could not be built: %s\n",
                     qPrintable(component.errorString()));
        delete object;
        return 1;
    }
    root->setParent(window->contentItem());
    root->setParentItem(window->contentItem());
    auto fit = [root, window] { root->setSize(window->size()); };
    QObject::connect(window, &QQuickWindow::widthChanged, root, fit);
    QObject::connect(window, &QQuickWindow::heightChanged, root, fit);
    fit();
    window->show();
    return 0;
}
