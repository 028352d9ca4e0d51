/*
 * Collects what an update needs to know about the running program: its install folder, executable
 * path, process id and a private cache root. It also holds launch and exit callbacks, which
 * forRunningProgram binds to QProcess and QCoreApplication so other code can supply its own. The
 * file also gives the platform key that picks a manifest download and the URL rule used for the
 * manifest, its redirects and the package.
 */
#include "updatecontext.h"

#include "platformpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QUrl>

namespace zelvani {

QString UpdateContext::stagingDir() const
{
    return QDir(privateRoot).filePath(QStringLiteral("updates"));
}

QString UpdateContext::stageDir() const
{
    return QDir(privateRoot).filePath(QStringLiteral("zelvaniiptv_update_stage"));
}

QString UpdateContext::executableName() const
{
    // A context with an empty executablePath yields an empty file name, so the platform's default
    // name is used.
    const QString name = QFileInfo(executablePath).fileName();
    if (!name.isEmpty())
        return name;
#ifdef Q_OS_WIN
    return QStringLiteral("ZelvaniPlayer.exe");
#else
    return QStringLiteral("ZelvaniPlayer");
#endif
}

UpdateContext UpdateContext::forRunningProgram()
{
    UpdateContext context;
    context.installDir = QCoreApplication::applicationDirPath();
    context.executablePath = QCoreApplication::applicationFilePath();
    context.pid = QCoreApplication::applicationPid();
    context.privateRoot = platform::cacheDirectory();
    context.launch = [](const QString &program, const QStringList &arguments, const QString &workingDir) {
        return QProcess::startDetached(program, arguments, workingDir);
    };
    context.exit = [](int code) { QCoreApplication::exit(code); };
    return context;
}

QString updatePlatformKey()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

bool isSecureUpdateUrl(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    const QString host = parsed.host().toLower();
    // QHostAddress cannot parse the name "localhost", so it is compared as text. "[::1]" yields
    // host "::1", which counts as loopback.
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

} // namespace zelvani
