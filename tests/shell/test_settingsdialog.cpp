// The settings dialog: its rows for M3U and Xtream libraries, the expiry date, the switches that
// write through the home shell into the store, and the actions it hands back to the shell.
#include "homeshellstate.h"
#include "settingsdialogstate.h"
#include "stubloader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// Five passes of event processing let queued work run, such as store writes that follow a switch
// change.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Entries are default-constructed. Only their counts, the size, the cache flag and the Xtream flag
// matter to the rows under test.
PlaylistLibrary libraryOf(int live, int movies, int series, qint64 size, bool cached, bool xtream = false)
{
    PlaylistLibrary library;
    library.live.resize(live);
    library.movies.resize(movies);
    library.series.resize(series);
    library.sizeBytes = size;
    library.fromCache = cached;
    library.isXtream = xtream;
    return library;
}

TEST(SettingsDialog, ExpiryDate)
{
    // An account with no expiry shows as "Unlimited".
    EXPECT_EQ(formatExpiryDate(AccountInfo{}), QStringLiteral("Unlimited"));
    // The time is built in the system zone and handed over as UTC. Its expected day is the local
    // one, which shows the formatter works in local time.
    const QDateTime localNoon(QDate(2027, 3, 5), QTime(12, 0), QTimeZone::systemTimeZone());
    EXPECT_EQ(formatExpiryDate(AccountInfo{"Active", localNoon.toUTC(), 0, 1}), QStringLiteral("5 Mar 2027"));
    // At 00:30 local time, a zone ahead of UTC puts the UTC time on 23 Dec. The expected 24 Dec
    // holds only if the formatter converts back to the local day.
    const QDateTime december(QDate(2031, 12, 24), QTime(0, 30), QTimeZone::systemTimeZone());
    EXPECT_EQ(formatExpiryDate(AccountInfo{"Active", december.toUTC(), 0, 1}), QStringLiteral("24 Dec 2031"));
}

TEST(SettingsDialog, RowsForM3uAndXtreamLibraries)
{
    using Rows = QList<InfoRow>;
    const PlaylistLibrary m3u = libraryOf(300, 50, 2, 1572864, true);
    // 1572864 bytes are 1.5 × 1048576, shown as "1.5 MB". The cache flag adds "(Cached)", and the
    // App row is the only emphasised one.
    EXPECT_EQ(settingsInfoRows(m3u, 12345, false, "1.2.0", 3),
              (Rows{{"Library", "300 Live · 50 Movies · 2 Series", false},
                    {"Source", "M3U · 1.5 MB (Cached)", false},
                    {"EPG", "12345 shows", false},
                    {"App", "v1.2.0 (build 3)", true}}));

    PlaylistLibrary xtream = libraryOf(1, 0, 0, 0, false, true);
    xtream.account = AccountInfo{"Active", std::nullopt, 1, 3};
    // An account puts Status, Expires and Connections first. No expiry gives "Unlimited", and the
    // account's two numbers give "1 / 3". The third argument being true shows "Syncing..." instead
    // of a count, and a size of 0 gives "0.0 MB".
    EXPECT_EQ(settingsInfoRows(xtream, 0, true, "1.1.0", 2),
              (Rows{{"Status", "Active", false},
                    {"Expires", "Unlimited", false},
                    {"Connections", "1 / 3", true},
                    {"Library", "1 Live · 0 Movies · 0 Series", false},
                    {"Source", "Player API · 0.0 MB", false},
                    {"EPG", "Syncing...", false},
                    {"App", "v1.1.0 (build 2)", true}}));

    // An Xtream URL whose API failed: the M3U fallback's library, no account rows.
    EXPECT_EQ(settingsInfoRows(libraryOf(0, 0, 0, 0, false), 0, false, "1.2.0", 3).first().label, QStringLiteral("Library"));
    // Row 2 is the EPG row. With zero programmes and no sync running it reads "None".
    EXPECT_EQ(settingsInfoRows(libraryOf(0, 0, 0, 0, false), 0, false, "1.2.0", 3)[2].value, QStringLiteral("None"));
}

class SettingsDialogStateTest : public testing::Test
{
protected:
    // The stub loader hands back the given library and a guide with the given programme count. The
    // source name becomes the dialog's title.
    std::unique_ptr<HomeShellState> makeShell(PlaylistLibrary library, qsizetype programmes)
    {
        auto stub = std::make_unique<StubLoader>();
        stub->library = std::move(library);
        auto guide = std::make_shared<EpgGuide>();
        guide->programmeCount = programmes;
        stub->guide = guide;
        stub->guideUrl = QStringLiteral("http://127.0.0.1:9/xmltv.php");
        return std::make_unique<HomeShellState>(store.get(), PlaylistSource{"My Provider", "http://127.0.0.1:9/list.m3u", {}},
                                                std::move(stub));
    }

