#pragma once

// The last step of the self-update: the verified package is unpacked into the stage folder and an
// installer is started that replaces the program's files once the program has exited. On Linux
// the installer is the program itself in its "--apply-update" mode; on Windows a PowerShell script.

#include "updatecontext.h"

#include <QFuture>
#include <QString>
#include <QStringList>

namespace zelvani {

struct InstallResult {
    bool started = false; // the installer is running; the program should exit now
    QString message;      // for the user
};

// Writes "ok" into a probe file in the folder and deletes it again. False on any error.
bool isFolderWritable(const QString &folder);

struct InstallerCommand {
    QString program;
    QStringList arguments;
};

// The script of the Windows installer. Its text is fixed: the five values come as parameters after
// "-File", so no path or name can end a literal or add a command, and every path is used through
// -LiteralPath ("[" in a folder name is no wildcard).
QString windowsInstallerScript();
// "powershell.exe" and its arguments for the script at `scriptPath`.
InstallerCommand windowsInstallerCommand(const QString &scriptPath, qint64 pid, const QString &packageFile,
                                         const QString &sourceDir, const QString &installDir, const QString &exeName);
// The running program in its installer mode.
InstallerCommand linuxInstallerCommand(const UpdateContext &context, const QString &sourceDir, const QString &packageFile);

// Checks the install folder, unpacks the package and starts the installer (off the calling
// thread). A protected folder gives (false, "Install folder is protected (<folder>). Update
// downloaded to: <package>"). Fails with an AppError "The update package could not be unpacked: "
// and the reason, or when the installer cannot be written or started.
QFuture<InstallResult> installUpdate(const QString &packageFile, const UpdateContext &context);

} // namespace zelvani
