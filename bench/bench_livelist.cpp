// The Live TV tab with 100,000 generated channels in a 1200 x 800 window: the longest stall of the
// UI thread while a library arrives (the index is built in the worker), the time from a committed
// search keystroke to the next frame, and from Page Down in the channel list to the next frame.
// Run on a display: xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" build/bench/bench_livelist
#include "../tests/playback/fakeengine.h"
#include "benchstats.h"
#include "livechannelgen.h"
#include "livetvscreenstate.h"
#include "playerviewstate.h"
#include "testhomeshell.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTest>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_LivePlugin)

using namespace zelvani;
using bench::median;

namespace {

constexpr int channelCount = 100000;

// The tab in a window, with a stand-in for the home shell that hands it its library.
const char *const harness = R"(
import QtQuick
import Zelvani.Live
import Zelvani.Test
Window {
    width: 1200; height: 800; visible: true; color: "#0E0D12"
    TestHomeShell { id: shell; objectName: "shell" }
    // As in the home shell, the tab is hidden until its first library arrives, and it is the
    // current page then (Live TV comes first), so its preview starts the first channel.
    Item {
        objectName: "page"
        anchors.fill: parent
        visible: false
        LiveTvScreen { objectName: "screen"; anchors.fill: parent; shell: shell; active: true }
    }
})";

// CPU time of the calling thread in milliseconds: on a loaded machine a stall is also time the
// thread waited for a processor, which this leaves out.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double worst(const std::vector<double> &values)
{
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

// Milliseconds from `act` to the end of the next frame the window swaps (on the render thread
// when the render loop has one, as in the program).
double timeToNextFrame(QQuickWindow &window, const std::function<void()> &act)
{
    std::atomic<bool> swapped = false;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                                             [&] { swapped = true; }, Qt::DirectConnection);
    QElapsedTimer timer;
    timer.start();
    act();
    window.update();
    while (!swapped && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QObject::disconnect(connection);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Delegates belong to the item tree, not to the object tree: search the items.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // No wait for the display's refresh: a measure is the work of the frame itself.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    PlayerViewState::setEngineFactory([] { return std::shared_ptr<MediaEngine>(std::make_shared<FakeEngine>()); });

    std::printf("generating %d channels...\n", channelCount);
    // Rows show their flags: images would only measure the network stack.
    const LibraryPtr library = bench::generateLiveLibrary(channelCount, 7, false);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterType<TestHomeShell>("Zelvani.Test", 1, 0, "TestHomeShell");
    QQmlComponent component(&engine);
    component.setData(harness, QUrl(QStringLiteral("qrc:/bench_livelist.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    if (!QTest::qWaitForWindowExposed(window.get()))
        return 1;
    auto *shell = window->findChild<TestHomeShell *>(QStringLiteral("shell"));
    auto *page = window->findChild<QQuickItem *>(QStringLiteral("page"));
    auto *screen = window->findChild<QQuickItem *>(QStringLiteral("screen"));
    auto *live = screen->property("live").value<LiveTvScreenState *>();
    settle(500);

    // 1. A library arrives, first into the empty tab, then again as a reload (a new library object
    // of the same size). A 5 ms ticker on the UI thread notes its longest gap until the list is
    // shown and has settled.
    const auto arrive = [&](const LibraryPtr &next, const char *what) {
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        QElapsedTimer sinceTick;
        double longestGap = 0;
        double cpuAtTick = 0;
        double busiestGapCpu = 0; // the most the UI thread itself worked between two ticks
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double gap = double(sinceTick.nsecsElapsed()) / 1e6;
            const double cpu = threadCpuMs();
            longestGap = std::max(longestGap, gap);
            busiestGapCpu = std::max(busiestGapCpu, cpu - cpuAtTick);
            cpuAtTick = cpu;
            sinceTick.restart();
        });
        QElapsedTimer arrival;
        arrival.start();
        sinceTick.start();
        cpuAtTick = threadCpuMs();
        ticker.start();
        // The shell shows the page and hands it the library in one change.
        page->setVisible(true);
        shell->setLibraryValue(LibraryHandle{next});
        while (live->indexing() || live->result().index->library != next)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double listedMs = double(arrival.nsecsElapsed()) / 1e6;
        settle(500);
        ticker.stop();
        std::printf("%s: %d rows listed after %.1f ms (index built in the worker); longest UI stall %.1f ms "
                    "(target: at most 50 ms), busiest stall %.1f ms of UI-thread CPU time\n",
                    what, live->filteredCount(), listedMs, longestGap, busiestGapCpu);
    };
    arrive(library, "library arrives in the empty tab");
    arrive(bench::generateLiveLibrary(channelCount, 8, false), "library arrives again (reload)");

    // 2. Search keystrokes, each committed as the debounce commits it. The preview stops first
    // (as when another page is current): its spinner would draw frames of its own, and the scripted
    // engine's stream never opens.
    screen->setProperty("active", false);
    settle(200);
    std::vector<double> search;
    for (int round = 0; round < 3; ++round)
        for (const char *word : {"sports", "bein", "news", "uk: sky", "zdf", "al jazeera"}) {
            const QString w = QString::fromLatin1(word);
            for (qsizetype n = 1; n <= w.size(); ++n)
                search.push_back(timeToNextFrame(*window, [&] { live->commitSearch(w.left(n)); }));
            search.push_back(timeToNextFrame(*window, [&] { live->commitSearch(QString()); }));
        }
    std::printf("search to next frame: median %.1f ms, worst %.1f ms over %zu keystrokes (target: median <= 16 ms)\n",
                median(search), worst(search), search.size());

    // 3. Page Down through the full list from its first row.
    live->commitSearch(QString());
    settle(200);
    auto *list = window->findChild<QQuickItem *>(QStringLiteral("channelList"));
    QQuickItem *first = findItem(list, QStringLiteral("channelRow_0"));
    if (!first) {
        std::fprintf(stderr, "no first row\n");
        return 1;
    }
    first->forceActiveFocus();
    settle(200);
    std::vector<double> paging;
    for (int i = 0; i < 120; ++i)
        paging.push_back(timeToNextFrame(*window, [&] { QTest::keyClick(window.get(), Qt::Key_PageDown); }));
    for (int i = 0; i < 40; ++i)
        paging.push_back(timeToNextFrame(*window, [&] { QTest::keyClick(window.get(), Qt::Key_PageUp); }));
    std::printf("paging: median %.1f ms, worst %.1f ms from Page Down or Up to the next frame over %zu pages "
                "(target: median <= 16 ms)\n",
                median(paging), worst(paging), paging.size());

    window.reset();
    PlayerViewState::setEngineFactory({});
    return 0;
}
