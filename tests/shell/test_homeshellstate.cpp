// The home shell's state and user lists, over a fake loader and clock: state first, then the
// store; Back twice; library and guide loads with their progress and error texts.
#include "apperror.h"
#include "futurewait.h"
#include "homeshellstate.h"
#include "rootappstate.h"
#include "settingsstore.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// A loader whose answers the test gives by hand.
struct FakeLoader final : HomeLoader {
    struct Call {
        QString what;
        QString url;
        bool force = false;
    };
    QList<Call> *calls;
    std::shared_ptr<XtreamClient> client;
    QList<std::shared_ptr<QPromise<PlaylistLibrary>>> libraries;
    QList<ProgressCallback> progress;
    QList<std::shared_ptr<QPromise<GuidePtr>>> guides;
    QString derived;

    explicit FakeLoader(QList<Call> *log) : calls(log) {}

    std::shared_ptr<XtreamClient> xtreamClientFromUrl(const QString &) override { return client; }
    QFuture<PlaylistLibrary> loadXtreamLibrary(const std::shared_ptr<XtreamClient> &, bool force,
                                               ProgressCallback onProgress) override
    {
        return pendingLibrary({QStringLiteral("xtream"), {}, force}, std::move(onProgress));
    }
    QFuture<PlaylistLibrary> loadM3uLibrary(const QString &url, bool force, ProgressCallback onProgress) override
    {
        return pendingLibrary({QStringLiteral("m3u"), url, force}, std::move(onProgress));
    }
    QFuture<GuidePtr> fetchGuide(const QString &url, bool force) override
    {
        calls->append({QStringLiteral("guide"), url, force});
        guides.append(std::make_shared<QPromise<GuidePtr>>());
        guides.last()->start();
        return guides.last()->future();
    }
    QString deriveXmltvUrl(const QString &) override { return derived; }
    QFuture<platform::VersionInfo> readInstalledVersion() override
    {
        return QtFuture::makeReadyFuture(platform::VersionInfo{QStringLiteral("1.2.0"), 3});
    }
    GuidePtr emptyGuide() override { return nullptr; }

    QFuture<PlaylistLibrary> pendingLibrary(const Call &call, ProgressCallback onProgress)
    {
        calls->append(call);
        progress.append(std::move(onProgress));
        libraries.append(std::make_shared<QPromise<PlaylistLibrary>>());
        libraries.last()->start();
        return libraries.last()->future();
    }
};

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void answer(const std::shared_ptr<QPromise<PlaylistLibrary>> &promise, PlaylistLibrary library)
{
    promise->addResult(std::move(library));
    promise->finish();
    settle();
}

void fail(const std::shared_ptr<QPromise<PlaylistLibrary>> &promise, const QString &message)
{
    promise->setException(AppError(message));
    promise->finish();
    settle();
}

PlaylistEntry makeEntry(const QString &id)
{
    PlaylistEntry entry;
    entry.id = id;
    entry.name = QStringLiteral("Channel");
    return entry;
}

PlaylistLibrary libraryWithLive(int count, std::optional<QString> epgUrl = std::nullopt)
{
    PlaylistLibrary library;
    for (int i = 0; i < count; ++i)
        library.live.append(makeEntry(QString::number(i)));
    library.epgUrl = std::move(epgUrl);
    return library;
}

class HomeShellStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<SettingsStore>(dir.path());
    }

    // The shell for `source`, started; `loader` stays reachable for answers.
    std::unique_ptr<HomeShellState>
    makeShell(PlaylistSource source = {QStringLiteral("Test"), QStringLiteral("http://127.0.0.1/list.m3u"), {}},
              std::shared_ptr<XtreamClient> client = nullptr)
    {
        auto fake = std::make_unique<FakeLoader>(&calls);
        fake->client = std::move(client);
        loader = fake.get();
        auto shell = std::make_unique<HomeShellState>(store.get(), source, std::move(fake));
        shell->setClock([this] { return now; });
        shell->start();
        settle();
        return shell;
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    QList<FakeLoader::Call> calls;
    FakeLoader *loader = nullptr;
    qint64 now = 1'000'000'000;
};

