// test-labels: net
// The self-update end to end against a fake update host on loopback: the home shell's checks
// (silent and requested) with what the user sees, the update dialog through download,
// verification and installer start, and the real runner in its installer mode putting the
// package over an old release and starting the new program.
#include "buildpaths.h"
#include "applyupdate.h"
#include "futurewait.h"
#include "homeshellstate.h"
#include "stubloader.h"
#include "testhttpserver.h"
#include "testzip.h"
#include "updatedialogstate.h"
#include "waituntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace zelvani;
namespace tz = zelvani::testzip;

namespace {

// Runs at least one pass of the event loop, then keeps going until ms have passed; with 0 it runs
// a single pass.
void settle(int ms = 0)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (clock.elapsed() < ms);
}

// "<missing>" makes a failed comparison show that the file was absent rather than empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Parent folders are made first so paths deep in the install tree can be written directly.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// The version of this build; offers use running.build plus an offset so that they are newer than
// it.
const platform::VersionInfo running = versionFromProductText(platform::productVersionText());

// The fake update host: a manifest offering `build` and the package it names.
struct UpdateHost {
    TestHttpServer server;
    QByteArray package;

    // Serves a manifest for version 1.3.0 whose linux download has the size and SHA-256 of
    // package; a non-empty sha replaces the computed digest. A package answer with an empty body
    // and status 200 is replaced by the package itself, and any other answer is served as given.
    void offer(int build, bool force = false, QByteArray sha = {}, TestHttpResponse packageAnswer = {})
    {
        const QByteArray digest = sha.isEmpty() ? QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() : sha;
        // Size and digest come from package at call time, so package must be set before offer, as
        // the unpackable-archive case does.
        const QByteArray manifest = "{\"ok\":true,\"version\":\"1.3.0\",\"build\":" + QByteArray::number(build)
            + ",\"force\":" + (force ? "true" : "false") + ",\"notes\":\"Faster guide\",\"downloads\":{\"linux\":{"
            + "\"filename\":\"ZelvaniPlayer-1.3.0.zip\",\"url\":\"" + server.url("/zp.zip").toUtf8()
            + "\",\"size\":" + QByteArray::number(package.size()) + ",\"sha256\":\"" + digest + "\"}}}";
        server.route("/api/player/version.php", TestHttpResponse::json(manifest));
        if (packageAnswer.body.isEmpty() && packageAnswer.status == 200)
            packageAnswer = TestHttpResponse::make(200, package, "application/zip");
        server.route("/zp.zip", packageAnswer);
    }
};

class UpdateFlowTest : public testing::Test
{
protected:
    // The store points at the fake host, and the executable is the real runner of this build.
    // launch and exit only record their calls. The install folder holds an old program, an old
    // library and a README that is not part of the package.
    void SetUp() override
    {
        store = std::make_unique<SettingsStore>(dir.filePath("config"));
        store->setServerUrl(host.server.baseUrl());
        context.installDir = dir.filePath("install");
        context.executablePath = buildPath(QStringLiteral("out/ZelvaniPlayer"));
        context.pid = 999999999;
        context.privateRoot = dir.filePath("cache");
        // 2 s, against the slow answer's 4 s, gives the "Timed out after 2 s" message.
        context.manifestDeadlineMs = 2000;
        context.exitDelayMs = 100;
        // Recorded instead of started, and reported as started.
        context.launch = [this](const QString &program, const QStringList &arguments, const QString &) {
            launchedProgram = program;
            launchedArguments = arguments;
            return true;
        };
        context.exit = [this](int code) { exitCodes.append(code); };
        writeFile(context.installDir + "/ZelvaniPlayer", "#!/bin/sh\nexit 0\n");
        writeFile(context.installDir + "/data/libapp.so", "old app");
        writeFile(context.installDir + "/README-old.txt", "stays");
        // The package's program is a script that writes its working folder to marker.txt. Mode
        // 0755 lets the installer start it after copying.
        host.package = tz::make({tz::folder("ZelvaniPlayer-1.3.0/"),
                                 tz::file("ZelvaniPlayer-1.3.0/ZelvaniPlayer",
                                          "#!/bin/sh\npwd > '" + dir.filePath("marker.txt").toUtf8() + "'\n", 0755),
                                 tz::file("ZelvaniPlayer-1.3.0/data/libapp.so", "new app")});
    }

