/*
 * Builds the folders, executable name and process hooks an update run needs, and decides which
 * URLs update files may come from. forRunningProgram fills an UpdateContext from the live
 * QCoreApplication, with a detached launcher and an exit that ends the event loop. The folder
 * helpers derive their paths from privateRoot alone, so they give usable paths only once
 * privateRoot is set.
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
    // QFileInfo yields an empty file name when executablePath is empty or ends in a separator;
    // only then is the fixed name used.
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
    // QCoreApplication::exit ends the event loop with the code rather than the process at once, so
    // code after exec() still runs.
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
    return isSecureUpdateUrl(QUrl(url));
}

bool isSecureUpdateUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    // The address itself, not the loopback range: 127.0.0.2 is another host as far as trust goes.
    const QString host = url.host().toLower();
    // A host that is not a literal address gives a null QHostAddress, which equals neither
    // loopback address, so a name is admitted only as "localhost".
    const QHostAddress address(host);
    return host == u"localhost" || address == QHostAddress(QHostAddress::LocalHost)
        || address == QHostAddress(QHostAddress::LocalHostIPv6);
}

} // namespace zelvani
