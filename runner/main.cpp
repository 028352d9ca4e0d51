// The ZelvaniPlayer executable: makes the application and its one window, hands the window and
// the arguments to the app library found in the data folder beside the executable, and shows
// the window once the library has filled it.
#include "applyupdate.h"
#include "runnerwindow.h"
#include "versioninfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QSGRendererInterface>

#include <cstdio>

namespace {

using AppEntry = int (*)(int argc, char **argv, QQuickWindow *window);

QString appLibraryPath()
{
    const QDir dataDir(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
#ifdef Q_OS_WIN
    return dataDir.filePath(QStringLiteral("app.dll"));
#else
    return dataDir.filePath(QStringLiteral("libapp.so"));
#endif
}

int fail(const QString &message)
{
    std::fprintf(stderr, "ZelvaniPlayer: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The installer mode replaces the program's files: no window, and the app library stays unloaded.
    if (zelvani::platform::isApplyUpdateCommand(argc, argv))
        return zelvani::platform::applyUpdateMain(argc, argv);
    // The video surface draws through OpenGL: the scene graph must use it from the first window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("ZelvaniPlayer"));
    QGuiApplication::setOrganizationName(QStringLiteral("Zelvani"));
    QGuiApplication::setApplicationVersion(zelvani::platform::productVersionText());

    const QString path = appLibraryPath();
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("the application library is missing (%1). Reinstall ZelvaniPlayer.").arg(path));

    QLibrary library(path);
    if (!library.load())
        return fail(QStringLiteral("the application library could not be loaded: %1").arg(library.errorString()));
    auto entry = reinterpret_cast<AppEntry>(library.resolve("zelvani_app_main"));
    if (!entry)
        return fail(
            QStringLiteral("the application library %1 has no entry point. Reinstall ZelvaniPlayer.").arg(path));

    RunnerWindow window;
    // The application gets the arguments after the program name; QGuiApplication has already
    // taken its own options out of argv.
    if (entry(argc - 1, argv + 1, &window) != 0)
        return 1;
    window.show();
    window.requestActivate();
    const int code = app.exec();
    // Nothing of the library may run after this point; the process ends with the window.
    return code;
}
