#pragma once

// The runner's own installer mode on Linux: "ZelvaniPlayer --apply-update --pid N --source DIR
// --install-dir DIR --exe NAME --package FILE". The program starts it detached just before it
// exits; it waits for that process to end, puts the unpacked release over the install folder,
// starts the program again from there and cleans up. It needs no window and never loads the
// application library, so the files it replaces may be the ones it runs from.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelvani::platform {

struct ApplyUpdateRequest {
    qint64 pid = 0;         // the program that must exit first
    QString sourceDir;      // the unpacked release (removed afterwards)
    QString installDir;     // the folder it replaces files in
    QString exeName;        // the executable started again, a plain file name
    QString packageFile;    // the downloaded package (removed afterwards); its folder gets the result file
};

// The file beside the package that tells the restarted program why an install failed.
inline constexpr char installResultFileName[] = "zelvaniiptv_update_result.txt";

// True when the first argument asks for the installer mode.
bool isApplyUpdateCommand(int argc, char **argv);

// The arguments after the program name, as installUpdate passes them.
QStringList applyUpdateArguments(const ApplyUpdateRequest &request);
// None when a value is missing or unusable (relative folders, a pid below 1, a name with a path).
std::optional<ApplyUpdateRequest> parseApplyUpdateArguments(const QStringList &arguments);

// Puts every file under sourceDir at the same place under installDir: each new file is copied
// beside its target and renamed over it, so a running binary or a mapped library keeps its old
// inode. Executable bits are kept, and `exeName` at the top is made 0755. On any failure the files
// already replaced get their old content back and the new ones go. Returns "" or the reason.
QString replaceInstalledFiles(const QString &sourceDir, const QString &installDir, const QString &exeName);

struct ApplyUpdateOptions {
    int waitTries = 40;
    int waitStepMs = 250;
    // Starts a program detached in a working folder; false when it cannot be started.
    std::function<bool(const QString &program, const QString &workingDir)> launch;
};

// The whole installer run. The program is started again whether or not the files could be
// replaced; a failure is left in the result file. Returns the process exit code.
int applyUpdate(const ApplyUpdateRequest &request, const ApplyUpdateOptions &options = {});

// The runner's entry for the installer mode (argv as main received it).
int applyUpdateMain(int argc, char **argv);

// Reads and removes the result file an earlier installer run left in `stagingDir`: the reason
// the install failed, or none.
std::optional<QString> takeInstallFailure(const QString &stagingDir);

// True while a process with this id exists (a zombie counts as gone).
bool processIsRunning(qint64 pid);

} // namespace zelvani::platform