TEST_F(HomeShellStateTest, ListChangesReachTheStateFirstAndTheStoreAfterwards)
{
    auto shell = makeShell();
    auto before = shell->favouriteIdSet();
    QStringList storedAtChange;
    QObject::connect(shell.get(), &HomeShellState::changed, [&] { storedAtChange = store->favorites(); });

    shell->toggleFavouriteId(QStringLiteral("a"));
    EXPECT_EQ(shell->favouriteIds(), QStringList{QStringLiteral("a")});
    EXPECT_NE(shell->favouriteIdSet(), before) << "a new set object, so screens see the change";
    EXPECT_TRUE(storedAtChange.isEmpty()) << "the store is written after the state changed";
    EXPECT_TRUE(store->favorites().isEmpty()) << "the write is not waited for";
    settle();
    EXPECT_EQ(store->favorites(), QStringList{QStringLiteral("a")});

    shell->toggleFavouriteId(QStringLiteral("a"));
    settle();
    EXPECT_TRUE(shell->favouriteIds().isEmpty());
    EXPECT_TRUE(store->favorites().isEmpty()) << "the second toggle is written too";

    shell->togglePinnedCategory(QStringLiteral("News"));
    settle();
    EXPECT_EQ(store->pinnedCategories(), QStringList{QStringLiteral("News")});
}

TEST_F(HomeShellStateTest, CustomFiltersAreAppendedAndRemovedByEveryMatchingId)
{
    auto shell = makeShell();
    shell->addCustomFilter({QStringLiteral("1"), QStringLiteral("Sport"), {QStringLiteral("Sports")}, {}});
    shell->addCustomFilter({QStringLiteral("2"), QStringLiteral("Kids"), {}, QStringLiteral("cartoon")});
    shell->addCustomFilter({QStringLiteral("1"), QStringLiteral("Sport again"), {}, {}});
    settle();
    ASSERT_EQ(store->loadCustomFilters().size(), 3);

    shell->removeCustomFilter(QStringLiteral("1"));
    ASSERT_EQ(shell->customFilterList()->size(), 1);
    EXPECT_EQ(shell->customFilterList()->first().name, QStringLiteral("Kids"));
    settle();
    ASSERT_EQ(store->loadCustomFilters().size(), 1);
    EXPECT_EQ(store->loadCustomFilters().first().id, QStringLiteral("2"));
}

TEST_F(HomeShellStateTest, RecentsKeepTheNewestFortyWithoutChangingTheScreen)
{
    auto shell = makeShell();
    QSignalSpy changes(shell.get(), &HomeShellState::changed);
    for (int i = 1; i <= 41; ++i)
        shell->recordRecent(makeEntry(QStringLiteral("id%1").arg(i)));
    shell->recordRecentId(QStringLiteral("id5"));
    settle();
    EXPECT_EQ(changes.count(), 0);
    const QStringList recents = store->recents();
    ASSERT_EQ(recents.size(), 40);
    EXPECT_EQ(recents.first(), QStringLiteral("id5"));
    EXPECT_EQ(recents.at(1), QStringLiteral("id41"));
    EXPECT_FALSE(recents.contains(QStringLiteral("id1"))) << "the oldest dropped";
    EXPECT_EQ(recents.count(QStringLiteral("id5")), 1);
}

TEST_F(HomeShellStateTest, BackTwiceWithinTwoSecondsOnLiveCloses)
{
    auto shell = makeShell();
    QSignalSpy snacks(shell.get(), &HomeShellState::snackBarRequested);
    QSignalSpy closes(shell.get(), &HomeShellState::closeRequested);

    shell->showPage(HomeShellState::Saved);
    shell->backRequested();
    EXPECT_EQ(shell->currentPage(), HomeShellState::Live);
    EXPECT_EQ(snacks.count(), 0) << "Back off Live only goes to Live";

    shell->backRequested();
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(), QStringLiteral("Press Back again to exit"));
    EXPECT_EQ(snacks.at(0).at(1).toInt(), 2000);

    now += 2'500'000;
    shell->backRequested();
    EXPECT_EQ(snacks.count(), 2) << "2.5 s later: a new window starts";
    EXPECT_EQ(closes.count(), 0);

    now += 2'000'000;
    shell->backRequested();
    EXPECT_EQ(snacks.count(), 3) << "exactly 2 s counts as too late";
    EXPECT_EQ(closes.count(), 0);

    // A change just before leaving still reaches the store.
    shell->toggleFavouriteId(QStringLiteral("last"));
    QStringList storedAtClose;
    QObject::connect(shell.get(), &HomeShellState::closeRequested, [&] { storedAtClose = store->favorites(); });
    now += 1'500'000;
    shell->backRequested();
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(storedAtClose, QStringList{QStringLiteral("last")});
}

