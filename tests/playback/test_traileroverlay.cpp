// test-labels: gui
// The trailer page pushed on the page stack, over a scripted engine, with keys sent through the
// window: what each state shows, where the focus goes, and Back.
#include "fakeytdlp.h"
#include "trailerpagetest.h"
#include "urlcatcher.h"
#include "waituntil.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

// Imports the statically linked QML modules, so the inline QML can import Zelvani.Playback and
// Zelvani.Controls.
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)

using namespace zelvani;

namespace {

const QString trailerKey = QStringLiteral("dQw4w9WgXcQ");

// Builds a window with a page stack, pushes a trailer page for trailerKey and picks up its
// pageState. On any failure, page and state stay null, and each test asserts state first.
struct PageWindow {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    // Shared with the engine factory, so reports made through fake reach the page's engine.
    std::shared_ptr<FakeEngine> fake = std::make_shared<FakeEngine>();
    QQuickItem *page = nullptr;
    TrailerPlayerPageState *state = nullptr;

    explicit PageWindow(int width = 900, int height = 520)
    {
        // The factory has to be installed before the component is created, so the page built by
        // the push gets the fake.
        TrailerPlayerPageState::setEngineFactory([e = fake] { return std::shared_ptr<MediaEngine>(e); });
        const QString qml = QStringLiteral(R"(
import QtQuick
import Zelvani.Controls
import Zelvani.Playback
Window {
    width: %1; height: %2; visible: true
    function open(key) { return Routes.push(trailer, { trailerKey: key, title: "The Test Trailer", backdropUrl: "" }) }
    function depth() { return Routes.depth }
    Component { id: trailer; TrailerPlayerPage {} }
    ShortcutScope {
        anchors.fill: parent
        focus: true
        FocusableCard { id: home; objectName: "home"; width: 20; height: 20 }
        PageStack { anchors.fill: parent; homeItem: home }
    }
})")
                                .arg(width)
                                .arg(height);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/trailerpage.qml")));
        // create returns a QObject. If it fails or is not a window, the error is reported and the
        // constructor stops there.
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QVariant result;
        // open returns the pushed page through a QVariant.
        QMetaObject::invokeMethod(window.get(), "open", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, QVariant(trailerKey)));
        page = result.value<QQuickItem *>();
        state = page ? page->property("pageState").value<TrailerPlayerPageState *>() : nullptr;
        if (state)
            state->setTimings(shortTrailerTimings());
        QCoreApplication::processEvents();
    }
    ~PageWindow()
    {
        // The window, and with it the page, is destroyed before the factory is cleared.
        window.reset();
        TrailerPlayerPageState::setEngineFactory({});
    }
    QQuickItem *item(const char *name) const { return page->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    bool shown(const char *name) const
    {
        QQuickItem *i = item(name);
        // Items faded to zero opacity count as hidden, as well as invisible ones.
        return i && i->isVisible() && i->opacity() > 0;
    }
    QString focusedName() const
    {
        QQuickItem *f = window->activeFocusItem();
        return f ? f->objectName() : QString();
    }
    int depth() const
    {
        QVariant d;
        QMetaObject::invokeMethod(window.get(), "depth", Q_RETURN_ARG(QVariant, d));
        return d.toInt();
    }
    // Keys go through the window, so they follow the real focus chain and the shortcut scope.
    void key(int k) { QTest::keyClick(window.get(), Qt::Key(k)); }
};

class TrailerOverlayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TrailerResolver::reset();
        // Two candidates, the first labelled 1080p, so the quality badge has something to show and
        // the error card needs two failures.
        TrailerResolver::store(trailerKey, {trailerCandidate("https://cdn/a", {}, "1080p"), trailerCandidate("https://cdn/b")});
    }
    void TearDown() override { TrailerResolver::reset(); }
    FakeYtDlp ytdlp; // nothing here may reach the real extractor
};

} // namespace

