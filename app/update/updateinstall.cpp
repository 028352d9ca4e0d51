/*
 * Turns a verified package into a running installer. installUpdate, on a pool thread, checks that
 * the install folder can be written, unpacks the package into the stage folder, builds the
 * platform's installer command and launches it detached in the install folder. A protected folder
 * gives started false with the package path; unpack or launch failures throw AppError. On Windows
 * the installer is a PowerShell script in privateRoot; elsewhere the running executable is started
 * again with the apply-update arguments.
 */
#include "updateinstall.h"

#include "apperror.h"
#include "applyupdate.h"
#include "packageunpack.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtConcurrent>

namespace zelvani {

#ifdef Q_OS_WIN
namespace {

QString scriptPath(const UpdateContext &context)
{
    return QDir(context.privateRoot).filePath(QStringLiteral("zelvaniiptv_self_update.ps1"));
}

void writeScript(const QString &path)
{
    QFile file(path);
    // UTF-8 without a byte-order mark, on disk before PowerShell reads it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(windowsInstallerScript().toUtf8()) < 0
        || !file.flush())
        throw AppError(QStringLiteral("Cannot write the installer script %1: %2").arg(path, file.errorString()));
    file.close();
}

} // namespace
#endif

bool isFolderWritable(const QString &folder)
{
    // The millisecond timestamp keeps the probe name from matching an existing file.
    const QString probe = QDir(folder).filePath(
        QStringLiteral(".zelvaniiptv_write_test_%1").arg(QDateTime::currentMSecsSinceEpoch()));
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write("ok") == 2 && file.flush();
    file.close();
    // Removal counts too: a folder where a file can be created but not deleted is reported as not
    // writable.
    return file.remove() && written;
}

QString windowsInstallerScript()
{
    // The script waits up to 40 × 250 ms = 10 s for the program to end, then copies every staged
    // file over the install folder, keeping a ".zelvani-old" copy of each one it replaces. On an
    // error it restores those copies, removes the new files and writes the reason to a result file
    // beside the package. Either way it deletes the copies, starts the program and removes the
    // stage folder and the package.
    return QStringLiteral(R"ps(param(
    [Parameter(Mandatory = $true)][int]$appPid,
    [Parameter(Mandatory = $true)][string]$zipPath,
    [Parameter(Mandatory = $true)][string]$stageDir,
    [Parameter(Mandatory = $true)][string]$installDir,
    [Parameter(Mandatory = $true)][string]$exeName
)
$ErrorActionPreference = 'Stop'

for ($i = 0; $i -lt 40; $i++) {
    if (-not (Get-Process -Id $appPid -ErrorAction SilentlyContinue)) { break }
    Start-Sleep -Milliseconds 250
}

# The package is unpacked already (stage folder, one top folder taken off). Each replaced file
# keeps a copy until all are in place, so a failure puts the old release back.
$resultFile = Join-Path (Split-Path -LiteralPath $zipPath -Parent) 'zelvaniiptv_update_result.txt'
$replaced = New-Object System.Collections.ArrayList
$created = New-Object System.Collections.ArrayList
try {
    $root = (Get-Item -LiteralPath $stageDir).FullName.TrimEnd('\')
    foreach ($file in Get-ChildItem -LiteralPath $root -Recurse -File -Force) {
        $relative = $file.FullName.Substring($root.Length + 1)
        $target = Join-Path $installDir $relative
        $parent = Split-Path -LiteralPath $target -Parent
        if (-not (Test-Path -LiteralPath $parent)) {
            New-Item -ItemType Directory -Path $parent -Force | Out-Null
        }
        if (Test-Path -LiteralPath $target) {
            $backup = $target + '.zelvani-old'
            Copy-Item -LiteralPath $target -Destination $backup -Force
            [void]$replaced.Add(@($target, $backup))
        } else {
            [void]$created.Add($target)
        }
        Copy-Item -LiteralPath $file.FullName -Destination $target -Force
    }
} catch {
    $reason = $_.Exception.Message
    foreach ($pair in $replaced) {
        Copy-Item -LiteralPath $pair[1] -Destination $pair[0] -Force -ErrorAction SilentlyContinue
    }
    foreach ($path in $created) {
        Remove-Item -LiteralPath $path -Force -ErrorAction SilentlyContinue
    }
    Set-Content -LiteralPath $resultFile -Value $reason -Encoding UTF8 -ErrorAction SilentlyContinue
}
foreach ($pair in $replaced) {
    Remove-Item -LiteralPath $pair[1] -Force -ErrorAction SilentlyContinue
}

Start-Process -FilePath (Join-Path $installDir $exeName) -WorkingDirectory $installDir

Remove-Item -LiteralPath $stageDir -Recurse -Force -ErrorAction SilentlyContinue
Remove-Item -LiteralPath $zipPath -Force -ErrorAction SilentlyContinue
)ps");
}

InstallerCommand windowsInstallerCommand(const QString &scriptPath, qint64 pid, const QString &packageFile,
                                         const QString &sourceDir, const QString &installDir, const QString &exeName)
{
    // Bypass lets the script file run under a restrictive execution policy; each path goes with
    // native separators to the named parameter of the script's param block.
    return {QStringLiteral("powershell.exe"),
            {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
             QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"), QStringLiteral("-File"),
             QDir::toNativeSeparators(scriptPath), QStringLiteral("-appPid"), QString::number(pid),
             QStringLiteral("-zipPath"), QDir::toNativeSeparators(packageFile), QStringLiteral("-stageDir"),
             QDir::toNativeSeparators(sourceDir), QStringLiteral("-installDir"), QDir::toNativeSeparators(installDir),
             QStringLiteral("-exeName"), exeName}};
}

InstallerCommand linuxInstallerCommand(const UpdateContext &context, const QString &sourceDir, const QString &packageFile)
{
    platform::ApplyUpdateRequest request;
    request.pid = context.pid;
    request.sourceDir = sourceDir;
    request.installDir = context.installDir;
    request.exeName = context.executableName();
    request.packageFile = packageFile;
    // The installer is the program's own executable, started with arguments built from the
    // request.
    return {context.executablePath, platform::applyUpdateArguments(request)};
}

QFuture<InstallResult> installUpdate(const QString &packageFile, const UpdateContext &context)
{
    // The context is captured by value, so the caller's copy may change or go away while the task
    // runs.
    return QtConcurrent::run([packageFile, context]() -> InstallResult {
        // Checked before unpacking, so a protected folder costs no unpack and leaves the package
        // in place for a later attempt.
        if (!isFolderWritable(context.installDir))
            return {false, QStringLiteral("Install folder is protected (%1). Update downloaded to: %2")
                               .arg(QDir::toNativeSeparators(context.installDir), QDir::toNativeSeparators(packageFile))};
        if (const QString failure = unpackUpdatePackage(packageFile, context.stageDir()); !failure.isEmpty())
            throw AppError(QStringLiteral("The update package could not be unpacked: ") + failure);
#ifdef Q_OS_WIN
        const QString script = scriptPath(context);
        writeScript(script);
        const InstallerCommand command = windowsInstallerCommand(script, context.pid, packageFile, context.stageDir(),
                                                                 context.installDir, context.executableName());
#else
        const InstallerCommand command = linuxInstallerCommand(context, context.stageDir(), packageFile);
#endif
        // A context with no launcher counts as a failed launch.
        if (!context.launch || !context.launch(command.program, command.arguments, context.installDir))
            throw AppError(QStringLiteral("The installer could not be started (%1).").arg(command.program));
        return {true, QStringLiteral("Installing update and restarting ZelvaniPlayer...")};
    });
}

} // namespace zelvani
