/*
 * Runs the detached installer: it parses and checks the command line, waits for the old process to
 * leave, swaps the unpacked release into the install folder and starts the program again.
 * replaceInstalledFiles works in passes over a sorted plan of Planned records. First it stages
 * every new file beside its target, then renames each one over its target while keeping the old
 * content, then drops the kept copies. The flags in each record tell rollBack which of those steps
 * to undo. takeInstallFailure reads back the result file that applyUpdate writes on failure.
 */
#include "applyupdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif

namespace zelvani::platform {

namespace {

// Suffixes for the staged new copy and the kept old content, both placed beside the target in its
// own folder.
const QString newSuffix = QStringLiteral(".zelvani-new");
const QString oldSuffix = QStringLiteral(".zelvani-old");

bool isPlainName(const QString &name)
{
    // Rejects anything that could leave the install folder or name a folder: an empty name, ".",
    // "..", or any slash or backslash.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\');
}

bool renameOver(const QString &from, const QString &to)
{
    // rename(2) replaces the target in one step; QFile::rename refuses an existing one.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A copy of the target that can be put back: a hard link when the file system has them.
bool keepOldCopy(const QString &target, const QString &backup)
{
    QFile::remove(backup);
#ifdef Q_OS_UNIX
    // A hard link shares the target's inode, so when the new file is later renamed over the target
    // the link still holds the old content without any copying. Where linking fails, a full copy
    // is made instead.
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(backup).constData()) == 0)
        return true;
#endif
    return QFile::copy(target, backup);
}

struct Planned {
    QString relative;
    QString source;
    QString target;
    bool executable = false;
    bool staged = false;   // target + newSuffix holds the new copy
    bool hadOld = false;   // target + oldSuffix holds the previous content
    bool replaced = false; // the new copy is in place
};

QFile::Permissions modeFor(bool executable)
{
    QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable)
        mode |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return mode;
}

// Undoes whatever the steps below did, newest first.
void rollBack(QList<Planned> &files, const QStringList &createdDirs)
{
    // Per file, newest first. A replaced target gets its kept content renamed back, or is removed
    // when there was none. A target that was never replaced keeps its content, and only its backup
    // and staged copy go.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        if (it->replaced) {
            if (it->hadOld)
                renameOver(it->target + oldSuffix, it->target);
            else
                QFile::remove(it->target);
        } else if (it->hadOld) {
            QFile::remove(it->target + oldSuffix);
        }
        if (it->staged && !it->replaced)
            QFile::remove(it->target + newSuffix);
    }
    // Created folders are removed deepest first; rmdir leaves any folder that still holds files.
    for (auto it = createdDirs.rbegin(); it != createdDirs.rend(); ++it)
        QDir().rmdir(*it);
}

} // namespace

bool isApplyUpdateCommand(int argc, char **argv)
{
    return argc > 1 && std::strcmp(argv[1], "--apply-update") == 0;
}

QStringList applyUpdateArguments(const ApplyUpdateRequest &request)
{
    return {QStringLiteral("--apply-update"), QStringLiteral("--pid"), QString::number(request.pid),
            QStringLiteral("--source"), request.sourceDir, QStringLiteral("--install-dir"), request.installDir,
            QStringLiteral("--exe"), request.exeName, QStringLiteral("--package"), request.packageFile};
}

