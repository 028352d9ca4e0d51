#pragma once

// The permission bits of a file as the system holds them (0600, 0644, ...); 0xffff when missing.

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace zelvani {

inline unsigned fileMode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0xffffu;
}

} // namespace zelvani

using zelvani::fileMode;