    std::unique_ptr<HomeShellState> startShell()
    {
        auto shell = std::make_unique<HomeShellState>(store.get(), PlaylistSource{"Test", "http://127.0.0.1:9/l.m3u", {}},
                                                      std::make_unique<StubLoader>());
        shell->setUpdateContext(context);
        shell->start();
        // The connections are made after start and this settle, so signals emitted during start
        // are not recorded.
        settle();
        QObject::connect(shell.get(), &HomeShellState::snackBarRequested,
                         [this](const QString &text, int ms) { snacks.append(QStringLiteral("%1 (%2 ms)").arg(text).arg(ms)); });
        QObject::connect(shell.get(), &HomeShellState::updateDialogOpened,
                         [this](UpdateDialogState *opened) { dialog = opened; });
        return shell;
    }

    // One check; true when it has ended (the dialog, when one opened, still open).
    bool check(HomeShellState &shell, bool silent)
    {
        // Cleared before every check so that only this check's dialog and snacks count.
        dialog = nullptr;
        snacks.clear();
        shell.checkForUpdates(silent);
        // Ends when the check is over or when a dialog opened, since the check counts as running
        // while its dialog is open.
        return waitUntil([&] { return !shell.updateCheckRunning() || dialog; }, 15000);
    }

    QTemporaryDir dir;
    UpdateHost host;
    std::unique_ptr<SettingsStore> store;
    UpdateContext context;
    QString launchedProgram;
    QStringList launchedArguments;
    QList<int> exitCodes;
    QStringList snacks;
    QPointer<UpdateDialogState> dialog;
};

