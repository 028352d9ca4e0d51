/*
 * Resolves the per-user cache and settings folders, and makes a folder private to its owner.
 */
#include "platformpaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace zelvani::platform {

bool ensurePrivateDirectory(const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    // Owner read, write and search only, which is mode 0700. mkpath also succeeds on a folder that
    // already exists, so this tightens that folder too.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString cacheDirectory()
{
#ifdef Q_OS_WIN
    const QString path = QDir::tempPath() + QStringLiteral("/ZelvaniPlayer");
#else
    const QString path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
#endif
    ensurePrivateDirectory(path);
    return path;
}

QString configDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

} // namespace zelvani::platform
