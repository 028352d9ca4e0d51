// test-labels: gui
// The settings dialog in the real home screen, driven by keys alone: opened from the rail, its
// rows for an M3U and an Xtream library, Space on each switch, Escape; the shell and the store
// keep the values.
#include "homeshellstate.h"
#include "rootappstate.h"
#include "stubloader.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

// The Zelvani QML modules are linked in statically, so each plugin is imported here to let the
// engine resolve the Zelvani imports of Main.qml.
Q_IMPORT_QML_PLUGIN(Zelvani_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_LivePlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_VodPlugin)

using namespace zelvani;

namespace {

// Items by object name, through the visual tree (popups live in the window's overlay).
QQuickItem *findItem(QQuickItem *from, const QString &name)
{
    // Depth first, the item itself before its children; the first item with the name in that order
    // is returned, so the lookups below rely on these names being unique in the window.
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// One library shape with the info rows its settings dialog is expected to show.
struct Fixture {
    const char *name;
    PlaylistLibrary library;
    QStringList rows; // "label=value" in order
};

class SettingsGuiTest : public testing::Test
{
protected:
    // Builds a fresh store in the temporary folder and a RootAppState whose loader is a stub with
    // the fixture's library and a guide. It then loads Main.qml into the reused window at 1366 x
    // 820 and returns only after loading, the guide sync and the rail animation have finished.
    void open(const Fixture &fixture)
    {
        store = std::make_unique<SettingsStore>(dir.path());
        store->setPlaylistSource({"Loopback TV", "http://127.0.0.1:9/list.m3u", {}});
        store->setServerUrl("http://127.0.0.1:9"); // the silent check stays on loopback
        // Copied so the loader factory holds its own library and does not refer to the fixture.
        const PlaylistLibrary library = fixture.library;
        root = std::make_unique<RootAppState>(store.get(), [library] {
            auto stub = std::make_unique<StubLoader>();
            stub->library = library;
            auto guide = std::make_shared<EpgGuide>();
            // The number the EPG row is expected to show as "12345 shows".
            guide->programmeCount = 12345;
            stub->guide = guide;
            stub->guideUrl = QStringLiteral("http://127.0.0.1:9/xmltv.php");
            return stub;
        });
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvani/Shell/Main.qml")));
        ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
        // The root state is passed as an initial property, so Main.qml has it before the component
        // completes.
        object.reset(component.createWithInitialProperties({{"rootState", QVariant::fromValue(root.get())}}));
        auto *item = qobject_cast<QQuickItem *>(object.get());
        ASSERT_TRUE(item);
        window.resize(1366, 820);
        item->setParentItem(window.contentItem());
        item->setSize(window.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
        // The shell state is found by type among the children of the QML root object.
        shell = object->findChild<HomeShellState *>();
        ASSERT_TRUE(shell);
        // Up to 5 s for the stub library and guide to be taken in, so the dialog rows have their
        // values.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->loading() && !shell->guideSyncing(); }, 5000));
        // The rail widens with an animation: until it has, the Live tab's controls beside it can
        // stand in the rail's column, and Down would go there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return this->item("navigationRail") && this->item("navigationRail")->width() == 220; }, 3000));
        QTest::qWait(100);
    }
    // Each key is followed by 60 ms of event processing so that focus moves and bindings settle
    // before the next check.
    void key(Qt::Key k)
    {
        QTest::keyClick(&window, k);
        QTest::qWait(60);
    }
    QQuickItem *item(const QString &name) { return findItem(window.contentItem(), name); }
    // Empty when nothing has active focus, so a comparison fails instead of dereferencing null.
    QString focusedName() { return window.activeFocusItem() ? window.activeFocusItem()->objectName() : QString(); }

    // Members are destroyed in reverse order: the QML object goes first, then the window and
    // engine, then the root state, and the store last, so nothing outlives what it refers to.
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<RootAppState> root;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> object;
    HomeShellState *shell = nullptr;
};

// 1572864 bytes is 1.5 × 1048576, shown as "1.5 MB". fromCache on the M3U library adds "(Cached)",
// and only the Xtream one has an account.
PlaylistLibrary libraryOf(bool xtream)
{
    PlaylistLibrary library;
    library.live.resize(300);
    library.movies.resize(50);
    library.series.resize(2);
    library.sizeBytes = 1572864;
    library.fromCache = !xtream;
    library.isXtream = xtream;
    if (xtream)
        library.account = AccountInfo{"Active", std::nullopt, 1, 2};
    return library;
}

TEST_F(SettingsGuiTest, ByKeysFromTheRail)
{
    const Fixture fixtures[] = {
        {"M3U", libraryOf(false),
         {"Library=300 Live · 50 Movies · 2 Series", "Source=M3U · 1.5 MB (Cached)", "EPG=12345 shows", "App=v1.2.0 (build 3)"}},
        {"Xtream", libraryOf(true),
         {"Status=Active", "Expires=Unlimited", "Connections=1 / 2", "Library=300 Live · 50 Movies · 2 Series",
          "Source=Player API · 1.5 MB", "EPG=12345 shows", "App=v1.2.0 (build 3)"}},
    };
    for (const Fixture &fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        open(fixture);
        // The rail: Live TV has the focus; down to Settings, then Enter.
        for (int i = 0; i < 5 && focusedName() != u"railSettings"; ++i)
            key(Qt::Key_Down);
        // At most five Downs; if Settings was not reached, the assertion stops this test before
        // Enter is pressed somewhere else.
        ASSERT_EQ(focusedName(), QStringLiteral("railSettings"));
        key(Qt::Key_Return);
        // Enter opens the dialog, and its first switch takes the focus.
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusedName() == u"switchPreferHls"; }, 3000)) << qPrintable(focusedName());

        for (const QString &row : fixture.rows) {
            // The text before '=' is the label, and the row's object name is "infoRow" plus that
            // label.
            const QString label = row.section(u'=', 0, 0);
            QQuickItem *info = item("infoRow" + label);
            ASSERT_TRUE(info) << qPrintable(label);
            // The whole "label=value" text is compared so that a failure shows both parts.
            EXPECT_EQ(label + u'=' + info->property("value").toString(), row);
        }
        // The Status row appears only with an account, so it must be absent for the M3U library.
        EXPECT_EQ(item("infoRowStatus") != nullptr, fixture.library.account.has_value());

        // The values are recorded before toggling because the store folder is reused, so the
        // second fixture starts from what the first one stored.
        const bool hls = shell->preferHls(), offline = shell->hideOffline(), adult = shell->hideAdult();
        key(Qt::Key_Space);
        EXPECT_EQ(shell->preferHls(), !hls);
        key(Qt::Key_Down);
        EXPECT_EQ(focusedName(), QStringLiteral("switchHideOffline"));
        key(Qt::Key_Space);
        EXPECT_EQ(shell->hideOffline(), !offline);
        key(Qt::Key_Down);
        EXPECT_EQ(focusedName(), QStringLiteral("switchHideAdult"));
        key(Qt::Key_Space);
        EXPECT_EQ(shell->hideAdult(), !adult);
        // The QML switch must follow the shell's value, not only the shell itself.
        EXPECT_EQ(item("switchHideAdult")->property("checked").toBool(), !adult) << "the switch moved";

        // Escape closes the dialog and returns the focus to the rail entry it was opened from.
        key(Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return focusedName() == u"railSettings"; }, 3000)) << "the focus went back";
        EXPECT_FALSE(item("settingsDialog") && item("switchHideAdult")->isVisible());
        // A second store on the same folder reads what was written, so the toggles reached the
        // store and are not only held by the shell.
        SettingsStore reread(dir.path());
        EXPECT_EQ(reread.preferHls(), !hls);
        EXPECT_EQ(reread.hideOffline(), !offline);
        EXPECT_EQ(reread.hideAdult(), !adult);

        // The QML object and root state are dropped before the next open replaces them; the window
        // and engine are reused.
        window.hide();
        object.reset();
        root.reset();
    }
}

} // namespace
