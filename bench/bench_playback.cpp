// Time from openStream to the first picture on the screen, for a first open and for a channel
// switch, on loopback MPEG-TS and HLS, beside the mpv command-line player on the same streams in
// the same run. Also the longest stall of the UI thread during a switch. Run on a display
// (xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" build/bench/bench_playback).
#include "benchstats.h"
#include "engineoptions.h"
#include "mpvengine.h"
#include "playerviewstate.h"
#include "streamfixtures.h"
#include "testhttpserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QThread>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>

// Registers the two QML plugins linked into this binary, so that the inline component's import of
// Zelvani.Playback and PlayerView can be resolved.
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)

using namespace zelvani;
using bench::median;

namespace {

// Each round builds a fresh player window and starts two fresh mpv processes for each stream kind;
// main prints the median of the rounds.
constexpr int rounds = 5;

// A value of -1 stays in place when that figure was never measured: the QML failed to load, the
// first frame timed out, or mpv's log lacked a matching pair. worstStallMs is filled only for our
// own switch.
struct Sample {
    double firstMs = -1;
    double switchMs = -1;
    double worstStallMs = -1;
};

// The id doubles as the title, so the two channels "a" and "b" differ only in id and URL.
PlaylistEntry entryFor(const QString &id, const QString &url)
{
    PlaylistEntry e;
    e.id = id;
    e.title = id;
    e.url = url;
    e.kind = MediaKind::Live;
    return e;
}

// Waits for the engine's first picture after the latest open; -1 on time-out.
double timeToFirstFrame(MediaEngine *engine, QElapsedTimer &clock, double *worstStall = nullptr)
{
    bool seen = false;
    double at = -1;
    // Records the elapsed milliseconds of the caller's clock when the picture arrives. The lambda
    // captures locals by reference, so the connection is removed before returning.
    auto c = QObject::connect(engine, &MediaEngine::firstFrameRendered, [&] {
        seen = true;
        at = clock.nsecsElapsed() / 1e6;
    });
    QElapsedTimer gap;
    gap.start();
    double worst = 0;
    // Each timeout stores the gap since the previous one. A gap well above the 5 ms interval means
    // the UI thread was held. The worst gap includes the normal 5 ms.
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worst = std::max(worst, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    ticker.start();
    QElapsedTimer limit;
    limit.start();
    // Gives up after 15 s, and then `at` is still -1.
    while (!seen && limit.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(c);
    if (worstStall)
        *worstStall = worst;
    return at;
}

Sample measureOurs(const QString &first, const QString &second)
{
    Sample s;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // autoPlay is false, so the view opens nothing while the window settles. Playback starts only
    // after an entry is set and autoPlay is turned on below.
    component.setData(R"(
import QtQuick
import Zelvani.Playback
Window {
    width: 1280; height: 720; visible: true
    PlayerView { objectName: "player"; anchors.fill: parent; standalone: true; autoPlay: false }
})",
                      QUrl(QStringLiteral("qrc:/bench.qml")));
    // The window owns the player. Resetting it at the end tears both down before the next round or
    // the mpv run.
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    // Returns a Sample of -1 values when the QML did not produce a window.
    if (!window) {
        std::fprintf(stderr, "harness: %s\n", qPrintable(component.errorString()));
        return s;
    }
    auto *view = window->findChild<QQuickItem *>(QStringLiteral("player"));
    auto *state = view->property("viewState").value<PlayerViewState *>();
    // Let the window and the render context come up first, as in the app.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    QElapsedTimer clock;
    // The clock starts after setEntry and setAutoPlay and just before applyInputs, so only the
    // open itself is timed.
    state->setEntry(QVariant::fromValue(entryFor(QStringLiteral("a"), first)));
    state->setAutoPlay(true);
    clock.start();
    state->applyInputs();
    s.firstMs = timeToFirstFrame(state->engine(), clock);

    // Let it play a little, then switch channel.
    settle.restart();
    while (settle.elapsed() < 800)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    state->setEntry(QVariant::fromValue(entryFor(QStringLiteral("b"), second)));
    clock.restart();
    state->applyInputs();
    // Only the switch samples the UI stall, because it runs while the first stream still plays.
    s.switchMs = timeToFirstFrame(state->engine(), clock, &s.worstStallMs);
    root.reset();
    return s;
}

// The mpv command-line player, idle with an IPC socket: the same two opens (a first one, then a
// switch while the first plays), timed in mpv's own log from "Run command: loadfile" to
// "first video frame after restart shown".
QStringList cliOptions(bool sameOptions)
{
    // Returns nothing for the "mpv defaults" row. Otherwise each engine option becomes a
    // --name=value flag. For stream-lavf-o only, each split pair is rewritten; for example, the
    // pair (timeout, 5) becomes "timeout=[5]", and the pairs are joined with commas.
    QStringList args;
    if (!sameOptions)
        return args;
    for (const auto &[name, value] : playerEngineOptions()) {
        QStringList pairs;
        for (const auto &[k, v] : splitKeyValueOptions(value))
            pairs << k + QStringLiteral("=[") + v + QLatin1Char(']'); // mpv quotes list values in brackets
        args << QStringLiteral("--") + name + QLatin1Char('=')
                + (name == QLatin1String("stream-lavf-o") ? pairs.join(QLatin1Char(',')) : value);
    }
    return args;
}

// The times come from mpv's own log timestamps, not from a clock in this process, so the process
// and socket overhead fall outside the figures.
Sample measureMpvCli(const QString &first, const QString &second, bool sameOptions)
{
    Sample s;
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("mpv.log"));
    const QString socketPath = dir.filePath(QStringLiteral("mpv.sock"));
    QProcess mpv;
    // --idle=yes keeps mpv running with no file, and --force-window=yes puts the window up before
    // the first load. The window size matches our 1280x720 window.
    mpv.start(QStringLiteral("mpv"), QStringList{QStringLiteral("--no-config"), QStringLiteral("--vo=gpu"),
                                      QStringLiteral("--gpu-context=x11egl"), QStringLiteral("--ao=null"),
                                      QStringLiteral("--idle=yes"), QStringLiteral("--force-window=yes"),
                                      QStringLiteral("--geometry=1280x720"), QStringLiteral("--log-file=") + log,
                                      QStringLiteral("--input-ipc-server=") + socketPath}
                  + cliOptions(sameOptions));
    QLocalSocket socket;
    QElapsedTimer wait;
    wait.start();
    // The socket appears only once mpv has started, so connecting is retried for up to 10 s. If it
    // never connects, the log holds no loadfile pair and the figures stay -1.
    while (socket.state() != QLocalSocket::ConnectedState && wait.elapsed() < 10000) {
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(100))
            QThread::msleep(50);
    }
    auto send = [&](const QString &url) {
        // The "replace" mode makes the second loadfile take over from the first, like a channel
        // switch.
        socket.write(QByteArray(R"({"command":["loadfile",")") + url.toUtf8() + R"(","replace"]})" "\n");
        socket.flush();
    };
    auto pause = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // These are fixed waits: 1400 ms for the first stream to open and play, then 1200 ms for the
    // switch. A first frame later than that is not logged before quit.
    pause(600); // the window is up, as in our measurement
    send(first);
    pause(1400);
    send(second);
    pause(1200);
    socket.write(R"({"command":["quit"]})" "\n");
    socket.flush();
    if (!mpv.waitForFinished(10000))
        mpv.kill();

    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return s;
    // Each mpv log line starts with a bracketed time in seconds, such as "[  12.500]", which is
    // turned into milliseconds below.
    static const QRegularExpression stamp(QStringLiteral(R"(^\[\s*([0-9.]+)\])"));
    QList<double> results;
    double commandAt = -1;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        const auto m = stamp.match(line);
        if (!m.hasMatch())
            continue;
        const double t = m.captured(1).toDouble() * 1000;
        // Each loadfile command sets the start, and the next "first video frame" line closes the
        // pair. For example, a command at 12.500 s and a frame at 12.830 s give 330 ms.
        if (line.contains(QLatin1String("Run command: loadfile"))) {
            commandAt = t;
        } else if (commandAt >= 0 && line.contains(QLatin1String("first video frame after restart shown"))) {
            results << t - commandAt;
            commandAt = -1;
        }
    }
    // Both pairs must be present. The first pair is the first open and the second pair is the
    // switch.
    if (results.size() >= 2) {
        s.firstMs = results[0];
        s.switchMs = results[1];
    }
    return s;
}


} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QGuiApplication and any window exist, so that every window uses
    // OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QString error;
    if (!initialiseMediaEngine(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const StreamFixtures &fx = StreamFixtures::get();
    if (!fx.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.error));
        return 1;
    }
    // Every PlayerView engine is an MpvEngine with the same engine options as the app. Audio
    // output is null, as with --ao=null for the command-line mpv.
    PlayerViewState::setEngineFactory([] {
        auto engine = std::make_shared<MpvEngine>();
        applyPlayerEngineOptions(*engine);
        engine->setOption(QStringLiteral("ao"), QStringLiteral("null"));
        return std::shared_ptr<MediaEngine>(engine);
    });

    TestHttpServer server;
    const QByteArray ts = fixtureBytes(fx.tsPath);
    // Two URLs serve the same bytes, so the switch opens a new stream rather than the one already
    // playing. The two HLS prefixes share one directory for the same reason.
    server.route(QStringLiteral("/live/a.ts"), TestHttpResponse::make(200, ts, "video/mp2t"));
    server.route(QStringLiteral("/live/b.ts"), TestHttpResponse::make(200, ts, "video/mp2t"));
    server.serveDirectory(QStringLiteral("/hls-a/"), fx.hlsDir);
    server.serveDirectory(QStringLiteral("/hls-b/"), fx.hlsDir);

    struct Kind {
        const char *name;
        QString a, b;
    };
    const Kind kinds[] = {
        {"ts", server.url(QStringLiteral("/live/a.ts")), server.url(QStringLiteral("/live/b.ts"))},
        {"hls", server.url(QStringLiteral("/hls-a/index.m3u8")), server.url(QStringLiteral("/hls-b/index.m3u8"))},
    };
    std::printf("%-4s %-14s %10s %10s %10s\n", "kind", "player", "first ms", "switch ms", "ui stall");
    for (const Kind &k : kinds) {
        QList<double> ourFirst, ourSwitch, ourStall, cliFirst, cliSwitch, optFirst, optSwitch;
        // Our player and the two mpv setups alternate inside each round, so a change in machine
        // load falls on all three.
        for (int i = 0; i < rounds; ++i) {
            const Sample ours = measureOurs(k.a, k.b);
            ourFirst << ours.firstMs;
            ourSwitch << ours.switchMs;
            ourStall << ours.worstStallMs;
            const Sample cli = measureMpvCli(k.a, k.b, false);
            cliFirst << cli.firstMs;
            cliSwitch << cli.switchMs;
            const Sample opt = measureMpvCli(k.a, k.b, true);
            optFirst << opt.firstMs;
            optSwitch << opt.switchMs;
        }
        const double of = median(ourFirst), os = median(ourSwitch), cf = median(cliFirst), cs = median(cliSwitch);
        std::printf("%-4s %-14s %10.1f %10.1f %10.1f\n", k.name, "ZelvaniPlayer", of, os, median(ourStall));
        const double pf = median(optFirst), ps = median(optSwitch);
        std::printf("%-4s %-14s %10.1f %10.1f %10s\n", k.name, "mpv defaults", cf, cs, "-");
        std::printf("%-4s %-14s %10.1f %10.1f %10s\n", k.name, "mpv our opts", pf, ps, "-");
        // Ratios are printed only when every mpv median is positive, since a -1 would give a
        // meaningless ratio. A ratio below 1 means our player was faster.
        if (cf > 0 && cs > 0 && pf > 0 && ps > 0) {
            std::printf("%-4s %-14s %10.2f %10.2f\n", k.name, "ratio/defaults", of / cf, os / cs);
            std::printf("%-4s %-14s %10.2f %10.2f\n", k.name, "ratio/our opts", of / pf, os / ps);
        }
    }
    std::printf("medians of %d rounds; worst UI-thread gap during a switch (5 ms ticker)\n", rounds);
    return 0;
}
