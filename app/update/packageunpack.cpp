/*
 * Unpacks a ZIP update package with libarchive into a temporary ".unpack" folder beside the stage
 * folder, then renames the result into place. Each entry's name and type are checked before
 * anything is written. Failures come back as text, with "" for success, and the temporary folder
 * is removed on each failure path.
 */
#include "packageunpack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace zelvani {

namespace {

// The deleter frees the reader on every return from unpackInto.
struct ArchiveCloser {
    void operator()(archive *a) const { archive_read_free(a); }
};

QString archiveError(archive *a)
{
    // libarchive may return no message, in which case a generic one is used.
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("the archive cannot be read");
}

// The UTF-8 name is preferred, with the local encoding as the fallback. With neither, the name is
// empty and maps to the root, which is skipped.
QString entryName(archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *local = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(local);
    return {};
}

QString writeEntryData(archive *a, const QString &path, bool executable)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const la_ssize_t read = archive_read_data(a, buffer.data(), size_t(buffer.size()));
        // A negative count is a libarchive error; zero ends the entry.
        if (read < 0)
            return archiveError(a);
        if (read == 0)
            break;
        if (file.write(buffer.constData(), read) != read)
            return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    }
    if (!file.flush())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    // The base mode is owner read/write plus group and other read. Any execute bit in the archive
    // adds execute for everyone.
    QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable)
        mode |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    file.setPermissions(mode);
    return {};
}

QString unpackInto(const QString &packageFile, const QString &folder)
{
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive *a = reader.get();
    // Only the ZIP format is enabled, so any other archive fails at open or at the first header.
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, QFile::encodeName(packageFile).constData(), 64 * 1024) != ARCHIVE_OK)
        return archiveError(a);
    int entries = 0;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Warnings and retries go on; failed or fatal statuses stop the unpack.
        if (status < ARCHIVE_WARN)
            return archiveError(a);
        const QString name = entryName(entry);
        QString problem;
        const QString relative = packageEntryPath(name, &problem);
        // The name is checked before the type, so an escaping link is reported for its path.
        if (!problem.isEmpty())
            return problem;
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            return QStringLiteral("the entry \"%1\" is a link").arg(name);
        if (type != AE_IFREG && type != AE_IFDIR)
            return QStringLiteral("the entry \"%1\" is a device or special file").arg(name);
        // Root-only entries count too, so an archive holding just "./" is not reported as empty.
        ++entries;
        if (relative.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(relative);
        if (type == AE_IFDIR) {
            if (!QDir().mkpath(path))
                return QStringLiteral("cannot create the folder %1").arg(path);
            continue;
        }
        // ZIP files may omit folder entries, so the parent folder of each file is created here.
        if (!QDir().mkpath(QFileInfo(path).path()))
            return QStringLiteral("cannot create the folder %1").arg(QFileInfo(path).path());
        if (QString failure = writeEntryData(a, path, archive_entry_perm(entry) & 0111); !failure.isEmpty())
            return failure;
    }
    return entries == 0 ? QStringLiteral("the package is empty") : QString();
}

} // namespace

// Backslashes become "/", and "." and empty steps are dropped, so "pkg\bin/./app" becomes
// "pkg/bin/app". "/x", "C:/x" and "C:x" count as absolute. Any ".." step is refused, even in
// "a/../b", which would stay inside. "./" yields "" with no problem.
QString packageEntryPath(const QString &name, QString *problem)
{
    QString path = name;
    path.replace(u'\\', u'/');
    const bool drive = path.size() >= 2 && path[1] == u':' && path[0].isLetter();
    if (path.startsWith(u'/') || drive) {
        *problem = QStringLiteral("the entry \"%1\" has an absolute path").arg(name);
        return {};
    }
    QStringList steps;
    for (const QString &step : path.split(u'/', Qt::SkipEmptyParts)) {
        if (step == u"..") {
            *problem = QStringLiteral("the entry \"%1\" leaves the package folder").arg(name);
            return {};
        }
        if (step != u".")
            steps.append(step);
    }
    return steps.join(u'/');
}

QString unpackUpdatePackage(const QString &packageFile, const QString &stageDir)
{
    // A sibling folder, so a failed unpack never leaves a partly filled stage folder.
    const QString unpackDir = stageDir + QStringLiteral(".unpack");
    // Leftovers from an earlier run are removed first. The stage folder has to be gone for the
    // final rename to succeed.
    QDir(stageDir).removeRecursively();
    QDir(unpackDir).removeRecursively();
    if (!QDir().mkpath(unpackDir))
        return QStringLiteral("cannot create the folder %1").arg(unpackDir);
    // The unpack folder is made owner-only while files are written into it.
    QFile::setPermissions(unpackDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (const QString failure = unpackInto(packageFile, unpackDir); !failure.isEmpty()) {
        QDir(unpackDir).removeRecursively();
        return failure;
    }
    // An archive that wraps everything in one top folder installs like one that does not.
    const QFileInfoList top = QDir(unpackDir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // A package whose only top item is the folder "app" installs the content of "app". With two
    // top items, or one file, the whole unpack folder becomes the stage folder.
    const QString from = top.size() == 1 && top.first().isDir() ? top.first().filePath() : unpackDir;
    const bool moved = QDir().rename(from, stageDir);
    // After the inner folder was moved, this removes the empty wrapper. After the whole folder
    // moved, nothing is left to remove.
    QDir(unpackDir).removeRecursively();
    return moved ? QString() : QStringLiteral("cannot create the folder %1").arg(stageDir);
}

} // namespace zelvani