std::optional<ApplyUpdateRequest> parseApplyUpdateArguments(const QStringList &arguments)
{
    // The list must be the mode word plus name/value pairs, so its size is odd; all five options
    // give 11 entries. A repeated name keeps its last value.
    if (arguments.value(0) != u"--apply-update" || arguments.size() % 2 != 1)
        return std::nullopt;
    ApplyUpdateRequest request;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments[i];
        const QString &value = arguments[i + 1];
        if (name == u"--pid") {
            bool ok = false;
            request.pid = value.toLongLong(&ok);
            if (!ok)
                return std::nullopt;
        } else if (name == u"--source") {
            request.sourceDir = value;
        } else if (name == u"--install-dir") {
            request.installDir = value;
        } else if (name == u"--exe") {
            request.exeName = value;
        } else if (name == u"--package") {
            request.packageFile = value;
        } else {
            return std::nullopt;
        }
    }
    // A missing option keeps its default and fails here: pid 0 is below 1, and an empty path is
    // not absolute.
    const bool usable = request.pid > 0 && QDir::isAbsolutePath(request.sourceDir)
        && QDir::isAbsolutePath(request.installDir) && QDir::isAbsolutePath(request.packageFile)
        && isPlainName(request.exeName);
    return usable ? std::optional(request) : std::nullopt;
}

QString replaceInstalledFiles(const QString &sourceDir, const QString &installDir, const QString &exeName)
{
    const QDir source(sourceDir);
    if (!QFileInfo(sourceDir).isDir())
        return QStringLiteral("the unpacked update is missing (%1)").arg(sourceDir);

    // The plan first: every file of the release, in a fixed order.
    QList<Planned> files;
    // Hidden and system entries are listed too, so no file of the release is skipped; links are
    // refused rather than followed.
    QDirIterator it(sourceDir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = source.relativeFilePath(info.filePath());
        if (info.isSymLink())
            return QStringLiteral("the update holds a link (%1)").arg(relative);
        if (info.isDir())
            continue;
        if (!info.isFile())
            return QStringLiteral("the update holds a special file (%1)").arg(relative);
        Planned file;
        file.relative = relative;
        file.source = info.filePath();
        file.target = QDir(installDir).filePath(relative);
        // The named executable only matches at the top level, because `relative` is compared to a
        // plain name. Other files take their executable bit from the owner bit of the source.
        file.executable = relative == exeName || (info.permissions() & QFile::ExeOwner);
        files.append(file);
    }
    // Sorting makes the plan, and with it the order of replacement and of rollBack, independent of
    // the order of the directory listing.
    std::sort(files.begin(), files.end(), [](const Planned &a, const Planned &b) { return a.relative < b.relative; });
    if (files.isEmpty())
        return QStringLiteral("the update holds no files");

    // New copies beside their targets: nothing installed changes yet.
    QStringList createdDirs;
    for (Planned &file : files) {
        const QString parent = QFileInfo(file.target).path();
        if (!QFileInfo(parent).isDir()) {
            QStringList missing;
            // Walks up from the parent until a folder exists or the root is reached (a root is its
            // own path), prepending so the list runs top-down. With only /opt/z present and a
            // parent of /opt/z/lib/a, it adds /opt/z/lib and then /opt/z/lib/a.
            for (QString dir = parent; !QFileInfo::exists(dir) && dir != QFileInfo(dir).path(); dir = QFileInfo(dir).path())
                missing.prepend(dir);
            createdDirs += missing;
            if (!QDir().mkpath(parent)) {
                rollBack(files, createdDirs);
                return QStringLiteral("cannot create the folder %1").arg(parent);
            }
        }
        const QString staged = file.target + newSuffix;
        // A staged copy left over from an earlier run is removed first, because QFile::copy does
        // not overwrite.
        QFile::remove(staged);
        if (!QFile::copy(file.source, staged)) {
            rollBack(files, createdDirs);
            return QStringLiteral("cannot write %1").arg(staged);
        }
        // Set right after the copy, so that a failing setPermissions still lets rollBack remove
        // the staged file.
        file.staged = true;
        if (!QFile::setPermissions(staged, modeFor(file.executable))) {
            rollBack(files, createdDirs);
            return QStringLiteral("cannot set the permissions of %1").arg(staged);
        }
    }

    // Each new copy renamed over its target, the old content kept until all are in place.
    for (Planned &file : files) {
        const QFileInfo target(file.target);
        // Only an existing non-folder target is backed up. A file that is new has nothing to
        // restore, so rollBack just removes it.
        if (target.exists() && !target.isDir()) {
            if (!keepOldCopy(file.target, file.target + oldSuffix)) {
                rollBack(files, createdDirs);
                return QStringLiteral("cannot keep a copy of %1").arg(file.target);
            }
            file.hadOld = true;
        }
        if (!renameOver(file.target + newSuffix, file.target)) {
            // The reason is built before rollBack, whose own file calls could change errno.
            const QString reason = QStringLiteral("cannot replace %1: %2").arg(file.target, systemError());
            rollBack(files, createdDirs);
            return reason;
        }
        file.replaced = true;
    }
    // Backups are dropped only after every rename has succeeded, so until then any failure can
    // still restore all targets.
    for (const Planned &file : files)
        if (file.hadOld)
            QFile::remove(file.target + oldSuffix);
    return {};
}