TEST_F(UpdateFlowTest, RequestedChecksAlwaysReportSilentOnesNever)
{
    auto shell = startShell();
    const QString prefix = QStringLiteral("Could not check for updates: Exception: ");
    struct Case {
        const char *name;
        TestHttpResponse manifest;
        QString snack; // the requested check's; a silent one shows nothing
    };
    // 4000 ms is longer than the 2000 ms manifest deadline, so this answer times out.
    TestHttpResponse slow = TestHttpResponse::json(R"({"ok":true})");
    slow.delayMs = 4000;
    // Errors show for 4000 ms and "up to date" for 3000 ms. A manifest without a build and one
    // with only a windows download both count as up to date.
    const Case cases[] = {
        {"500", TestHttpResponse::make(500, "down"), prefix + "Update server returned HTTP 500 (4000 ms)"},
        {"not JSON", TestHttpResponse::make(200, "<html/>", "text/html"), prefix + "Invalid update manifest (4000 ms)"},
        {"ok false", TestHttpResponse::json(R"({"ok":false})"), prefix + "Invalid update manifest (4000 ms)"},
        {"time-out", slow, prefix + "Timed out after 2 s (" + host.server.baseUrl() + "/api/player/version.php) (4000 ms)"},
        {"same build", TestHttpResponse::json(R"({"ok":true,"downloads":{"linux":{"url":"https://u"}}})"),
         QStringLiteral("You are up to date (v%1). (3000 ms)").arg(running.version)},
        {"no linux package", TestHttpResponse::json(R"({"ok":true,"build":99,"downloads":{"windows":{"url":"https://u"}}})"),
         QStringLiteral("You are up to date (v%1). (3000 ms)").arg(running.version)},
    };
    // Each answer is checked twice: a requested check gives exactly one snack and no dialog, and a
    // silent one gives no snack.
    for (const Case &c : cases) {
        host.server.route("/api/player/version.php", c.manifest);
        ASSERT_TRUE(check(*shell, false)) << c.name;
        EXPECT_EQ(snacks, QStringList{c.snack}) << c.name;
        EXPECT_FALSE(dialog) << c.name;
        ASSERT_TRUE(check(*shell, true)) << c.name;
        EXPECT_EQ(snacks, QStringList()) << c.name << " (silent)";
    }

    // Only one check at a time.
    host.server.route("/api/player/version.php", slow);
    host.server.clearRequests();
    // The second call comes while the slow first check runs and must send no request of its own,
    // so the host sees one.
    shell->checkForUpdates(false);
    shell->checkForUpdates(true);
    EXPECT_TRUE(waitUntil([&] { return !shell->updateCheckRunning(); }));
    EXPECT_EQ(host.server.requestCount("/api/player/version.php"), 1);
}

TEST_F(UpdateFlowTest, LaterSkipsTheBuildForSilentChecksOnly)
{
    auto shell = startShell();
    // A silent check of an offer two builds ahead opens the dialog, and Later followed by closing
    // stores that build as skipped.
    host.offer(running.build + 2);
    ASSERT_TRUE(check(*shell, true));
    ASSERT_TRUE(dialog) << "a silent check shows an offer";
    EXPECT_TRUE(shell->updateCheckRunning()) << "until the dialog closes";
    dialog->later();
    dialog->dialogClosed();
    settle();
    EXPECT_FALSE(shell->updateCheckRunning());
    EXPECT_EQ(store->skippedUpdateBuild(), running.build + 2);

    struct Case {
        const char *name;
        int build;
        bool force;
        bool silent;
        bool dialog;
    };
    // Only a silent check of the skipped build stays quiet. A higher build, a forced offer or a
    // requested check opens the dialog again, and a forced one cannot be closed.
    const Case cases[] = {
        {"skipped build, silent", running.build + 2, false, true, false},
        {"higher build, silent", running.build + 3, false, true, true},
        {"skipped build, forced", running.build + 2, true, true, true},
        {"skipped build, requested", running.build + 2, false, false, true},
    };
    for (const Case &c : cases) {
        host.offer(c.build, c.force);
        ASSERT_TRUE(check(*shell, c.silent)) << c.name;
        EXPECT_EQ(bool(dialog), c.dialog) << c.name;
        EXPECT_EQ(snacks, QStringList()) << c.name;
        if (dialog) {
            EXPECT_EQ(dialog->canClose(), !c.force) << c.name;
            // Closing without "Later" stores nothing.
            dialog->dialogClosed();
            settle();
        }
        // Unchanged in every case, since none of these dialogs chose Later.
        EXPECT_EQ(store->skippedUpdateBuild(), running.build + 2) << c.name;
    }
}

TEST_F(UpdateFlowTest, DialogRunsEachFailureBackToItsOffer)
{
    auto shell = startShell();
    host.offer(running.build + 1);
    ASSERT_TRUE(check(*shell, false));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->offeredVersion(), QStringLiteral("1.3.0"));
    EXPECT_EQ(dialog->notes(), QStringLiteral("Faster guide"));
    // The size text is the package size formatted the same way.
    EXPECT_EQ(dialog->sizeText(), formatMegabytes(host.package.size()));
    EXPECT_EQ(dialog->primaryLabel(), QStringLiteral("Update Now"));

    // After 100 bytes the server sends nothing more, so only Cancel ends this download.
    TestHttpResponse stalled = TestHttpResponse::make(200, host.package, "application/zip");
    stalled.stallAfterBytes = 100;
    struct Case {
        const char *name;
        TestHttpResponse package;
        QString error;
        bool cancel = false;
    };
    const Case cases[] = {
        {"404", TestHttpResponse::make(404, "gone"), "Download failed (HTTP 404)"},
        {"other bytes", TestHttpResponse::make(200, "tampered", "application/zip"),
         "Checksum verification failed. Please retry the download."},
        {"stalled, then Cancel", stalled, "Download cancelled", true},
    };
    for (const Case &c : cases) {
        host.server.route("/zp.zip", c.package);
        // The dialog becomes busy and not closable as soon as the download starts.
        dialog->downloadAndInstall();
        EXPECT_TRUE(dialog->busy()) << c.name;
        EXPECT_FALSE(dialog->canClose()) << c.name;
        if (c.cancel) {
            // Waits until the first 100 bytes are counted, so Cancel hits a running download.
            ASSERT_TRUE(waitUntil([&] { return dialog->progressAmount().startsWith(formatMegabytes(100) + " / "); }));
            dialog->cancel();
            EXPECT_TRUE(dialog->cancelRequested());
        }
        // After Cancel the dialog must be idle within 1 s; the other failures get up to 15 s.
        ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }, c.cancel ? 1000 : 15000)) << c.name;
        EXPECT_EQ(dialog->error(), c.error) << c.name;
        EXPECT_EQ(dialog->primaryLabel(), QStringLiteral("Update Now")) << c.name;
        EXPECT_TRUE(dialog->canClose()) << c.name;
        // No partial or rejected file stays in the staging folder after a failure.
        EXPECT_EQ(QDir(context.stagingDir()).entryList(QDir::Files), QStringList()) << c.name;
    }
    // Drops the stalled connection before the dialog is closed.
    host.server.closeAllConnections();
    dialog->dialogClosed();
    settle();

    // A verified package that is no archive: refused before the exit.
    host.package = "<html>not a zip</html>";
    host.offer(running.build + 1);
    ASSERT_TRUE(check(*shell, false));
    ASSERT_TRUE(dialog);
    dialog->downloadAndInstall();
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }, 15000));
    EXPECT_TRUE(dialog->error().startsWith("The update package could not be unpacked: ")) << qPrintable(dialog->error());
    EXPECT_TRUE(launchedProgram.isEmpty());
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_EQ(QDir(context.stagingDir()).entryList(QDir::Files), QStringList{"ZelvaniPlayer-1.3.0.zip"})
        << "only the verified package stays";
}

