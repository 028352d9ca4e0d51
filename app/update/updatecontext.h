#pragma once

// Where an update comes from and goes to, and how the program hands over to the installer. The
// app uses the running program's values; tests give their own folders, launcher and exit.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace zelvani {

struct UpdateContext {
    // Starts a program detached; false when it cannot be started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments, const QString &workingDir)>;

    QString installDir;     // the folder the update replaces files in
    QString executablePath; // the running program (started again in its installer mode)
    qint64 pid = 0;         // the process the installer waits for
    // The private per-user folder that holds the staging and stage folders (never the shared /tmp:
    // another user could swap the unpacked files there).
    QString privateRoot;
    Launcher launch;
    std::function<void(int code)> exit;
    int manifestDeadlineMs = 12 * 1000;
    int packageHeadDeadlineMs = 30 * 1000;
    int exitDelayMs = 500;

    QString stagingDir() const;  // downloads: privateRoot/"updates"
    QString stageDir() const;    // the unpacked package: privateRoot/"zelvaniiptv_update_stage"
    // The running executable's file name ("ZelvaniPlayer", "ZelvaniPlayer.exe" on Windows, when
    // the path yields none).
    QString executableName() const;

    static UpdateContext forRunningProgram();
};

// The member of the manifest's "downloads" read on this platform.
QString updatePlatformKey();

// Update files travel over https only, so that the checksum cannot be forged with the package;
// plain http is accepted only for this machine itself ("localhost", 127.0.0.1, ::1), where the
// tests serve them. Every hop of a request is held to it, redirect targets included.
bool isSecureUpdateUrl(const QString &url);
bool isSecureUpdateUrl(const QUrl &url);

} // namespace zelvani
