// test-labels: gui net
// The self-update as a user meets it: the real program, started from an install folder of its
// own, finds an update on a loopback host two seconds after start, Enter on "Update Now"
// downloads and verifies it and the program exits with code 0; its installer mode then puts
// the package in place and starts the new program from the install folder.
#include "buildpaths.h"
#include "settingsstore.h"
#include "testhttpserver.h"
#include "testzip.h"
#include "updatecheck.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace zelvani;
namespace tz = zelvani::testzip;

namespace {

// An unreadable file reads as "<missing>", so a failed comparison shows that text rather than an
// empty value.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(UpdateAsUser, EnterOnUpdateNowRestartsIntoTheNewRelease)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The install folder gets its own copy of the built program and its data library, so the
    // update replaces copies and not the build output.
    const QString install = temp.filePath("ZelvaniPlayer");
    const QString runner = buildPath(QStringLiteral("out/ZelvaniPlayer"));
    ASSERT_TRUE(QDir().mkpath(install + "/data"));
    ASSERT_TRUE(QFile::copy(runner, install + "/ZelvaniPlayer"));
    ASSERT_TRUE(QFile::copy(QFileInfo(runner).path() + "/data/libapp.so", install + "/data/libapp.so"));

    const QString marker = temp.filePath("marker.txt");
    // The package has one top folder named after the release. Its program is a shell script,
    // executable through mode 0755, that writes its working directory to the marker file. Its data
    // library is the text "new app".
    const QByteArray package = tz::make({tz::folder("ZelvaniPlayer-9.0.0/"),
                                         tz::file("ZelvaniPlayer-9.0.0/ZelvaniPlayer", "#!/bin/sh\npwd > '" + marker.toUtf8() + "'\n", 0755),
                                         tz::file("ZelvaniPlayer-9.0.0/data/libapp.so", "new app")});
    TestHttpServer server;
    server.route("/list.m3u", TestHttpResponse::make(200, "#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/1.ts\n",
                                                     "audio/x-mpegurl"));
    // One build above the running program's, so the offer counts as newer whatever its version
    // text, since the build decides first.
    const int build = versionFromProductText(platform::productVersionText()).build + 1;
    // The size and SHA-256 are those of the exact bytes served at /zp.zip, and the url points back
    // at this server.
    server.route("/api/player/version.php",
                 TestHttpResponse::json("{\"ok\":true,\"version\":\"9.0.0\",\"build\":" + QByteArray::number(build)
                                        + ",\"downloads\":{\"linux\":{\"filename\":\"ZelvaniPlayer-9.0.0.zip\",\"url\":\""
                                        + server.url("/zp.zip").toUtf8() + "\",\"size\":" + QByteArray::number(package.size())
                                        + ",\"sha256\":\"" + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()
                                        + "\"}}}"));
    server.route("/zp.zip", TestHttpResponse::make(200, package, "application/zip"));

    // Scoped so the store is destroyed before the program starts; the path matches the config
    // folder that HOME and XDG_CONFIG_HOME below give the program.
    const QString home = temp.filePath("home");
    {
        SettingsStore store(home + "/config/Zelvani/ZelvaniPlayer");
        store.setPlaylistSource({"Loopback", server.url("/list.m3u"), {}});
        store.setServerUrl(server.baseUrl());
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    // xcb, because the program draws on the X display that xvfb-run provides.
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString log = temp.filePath("player.log");
    // -a lets xvfb-run pick a free display number and -s hands the screen size, GLX and -noreset
    // to the X server. The script gets the installed program, the log path and the text "update
    // dialog shown".
    process.start("xvfb-run", {"-a", "-s", "-screen 0 1500x900x24 +extension GLX -noreset", sourcePath(QStringLiteral("tests/update/update_as_user.sh")),
                               install + "/ZelvaniPlayer", log, "update dialog shown"});
    QElapsedTimer clock;
    clock.start();
    // Waits at most 90 s for the script to end, in 20 ms slices that keep this process's event
    // loop turning.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 90000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(20);
    }
    // The process output and the program's log are joined so every failure message shows both.
    const QString output = QString::fromUtf8(process.readAll()) + QString::fromUtf8(readFile(log));
    // A crash makes the exit code below meaningless, hence ASSERT.
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << qPrintable(output);
    EXPECT_EQ(process.exitCode(), 0) << "the program ends with code 0\n" << qPrintable(output);
    // The package is downloaded exactly once.
    EXPECT_EQ(server.requestCount("/zp.zip"), 1);

    clock.restart();
    // The new program is started by the installer after the old one has ended, so the marker may
    // appear some time after the script finishes; the wait is up to 15 s.
    while (!QFile::exists(marker) && clock.elapsed() < 15000)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(marker)) << "the new program started\n" << qPrintable(output);
    // The new program's working directory is the install folder.
    EXPECT_EQ(readFile(marker).trimmed(), install.toUtf8());
    EXPECT_EQ(readFile(install + "/data/libapp.so"), "new app");
    // The staging folder in the cache is gone once the package is in place.
    EXPECT_FALSE(QFileInfo::exists(home + "/cache/Zelvani/ZelvaniPlayer/zelvaniiptv_update_stage"));
}

} // namespace