TEST_F(UpdateFlowTest, ProtectedFolderKeepsTheDownloadForInstallUpdate)
{
    auto shell = startShell();
    host.offer(running.build + 1);
    // The wrong folder is set before the check, so the dialog works with it.
    context.installDir = dir.filePath("install/README-old.txt/sub"); // nothing can be written there, even as root
    shell->setUpdateContext(context);
    ASSERT_TRUE(check(*shell, false));
    ASSERT_TRUE(dialog);
    // The download and check succeed and the install is refused. The dialog reports where the
    // package is, shows no error, offers "Install Update" and does not exit.
    dialog->downloadAndInstall();
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }, 15000));
    const QString package = context.stagingDir() + "/ZelvaniPlayer-1.3.0.zip";
    EXPECT_EQ(dialog->info(), QStringLiteral("Install folder is protected (%1). Update downloaded to: %2")
                                  .arg(context.installDir, package));
    EXPECT_EQ(dialog->error(), QString());
    EXPECT_EQ(dialog->primaryLabel(), QStringLiteral("Install Update"));
    EXPECT_TRUE(exitCodes.isEmpty());

    // "Install Update" does not download again; without the file it does.
    host.server.clearRequests();
    // The staged package is used, so the host sees no request; once it is removed, the next press
    // downloads it again.
    dialog->downloadAndInstall();
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }, 15000));
    EXPECT_EQ(host.server.requestCount("/zp.zip"), 0);
    QFile::remove(package);
    dialog->downloadAndInstall();
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }, 15000));
    EXPECT_EQ(host.server.requestCount("/zp.zip"), 1);
    EXPECT_TRUE(QFile::exists(package));
}