TEST_F(HomeShellStateTest, StartupLoadReportsProgressAndHandsOverTheLibrary)
{
    auto shell = makeShell();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].what, QStringLiteral("m3u"));
    EXPECT_FALSE(calls[0].force);
    EXPECT_TRUE(shell->loading());
    EXPECT_EQ(shell->progressStage(), QStringLiteral("cached"));
    EXPECT_EQ(shell->progressMessage(), QStringLiteral("Opening library..."));
    EXPECT_EQ(shell->progressFraction(), -1.0);

    loader->progress[0]({QStringLiteral("indexing"), QStringLiteral("Indexing library (1.0 MB)..."), 0.5});
    settle();
    EXPECT_EQ(shell->progressStage(), QStringLiteral("indexing"));
    EXPECT_EQ(shell->progressFraction(), 0.5);

    answer(loader->libraries[0], libraryWithLive(3));
    EXPECT_FALSE(shell->loading());
    EXPECT_EQ(shell->liveCount(), 3);
    EXPECT_EQ(shell->libraryValue().ptr, shell->library()) << "tabs get the shared object itself";
    EXPECT_EQ(shell->appVersion(), QStringLiteral("1.2.0"));
    EXPECT_EQ(shell->appBuild(), 3);
    EXPECT_EQ(calls.size(), 1) << "no guide URL anywhere: no guide load";

    shell->reloadLibrary();
    EXPECT_EQ(shell->progressStage(), QStringLiteral("downloading"));
    EXPECT_EQ(shell->progressMessage(), QStringLiteral("Refreshing library..."));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[1].force);
}

TEST_F(HomeShellStateTest, VersionHoldsTheInterimValuesUntilRead)
{
    auto fake = std::make_unique<FakeLoader>(&calls);
    HomeShellState shell(store.get(), {QStringLiteral("T"), QStringLiteral("http://127.0.0.1/a.m3u"), {}},
                         std::move(fake));
    EXPECT_EQ(shell.appVersion(), QStringLiteral("1.1.0"));
    EXPECT_EQ(shell.appBuild(), 2);
}

TEST_F(HomeShellStateTest, FailedLoadShowsTheRedactedMessageAndKeepsTheOldLibrary)
{
    auto shell = makeShell();
    answer(loader->libraries[0], libraryWithLive(2));
    const LibraryPtr kept = shell->library();

    shell->reloadLibrary();
    fail(loader->libraries[1],
         QStringLiteral("Playlist download failed: http://bob:pw1@127.0.0.1/get.php?username=bob&password=pw1 "
                        "(Exception: inner)"));
    EXPECT_FALSE(shell->loading());
    ASSERT_TRUE(shell->hasLoadError());
    const QString shown = shell->loadError();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Playlist download failed: "))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("(Exception: inner)"))) << "only the first prefix goes";
    EXPECT_FALSE(shown.contains(QStringLiteral("pw1"))) << qPrintable(shown);
    EXPECT_FALSE(shown.contains(QStringLiteral("bob"))) << qPrintable(shown);
    EXPECT_EQ(shell->library(), kept);

    shell->reloadLibrary();
    EXPECT_FALSE(shell->hasLoadError()) << "a new load clears the error";
}

TEST_F(HomeShellStateTest, XtreamFailureFallsBackToM3uSilently)
{
    int owner = 0;
    auto client = std::shared_ptr<XtreamClient>(std::shared_ptr<int>(), reinterpret_cast<XtreamClient *>(&owner));
    auto shell =
        makeShell({QStringLiteral("X"), QStringLiteral("http://127.0.0.1/get.php?username=u&password=p"), {}}, client);
    EXPECT_EQ(shell->xtreamClient(), client);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].what, QStringLiteral("xtream"));
    fail(loader->libraries[0], QStringLiteral("account API down"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].what, QStringLiteral("m3u"));
    EXPECT_FALSE(shell->hasLoadError());
    EXPECT_TRUE(shell->loading());
    EXPECT_EQ(shell->xtreamClient(), client) << "the client stays either way";
}

TEST_F(HomeShellStateTest, GuideUrlComesFromTheSourceThenTheLibraryThenTheAccount)
{
    struct Case {
        const char *name;
        QString sourceGuide;
        std::optional<QString> libraryGuide;
        QString derived;
        QString expected; // "" = no guide load
    };
    const Case cases[] = {
        {"source wins", QStringLiteral(" http://127.0.0.1/src.xml "), QStringLiteral("http://127.0.0.1/lib.xml"),
         QStringLiteral("http://127.0.0.1/xmltv.php"), QStringLiteral("http://127.0.0.1/src.xml")},
        {"library next",
         {},
         QStringLiteral("http://127.0.0.1/lib.xml"),
         QStringLiteral("http://127.0.0.1/xmltv.php"),
         QStringLiteral("http://127.0.0.1/lib.xml")},
        {"derived last",
         {},
         std::nullopt,
         QStringLiteral("http://127.0.0.1/xmltv.php"),
         QStringLiteral("http://127.0.0.1/xmltv.php")},
        {"none", {}, QString(), {}, {}},
    };
    for (const Case &c : cases) {
        calls.clear();
        auto shell = makeShell({QStringLiteral("T"), QStringLiteral("http://127.0.0.1/a.m3u"), c.sourceGuide});
        loader->derived = c.derived;
        answer(loader->libraries[0], libraryWithLive(1, c.libraryGuide));
        if (c.expected.isEmpty()) {
            EXPECT_EQ(calls.size(), 1) << c.name;
            EXPECT_FALSE(shell->guideSyncing()) << c.name;
            continue;
        }
        ASSERT_EQ(calls.size(), 2) << c.name;
        EXPECT_EQ(calls[1].url, c.expected) << c.name;
        EXPECT_TRUE(shell->guideSyncing()) << c.name;
    }
}

