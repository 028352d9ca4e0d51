// test-labels: gui net
// The program as a user starts it, against a playlist served from loopback: it loads the
// source, shows the tab frame, and paints it in the palette of the stored theme.
#include "buildpaths.h"
#include "settingsstore.h"
#include "testhttpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

const QByteArray playlist = "#EXTM3U\n"
                            "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",News One\n"
                            "http://127.0.0.1:9/one.ts\n"
                            "#EXTINF:-1 tvg-id=\"two\" group-title=\"Sport\",Sport Two\n"
                            "http://127.0.0.1:9/two.ts\n";

struct Capture {
    QImage image;
    QString log;
};

// Starts the player in its own virtual display with a fresh home folder that holds `source`
// and `theme`, and captures its window once the log shows `until`.
Capture runAndCapture(const QString &home, const PlaylistSource &source, SettingsStore::ThemeMode theme,
                      const QString &until)
{
    const QString configDir = home + QStringLiteral("/config/Zelvani/ZelvaniPlayer");
    QDir().mkpath(configDir);
    {
        SettingsStore store(configDir);
        store.setPlaylistSource(source);
        store.setThemeMode(theme);
        store.setServerUrl(QStringLiteral("http://127.0.0.1:9")); // the update check stays on loopback
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString png = home + QStringLiteral("/frame.png");
    const QString log = home + QStringLiteral("/player.log");
    process.start(QStringLiteral("xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1500x900x24 +extension GLX -noreset"),
                   sourcePath(QStringLiteral("tests/shell/capture.sh")), buildPath(QStringLiteral("out/ZelvaniPlayer")), png, log, until});
    // The test server answers on this thread: keep its events flowing while the player runs.
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(20);
    }
    Capture capture;
    QFile logFile(log);
    if (logFile.open(QIODevice::ReadOnly))
        capture.log = QString::fromUtf8(logFile.readAll());
    capture.log += QString::fromUtf8(process.readAll());
    capture.image.load(png);
    return capture;
}

QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

TEST(Screenshot, TabFrameInBothThemes)
{
    TestHttpServer server;
    server.route(QStringLiteral("/list.m3u"), TestHttpResponse::make(200, playlist, "audio/x-mpegurl"));
    const PlaylistSource source{QStringLiteral("Loopback"), server.url(QStringLiteral("/list.m3u")), {}};

    struct Case {
        const char *name;
        SettingsStore::ThemeMode theme;
        QColor background, surface;
    };
    const Case cases[] = {
        {"dark", SettingsStore::ThemeMode::Dark, QColor(0x0E, 0x0D, 0x12), QColor(0x17, 0x15, 0x1E)},
        {"light", SettingsStore::ThemeMode::Light, QColor(0xFA, 0xF9, 0xF7), QColor(0xFF, 0xFF, 0xFF)},
    };
    for (const Case &c : cases) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const Capture capture = runAndCapture(home.path(), source, c.theme, QStringLiteral("tab frame shown"));
        ASSERT_FALSE(capture.image.isNull()) << c.name << "\n" << qPrintable(capture.log);
        ASSERT_EQ(capture.image.size(), QSize(1366, 820)) << c.name;
        // The wide rail (220) on the left in `surface`, the body in `background` (above the Live
        // tab's pills, left of its search field).
        EXPECT_EQ(pixel(capture.image, 110, 500), c.surface) << c.name;
        EXPECT_EQ(pixel(capture.image, 1000, 4), c.background) << c.name;
        // The rail's right border and the brand gradient of the logo mark.
        const QColor logo = pixel(capture.image, 18, 18);
        EXPECT_GT(logo.red(), 200) << c.name;
        EXPECT_LT(logo.blue(), 120) << c.name;
        EXPECT_GE(server.requestCount(QStringLiteral("/list.m3u")), 1) << c.name;
        if (const char *keep = getenv("ZELVANI_KEEP_SCREENSHOTS"))
            capture.image.save(QStringLiteral("%1/tabframe-%2.png").arg(QString::fromLocal8Bit(keep), QString::fromLatin1(c.name)));
    }
}

} // namespace