bool processIsRunning(qint64 pid)
{
#ifdef Q_OS_UNIX
    if (pid <= 0)
        return false;
    // kill with signal 0 only checks that the process exists; EPERM means it exists but belongs to
    // another user.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // A process that ended but was not reaped yet still answers kill(); its state says so.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // When the stat file cannot be read, the kill() answer decides on its own.
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The state letter follows "pid (comm) ". Searching for the last ')' stops a command name
        // that holds parentheses from misplacing it. Z is a zombie and X a dead process.
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X'))
            return false;
    }
    return true;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

std::optional<QString> takeInstallFailure(const QString &stagingDir)
{
    QFile file(QDir(stagingDir).filePath(QString::fromLatin1(installResultFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 64 KiB is read. The file is removed whether or not it held a reason, so each failure
    // is reported once.
    QString reason = QString::fromUtf8(file.read(64 * 1024)).trimmed();
    file.close();
    file.remove();
    if (reason.startsWith(QChar(0xFEFF)))
        reason.remove(0, 1);
    if (reason.isEmpty())
        reason = QStringLiteral("unknown error");
    return reason;
}

int applyUpdate(const ApplyUpdateRequest &request, const ApplyUpdateOptions &options)
{
    // With the defaults this waits at most 40 × 250 ms = 10 s, then replaces the files whether or
    // not the old process is gone.
    for (int i = 0; i < options.waitTries && processIsRunning(request.pid); ++i)
        QThread::msleep(options.waitStepMs);

    const QString failure = replaceInstalledFiles(request.sourceDir, request.installDir, request.exeName);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "ZelvaniPlayer: the update could not be installed: %s\n", qPrintable(failure));
        // The result file goes beside the package, where takeInstallFailure looks for it when
        // given that folder.
        QFile result(QDir(QFileInfo(request.packageFile).path()).filePath(QString::fromLatin1(installResultFileName)));
        if (result.open(QIODevice::WriteOnly | QIODevice::Truncate))
            result.write(failure.toUtf8());
    }

    // The program comes back either way: with the new files, or with the old ones put back.
    const QString program = QDir(request.installDir).filePath(request.exeName);
    // options.launch lets a caller replace the detached start. Without it, QProcess starts the
    // program in the install folder with no arguments.
    const bool started = options.launch ? options.launch(program, request.installDir)
                                        : QProcess::startDetached(program, {}, request.installDir);
    if (!started)
        std::fprintf(stderr, "ZelvaniPlayer: could not start %s again\n", qPrintable(program));

    // The unpacked release and the package are removed whatever the outcome.
    QDir(request.sourceDir).removeRecursively();
    QFile::remove(request.packageFile);
    // The exit code is 0 only when the files were replaced and the program was restarted.
    return failure.isEmpty() && started ? 0 : 1;
}

int applyUpdateMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const auto request = parseApplyUpdateArguments(arguments);
    if (!request) {
        std::fprintf(stderr, "ZelvaniPlayer: --apply-update needs --pid N --source DIR --install-dir DIR "
                             "--exe NAME --package FILE\n");
        return 2;
    }
    return applyUpdate(*request);
}

} // namespace zelvani::platform