TEST_F(HomeShellStateTest, FailedGuideReadKeepsThePreviousGuide)
{
    auto shell = makeShell(
        {QStringLiteral("T"), QStringLiteral("http://127.0.0.1/a.m3u"), QStringLiteral("http://127.0.0.1/g.xml")});
    answer(loader->libraries[0], libraryWithLive(1));
    ASSERT_EQ(loader->guides.size(), 1);
    const GuidePtr first(std::shared_ptr<int>(), reinterpret_cast<const EpgGuide *>(&calls));
    loader->guides[0]->addResult(first);
    loader->guides[0]->finish();
    settle();
    EXPECT_EQ(shell->guide(), first);
    EXPECT_FALSE(shell->guideSyncing());

    shell->loadGuide(QStringLiteral("http://127.0.0.1/g.xml"), true);
    loader->guides[1]->setException(AppError(QStringLiteral("unreadable guide")));
    loader->guides[1]->finish();
    settle();
    EXPECT_EQ(shell->guide(), first);
    EXPECT_FALSE(shell->guideSyncing());
    EXPECT_FALSE(shell->hasLoadError()) << "guide failures are never shown";
}

TEST_F(HomeShellStateTest, ListsAndSwitchesStartFromTheStore)
{
    store->setFavorites({QStringLiteral("f1"), QStringLiteral("f2")});
    store->setPreferHls(true);
    store->setHideAdult(false);
    auto shell = makeShell();
    EXPECT_EQ(shell->favouriteCount(), 2);
    EXPECT_TRUE(shell->preferHls());
    EXPECT_FALSE(shell->hideAdult());
    EXPECT_TRUE(shell->hideOffline());
    shell->setPreferHls(false);
    settle();
    EXPECT_FALSE(store->preferHls());
}

TEST_F(HomeShellStateTest, ThemeModeStartsDarkForSystemAndPersistsEachToggle)
{
    store->setThemeMode(SettingsStore::ThemeMode::System);
    RootAppState root(store.get());
    EXPECT_TRUE(root.dark());
    root.toggleThemeMode();
    EXPECT_FALSE(root.dark());
    settle();
    EXPECT_EQ(store->themeMode(), SettingsStore::ThemeMode::Light);
    root.toggleThemeMode();
    settle();
    EXPECT_TRUE(root.dark());
    EXPECT_EQ(store->themeMode(), SettingsStore::ThemeMode::Dark);
}

TEST_F(HomeShellStateTest, FirstRunSourceNeedsHttpUrls)
{
    RootAppState root(store.get());
    EXPECT_FALSE(root.hasSource());
    struct Case {
        QString label, url, guide;
        bool taken;
    };
    const Case cases[] = {
        {QStringLiteral("P"), QStringLiteral("ftp://127.0.0.1/list.m3u"), {}, false},
        {QStringLiteral("P"), QStringLiteral("file:///etc/passwd"), {}, false},
        {QStringLiteral("P"), QStringLiteral("127.0.0.1/list.m3u"), {}, false},
        {QStringLiteral("P"), QStringLiteral("http://127.0.0.1/list.m3u"), QStringLiteral("javascript:x"), false},
        {QStringLiteral(" "), QStringLiteral("http://127.0.0.1/list.m3u"), {}, false},
        {QStringLiteral("P"), QStringLiteral(" HTTPS://127.0.0.1/list.m3u "), {}, true},
    };
    for (const Case &c : cases) {
        const QString problem = root.configureSource(c.label, c.url, c.guide);
        EXPECT_EQ(problem.isEmpty(), c.taken) << qPrintable(c.url) << " " << qPrintable(problem);
    }
    EXPECT_EQ(root.configureSource(QStringLiteral("P"), QStringLiteral("ftp://x/y"), {}),
              QStringLiteral("The playlist URL must start with http:// or https://."));
    EXPECT_TRUE(root.hasSource());
    EXPECT_EQ(store->playlistSource().playlistUrl, QStringLiteral("HTTPS://127.0.0.1/list.m3u"));
}

} // namespace