TEST_F(UpdateFlowTest, FromTheOfferToTheNewProgramRunning)
{
    auto shell = startShell();
    // 64 bytes every 30 ms makes the progress change many times before the end.
    TestHttpResponse trickled = TestHttpResponse::make(200, host.package, "application/zip");
    trickled.trickleMs = 30;
    trickled.trickleBytes = 64;
    host.offer(running.build + 1, false, {}, trickled);
    ASSERT_TRUE(check(*shell, false));
    ASSERT_TRUE(dialog);

    QStringList stages;
    double lastFraction = -1;
    // Records each new stage text while progress is shown, and the last fraction that is not
    // negative.
    QObject::connect(dialog, &UpdateDialogState::changed, [&] {
        if (dialog->showsProgress() && (stages.isEmpty() || stages.last() != dialog->stageText()))
            stages.append(dialog->stageText());
        if (dialog->progressFraction() >= 0)
            lastFraction = dialog->progressFraction();
    });
    // A favourite toggled just before installing is a pending write that must be stored before the
    // exit.
    shell->toggleFavouriteId("queued-write");
    dialog->downloadAndInstall();
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.isEmpty(); }, 15000));
    EXPECT_EQ(exitCodes, QList<int>{0});
    EXPECT_EQ(stages, (QStringList{"Downloading update...", "Verifying SHA-256 signature...", "Launching installer..."}));
    EXPECT_EQ(lastFraction, 1.0);
    EXPECT_EQ(dialog->info(), QStringLiteral("Installing update and restarting ZelvaniPlayer..."));
    EXPECT_FALSE(shell->hasPendingWrites()) << "pending writes are stored before the exit";
    EXPECT_EQ(SettingsStore(dir.filePath("config")).favorites(), QStringList{"queued-write"});

    // The recorded command, run for real with the pid of a program that is just ending.
    ASSERT_EQ(launchedProgram, buildPath(QStringLiteral("out/ZelvaniPlayer")));
    // This short sleep stands in for the program that the installer waits for.
    QProcess ending;
    ending.start("sleep", {"0.5"});
    ASSERT_TRUE(ending.waitForStarted());
    QElapsedTimer sinceStart;
    sinceStart.start();
    QStringList arguments = launchedArguments;
    // indexOf returns -1 when "--pid" is absent, giving 0, which the next line rejects.
    const qsizetype pidAt = arguments.indexOf("--pid") + 1;
    ASSERT_GT(pidAt, 0);
    EXPECT_EQ(arguments[pidAt], QString::number(context.pid));
    // The recorded pid is replaced by the sleep's pid, so the installer waits for a process that
    // really ends.
    arguments[pidAt] = QString::number(ending.processId());
    QProcess installer;
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start(launchedProgram, arguments);
    ASSERT_TRUE(installer.waitForFinished(20000));
    EXPECT_EQ(installer.exitCode(), 0);
    // The sleep lasts 500 ms; 450 ms leaves a margin for start-up.
    EXPECT_GE(sinceStart.elapsed(), 450) << "the installer waited for the program to end";

    // The marker appears when the installer has started the new program.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath("marker.txt")); }, 5000)) << "the new program started";
    EXPECT_EQ(readFile(dir.filePath("marker.txt")).trimmed(), context.installDir.toUtf8()) << "in the install folder";
    EXPECT_EQ(readFile(context.installDir + "/data/libapp.so"), "new app");
    // Files that are not in the package are left in place.
    EXPECT_EQ(readFile(context.installDir + "/README-old.txt"), "stays");
    // The unpacked stage folder and the downloaded package are both removed after a successful
    // install.
    EXPECT_FALSE(QFileInfo::exists(context.stageDir()));
    EXPECT_FALSE(QFileInfo::exists(context.stagingDir() + "/ZelvaniPlayer-1.3.0.zip"));
    ending.waitForFinished();
}

TEST_F(UpdateFlowTest, AFailedInstallIsToldOnceAtTheNextStart)
{
    // A result file in the staging folder, as left behind by an installer run that failed.
    writeFile(context.stagingDir() + "/" + platform::installResultFileName, "cannot replace /opt/zp/data: Is a directory");
    host.server.route("/api/player/version.php", TestHttpResponse::json(R"({"ok":true})"));
    auto shell = startShell();
    // The first silent check reports the failure in a 6000 ms snack; the second reports nothing,
    // so the result is shown only once.
    Q_EMIT shell->silentUpdateCheckDue();
    ASSERT_TRUE(waitUntil([&] { return !shell->updateCheckRunning(); }));
    EXPECT_EQ(snacks, QStringList{"The update could not be installed: cannot replace /opt/zp/data: Is a directory (6000 ms)"});
    snacks.clear();
    Q_EMIT shell->silentUpdateCheckDue();
    ASSERT_TRUE(waitUntil([&] { return !shell->updateCheckRunning(); }));
    EXPECT_EQ(snacks, QStringList());
}

} // namespace