    QTemporaryDir dir;
    // `dir` is declared first, so it is built before the store that lives in it, because members
    // are initialised in declaration order.
    std::unique_ptr<SettingsStore> store = std::make_unique<SettingsStore>(dir.path());
};

TEST_F(SettingsDialogStateTest, ShowsTheShellAsItWasWhenOpened)
{
    auto shell = makeShell(libraryOf(3, 1, 0, 2 * 1048576, false), 42);
    // Before the start the version is the interim one.
    SettingsDialogState early(shell.get());
    // Before `start`, the App row shows "v1.1.0 (build 2)". After it, the row shows "v1.2.0 (build
    // 3)", as checked below.
    EXPECT_EQ(early.rows().last().toMap().value("value").toString(), QStringLiteral("v1.1.0 (build 2)"));

    shell->start();
    settle();
    QSignalSpy opened(shell.get(), &HomeShellState::settingsDialogOpened);
    shell->openSettingsDialog();
    ASSERT_EQ(opened.size(), 1);
    auto *dialog = opened.first().first().value<SettingsDialogState *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("My Provider"));
    const QVariantList rows = dialog->rows();
    // Four rows, because an M3U library has no account rows.
    ASSERT_EQ(rows.size(), 4);
    // 2 × 1048576 bytes give "2.0 MB", with no "(Cached)" since the library was not from cache.
    EXPECT_EQ(rows[1].toMap().value("value").toString(), QStringLiteral("M3U · 2.0 MB"));
    EXPECT_EQ(rows[2].toMap().value("value").toString(), QStringLiteral("42 shows"));
    EXPECT_EQ(rows[3].toMap().value("value").toString(), QStringLiteral("v1.2.0 (build 3)"));
    EXPECT_TRUE(rows[3].toMap().value("emphasised").toBool());

    // The QPointer clears itself once the dialog is deleted. `sendPostedEvents` with
    // `DeferredDelete` runs any pending `deleteLater`.
    QPointer<SettingsDialogState> gone(dialog);
    dialog->dialogClosed();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone) << "a closed dialog's state goes";
}

TEST_F(SettingsDialogStateTest, SwitchesChangeTheShellAtOnceAndTheStoreAfterwards)
{
    auto shell = makeShell(libraryOf(1, 0, 0, 0, false), 0);
    shell->start();
    settle();
    SettingsDialogState dialog(shell.get());
    QSignalSpy switched(&dialog, &SettingsDialogState::switchesChanged);

    struct Case {
        const char *name;
        // Pointers to members let one loop drive each switch through the dialog, the shell, the
        // store and the dialog's getter.
        void (SettingsDialogState::*set)(bool);
        bool (HomeShellState::*shellValue)() const;
        bool (SettingsStore::*stored)() const;
        bool (SettingsDialogState::*dialogValue)() const;
    };
    const Case cases[] = {
        {"prefer HLS", &SettingsDialogState::setPreferHls, &HomeShellState::preferHls, &SettingsStore::preferHls,
         &SettingsDialogState::preferHls},
        {"hide offline", &SettingsDialogState::setHideOffline, &HomeShellState::hideOffline, &SettingsStore::hideOffline,
         &SettingsDialogState::hideOffline},
        {"hide adult", &SettingsDialogState::setHideAdult, &HomeShellState::hideAdult, &SettingsStore::hideAdult,
         &SettingsDialogState::hideAdult},
    };
    for (const Case &c : cases) {
        // The new value is the opposite of the shell's current one, so every set is a real change.
        const bool next = !(shell.get()->*c.shellValue)();
        const qsizetype before = switched.size();
        (dialog.*c.set)(next);
        EXPECT_EQ((shell.get()->*c.shellValue)(), next) << c.name;
        EXPECT_EQ((dialog.*c.dialogValue)(), next) << c.name;
        EXPECT_GT(switched.size(), before) << c.name;
        // Right after the set, the store still holds the old value. The write lands only once
        // events have run in `settle`.
        EXPECT_NE((store.get()->*c.stored)(), next) << c.name << ": the store follows without being waited for";
        settle();
        EXPECT_EQ((store.get()->*c.stored)(), next) << c.name;
        // A new store on the same directory reads the value back from disk.
        EXPECT_EQ((SettingsStore(dir.path()).*c.stored)(), next) << c.name << ": on disk";
    }
}

TEST_F(SettingsDialogStateTest, ActionsGoToTheShell)
{
    auto shell = makeShell(libraryOf(1, 0, 0, 0, false), 0);
    shell->start();
    settle();
    SettingsDialogState dialog(shell.get());
    QSignalSpy changed(shell.get(), &HomeShellState::changed);
    // Reloading goes to the shell, which signals `changed` and shows its progress message at once.
    dialog.reloadPlaylist();
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(shell->progressMessage(), QStringLiteral("Refreshing library..."));
}

} // namespace