TEST_F(TrailerOverlayTest, PlayingHidesTheBarsAndKeysActOnTheTrailer)
{
    PageWindow w;
    ASSERT_TRUE(w.state);
    EXPECT_TRUE(w.shown("trailerLoading")); // buffering the first candidate
    EXPECT_TRUE(w.shown("qualityBadge"));
    EXPECT_TRUE(w.page->hasActiveFocus());

    w.fake->reportBuffering(false);
    w.fake->reportDuration(100);
    w.fake->reportPosition(50);
    w.fake->reportPlaying(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.shown("trailerLoading"));
    EXPECT_TRUE(w.shown("trailerSeekRow"));
    EXPECT_FALSE(w.shown("trailerCentre"));
    // Once the bars auto-hide, the play/pause button must be disabled too.
    ASSERT_TRUE(waitUntil([&] { return !w.shown("trailerSeekRow"); }, 3000));
    EXPECT_FALSE(w.item("trailerPlayPause")->isEnabled());

    // Bars hidden: arrows act on the trailer.
    w.fake->calls.clear();
    // With the bars hidden, Right seeks 10 s past position 50 and also shows the bars.
    w.key(Qt::Key_Right);
    EXPECT_EQ(w.fake->calls, QStringList{"seek 60"});
    EXPECT_TRUE(w.state->overlay()->controlsShown());
    // Bars shown: the arrows move the focus between the controls instead.
    w.fake->calls.clear();
    w.key(Qt::Key_Down);
    EXPECT_TRUE(w.fake->calls.isEmpty());
    EXPECT_FALSE(w.focusedName().isEmpty());

    w.key(Qt::Key_Escape);
    // Escape pops the page, leaving the stack empty.
    EXPECT_EQ(w.depth(), 0);
}

// Both candidates fail in turn, which brings up the card with Retry focused. Right moves to the
// YouTube button, and Return hands the watch page to the browser without leaving.
TEST_F(TrailerOverlayTest, ErrorCardTakesTheKeysEscapeLeaves)
{
    PageWindow w;
    ASSERT_TRUE(w.state);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(waitUntil([&] { return w.fake->opens.size() == i + 1; }, 2000));
        w.fake->reportError("loading failed");
    }
    ASSERT_TRUE(waitUntil([&] { return w.shown("trailerErrorCard"); }, 3000));
    EXPECT_FALSE(w.shown("trailerSeekRow"));
    EXPECT_FALSE(w.shown("trailerAspect"));
    EXPECT_EQ(w.focusedName(), "trailerRetry");
    QQuickItem *text = w.item("trailerErrorText");
    EXPECT_EQ(text->property("text").toString(), "Could not play trailer in-app. You can retry or open it on YouTube.");

    UrlCatcher catcher;
    w.key(Qt::Key_Right);
    EXPECT_EQ(w.focusedName(), "trailerOpenYouTube");
    w.key(Qt::Key_Return);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toString(), "https://www.youtube.com/watch?v=" + trailerKey);
    EXPECT_EQ(w.depth(), 1); // the page stays

    w.key(Qt::Key_Escape);
    EXPECT_EQ(w.depth(), 0);
}

// Once the trailer has completed, the centre button is shown, focused and labelled Replay. Return
// sends a seek to 0 before play.
TEST_F(TrailerOverlayTest, AtTheEndReplayIsFocusedAndPlaysAgain)
{
    PageWindow w;
    ASSERT_TRUE(w.state);
    w.fake->reportBuffering(false);
    w.fake->reportDuration(5);
    w.fake->reportPosition(5);
    w.fake->reportPlaying(true);
    w.fake->reportPlaying(false);
    w.fake->reportCompleted(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.shown("trailerCentre"));
    EXPECT_EQ(w.focusedName(), "trailerCentre");
    EXPECT_EQ(w.item("trailerPlayPause")->property("tooltip").toString(), "Replay");
    w.fake->calls.clear();
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.fake->calls, (QStringList{"seek 0", "play"}));
}

// At 420 px wide, no child may carry a "10" label.
TEST_F(TrailerOverlayTest, CompactPageDropsTheSeekLabels)
{
    PageWindow w(420, 600);
    ASSERT_TRUE(w.state);
    w.fake->reportBuffering(false);
    QCoreApplication::processEvents();
    const QList<QQuickItem *> buttons = w.page->findChildren<QQuickItem *>();
    int tens = 0;
    for (QQuickItem *b : buttons)
        tens += b->property("label").toString() == "10";
    EXPECT_EQ(tens, 0);
}

