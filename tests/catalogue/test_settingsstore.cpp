/*
 * Tests SettingsStore against the settings.ini it keeps in a temporary folder. Each open() builds
 * a fresh store on the same folder, so a value read through a new store proves it reached the
 * file. writeRaw and direct QSettings reads work on the file beside the store, which puts in
 * values the store never wrote and shows exactly what it stored. The cases cover defaults, round
 * trips, the file's permissions and leftovers, and how theme, server URL, recents, typeless INI
 * values and custom filters are normalised on write or read.
 */
#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace zelvani;

namespace {

class SettingsStoreTest : public ::testing::Test
{
protected:
    // Every test uses this one file, so the store and the raw QSettings reads and writes see the
    // same data.
    QString path() const { return QDir(m_dir.path()).filePath(QStringLiteral("settings.ini")); }
    // A new store for each call, so reading through it goes to the file rather than to an earlier
    // store's memory.
    std::unique_ptr<SettingsStore> open() const { return std::make_unique<SettingsStore>(m_dir.path()); }
    // Puts raw values in the file the way another writer (or an older version) would.
    void writeRaw(const QString &key, const QVariant &value) const
    {
        // sync() writes the file out before the next store opens it.
        QSettings raw(path(), QSettings::IniFormat);
        raw.setValue(key, value);
        raw.sync();
    }

    // The temporary folder and settings.ini go away with the fixture, so no test sees another's
    // values.
    QTemporaryDir m_dir;
};

TEST_F(SettingsStoreTest, FreshStoreGivesTheDefaults)
{
    const auto store = open();
    EXPECT_EQ(store->themeMode(), SettingsStore::ThemeMode::Dark);
    // The default server comes from the build-time macro ZELVANI_DEFAULT_SERVER_URL.
    EXPECT_EQ(store->serverUrl(), QStringLiteral(ZELVANI_DEFAULT_SERVER_URL));
    EXPECT_TRUE(store->hideOffline());
    EXPECT_TRUE(store->hideAdult());
    EXPECT_FALSE(store->preferHls());
    EXPECT_TRUE(store->pinnedCategories().isEmpty());
    EXPECT_TRUE(store->favorites().isEmpty());
    EXPECT_TRUE(store->recents().isEmpty());
    EXPECT_TRUE(store->loadCustomFilters().isEmpty());
    EXPECT_EQ(store->skippedUpdateBuild(), 0);
    EXPECT_FALSE(store->hasPlaylistSource());
}

TEST_F(SettingsStoreTest, EveryValueSurvivesReopening)
{
    const QStringList favourites{QStringLiteral("9_123"), QStringLiteral("xt_live_1"), QStringLiteral("0_5")};
    // The pinned names hold characters INI treats specially, non-ASCII text and an empty string,
    // and all four must come back unchanged and in order.
    const QStringList pinned{QStringLiteral("|UK| News, Sport"), QStringLiteral("\"Quoted\" ; = [x]"),
                             QStringLiteral("Ünïcødé ✓"), QString()};
    const QList<CustomFilter> filters{{QStringLiteral("f1"), QStringLiteral("Sport"),
                                       {QStringLiteral("A"), QStringLiteral("B,C")}, QStringLiteral("goal")}};
    const PlaylistSource source{QStringLiteral("Home"), QStringLiteral("http://h/get.php?username=u&password=p"),
                                QStringLiteral("http://h/xmltv.php")};
    {
        const auto store = open();
        store->setThemeMode(SettingsStore::ThemeMode::Light);
        store->setServerUrl(QStringLiteral("https://meta.example"));
        store->setHideOffline(false);
        store->setHideAdult(false);
        store->setPreferHls(true);
        store->setFavorites(favourites);
        store->setPinnedCategories(pinned);
        store->addRecent(QStringLiteral("r1"));
        store->saveCustomFilters(filters);
        store->setSkippedUpdateBuild(7);
        store->setPlaylistSource(source);
        EXPECT_TRUE(store->lastWriteSucceeded());
    }
    const auto store = open();
    EXPECT_EQ(store->themeMode(), SettingsStore::ThemeMode::Light);
    EXPECT_EQ(store->serverUrl(), QStringLiteral("https://meta.example"));
    EXPECT_FALSE(store->hideOffline());
    EXPECT_FALSE(store->hideAdult());
    EXPECT_TRUE(store->preferHls());
    EXPECT_EQ(store->favorites(), favourites); // insertion order, not sorted
    EXPECT_EQ(store->pinnedCategories(), pinned);
    EXPECT_EQ(store->recents(), QStringList{QStringLiteral("r1")});
    EXPECT_EQ(store->loadCustomFilters(), filters);
    EXPECT_EQ(store->skippedUpdateBuild(), 7);
    EXPECT_TRUE(store->hasPlaylistSource());
    EXPECT_EQ(store->playlistSource(), source);
}

// The file must end up with only owner read and write, and replacing it may leave nothing behind
// apart from lock files.
TEST_F(SettingsStoreTest, FileIsOwnerOnlyAndReplacedWithoutLeftovers)
{
    const auto store = open();
    store->setFavorites({QStringLiteral("a")});
    store->setPreferHls(true);
    EXPECT_EQ(std::filesystem::status(path().toStdString()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // QDir::Hidden is included so that a dot-named temporary file left by a write is listed and
    // fails the check.
    const QStringList files = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &file : files)
        EXPECT_TRUE(file == QLatin1String("settings.ini") || file.endsWith(QLatin1String(".lock"))) << file.toStdString();
}

// Duplicates are dropped and the first place kept, {a, b, a} giving {a, b}; an empty list must
// read back empty through a new store and not as a list with one empty id.
TEST_F(SettingsStoreTest, EmptyFavouriteListIsNotConfusedWithOneEmptyId)
{
    const auto store = open();
    store->setFavorites({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
    EXPECT_EQ(store->favorites(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    store->setFavorites({});
    EXPECT_TRUE(open()->favorites().isEmpty());
}

// Only the exact lowercase "light" reads as Light; "LIGHT", "system" and an empty text read as
// Dark.
TEST_F(SettingsStoreTest, ThemeModeReadsLightOnlyForLight)
{
    struct Case { const char *stored; SettingsStore::ThemeMode mode; };
    const Case cases[] = {{"light", SettingsStore::ThemeMode::Light}, {"dark", SettingsStore::ThemeMode::Dark},
                          {"system", SettingsStore::ThemeMode::Dark}, {"LIGHT", SettingsStore::ThemeMode::Dark},
                          {"", SettingsStore::ThemeMode::Dark}};
    for (const Case &c : cases) {
        writeRaw(QStringLiteral("zelvaniiptv_theme_mode"), QString::fromUtf8(c.stored));
        EXPECT_EQ(open()->themeMode(), c.mode) << c.stored;
    }
    // Setting System stores the text "system", which by the cases above reads back as Dark.
    open()->setThemeMode(SettingsStore::ThemeMode::System);
    EXPECT_EQ(QSettings(path(), QSettings::IniFormat).value(QStringLiteral("zelvaniiptv_theme_mode")).toString(),
              QStringLiteral("system"));
}

TEST_F(SettingsStoreTest, ServerUrlSetterTrimsSlashesAndEmptyRestoresDefault)
{
    struct Case { const char *given; const char *read; bool stored; };
    const Case cases[] = {{"https://a.example//", "https://a.example", true},
                          {"  https://b.example/api/ ", "https://b.example/api", true},
                          {"   ", ZELVANI_DEFAULT_SERVER_URL, false},
                          {"///", ZELVANI_DEFAULT_SERVER_URL, false}};
    for (const Case &c : cases) {
        const auto store = open();
        // Setting a value first makes sure the key is in the file, so its removal by a blank value
        // can be seen.
        store->setServerUrl(QStringLiteral("https://before.example"));
        store->setServerUrl(QString::fromUtf8(c.given));
        EXPECT_EQ(store->serverUrl(), QString::fromUtf8(c.read)) << c.given;
        EXPECT_EQ(QSettings(path(), QSettings::IniFormat).contains(QStringLiteral("zelvaniiptv_server_url")), c.stored)
            << c.given;
    }
    writeRaw(QStringLiteral("zelvaniiptv_server_url"), QStringLiteral("  https://raw.example/  "));
    EXPECT_EQ(open()->serverUrl(), QStringLiteral("https://raw.example/")); // as stored, only trimmed
}

// Forty adds of "0" to "39" fill the list. Adding "5" again moves it to the front and the size
// stays 40; adding "new" makes 41, and the oldest, "0", is dropped.
TEST_F(SettingsStoreTest, RecentsMoveToFrontAndKeepForty)
{
    const auto store = open();
    for (int i = 0; i < 40; ++i)
        store->addRecent(QString::number(i));
    store->addRecent(QStringLiteral("5"));
    QStringList list = store->recents();
    EXPECT_EQ(list.size(), 40);
    EXPECT_EQ(list.first(), QStringLiteral("5"));
    EXPECT_EQ(list.count(QStringLiteral("5")), 1);
    store->addRecent(QStringLiteral("new"));
    list = open()->recents();
    EXPECT_EQ(list.size(), 40);
    EXPECT_EQ(list.first(), QStringLiteral("new"));
    EXPECT_FALSE(list.contains(QStringLiteral("0"))); // the oldest fell off
    EXPECT_TRUE(list.contains(QStringLiteral("1")));
}

// INI stores every value as text: "false" and "1" become booleans and "12" a number, while "maybe"
// and "not a list" cannot be read and give the default and an empty list.
TEST_F(SettingsStoreTest, TypelessIniValuesAreConverted)
{
    writeRaw(QStringLiteral("zelvaniiptv_hide_adult"), QStringLiteral("false"));
    writeRaw(QStringLiteral("zelvaniiptv_prefer_hls"), QStringLiteral("1"));
    writeRaw(QStringLiteral("zelvaniiptv_hide_offline"), QStringLiteral("maybe"));
    writeRaw(QStringLiteral("zelvaniiptv_skipped_update_build"), QStringLiteral("12"));
    writeRaw(QStringLiteral("zelvaniiptv_favorites"), QStringLiteral("not a list"));
    const auto store = open();
    EXPECT_FALSE(store->hideAdult());
    EXPECT_TRUE(store->preferHls());
    EXPECT_TRUE(store->hideOffline()); // unreadable: the default
    EXPECT_EQ(store->skippedUpdateBuild(), 12);
    EXPECT_TRUE(store->favorites().isEmpty());
}

// The JSON keeps the members in the order id, name, categories, keyword, with no spaces, and two
// filters are stored as one array in a single value.
TEST_F(SettingsStoreTest, CustomFilterJsonKeepsMemberOrder)
{
    const CustomFilter filter{QStringLiteral("id1"), QStringLiteral("Näme"), {QStringLiteral("G1")}, QStringLiteral("k")};
    EXPECT_EQ(filter.toJson().dump(), R"({"id":"id1","name":"Näme","categories":["G1"],"keyword":"k"})");
    const auto store = open();
    store->saveCustomFilters({filter, filter});
    EXPECT_EQ(QSettings(path(), QSettings::IniFormat).value(QStringLiteral("zelvaniiptv_custom_filters")).toString(),
              QStringLiteral(R"([{"id":"id1","name":"Näme","categories":["G1"],"keyword":"k"},)"
                             R"({"id":"id1","name":"Näme","categories":["G1"],"keyword":"k"}])"));
}

// Bad entries are dropped one by one: an empty name or a missing id removes that entry, a missing
// name becomes "Custom Filter", and a categories value that is not an array becomes empty. A
// non-string keyword is turned into text. If the whole text is not an array of objects, or cannot
// be parsed, or is empty, the result is no filters.
TEST_F(SettingsStoreTest, StoredCustomFiltersAreReadLeniently)
{
    struct Case { const char *name; const char *stored; QList<CustomFilter> filters; };
    const CustomFilter plain{QStringLiteral("a"), QStringLiteral("A"), {QStringLiteral("x")}, QStringLiteral("k")};
    const Case cases[] = {
        {"valid", R"([{"id":"a","name":"A","categories":["x"],"keyword":"k"}])", {plain}},
        {"empty name dropped", R"([{"id":"b","name":""},{"id":"a","name":"A","categories":["x"],"keyword":"k"}])", {plain}},
        {"missing id dropped", R"([{"name":"A"}])", {}},
        {"missing name", R"([{"id":"c"}])", {{QStringLiteral("c"), QStringLiteral("Custom Filter"), {}, {}}}},
        {"non-array categories", R"([{"id":"d","name":"D","categories":"x","keyword":3}])",
         {{QStringLiteral("d"), QStringLiteral("D"), {}, QStringLiteral("3")}}},
        {"not an array", R"({"id":"a","name":"A"})", {}},
        {"element not an object", R"([{"id":"a","name":"A"}, 5])", {}},
        {"malformed", R"([{"id":"a",)", {}},
        {"empty text", "", {}},
    };
    for (const Case &c : cases) {
        writeRaw(QStringLiteral("zelvaniiptv_custom_filters"), QString::fromUtf8(c.stored));
        const auto store = open();
        EXPECT_EQ(store->loadCustomFilters(), c.filters) << c.name;
        // Reading never rewrites the stored text.
        EXPECT_EQ(QSettings(path(), QSettings::IniFormat).value(QStringLiteral("zelvaniiptv_custom_filters")).toString(),
                  QString::fromUtf8(c.stored)) << c.name;
    }
}

// A source counts only if its playlist URL has text once trimmed; a label alone is not enough, and
// the URL is stored trimmed.
TEST_F(SettingsStoreTest, PlaylistSourceNeedsAPlaylistUrl)
{
    const auto store = open();
    store->setPlaylistSource({QStringLiteral("Label only"), QStringLiteral("  "), {}});
    EXPECT_FALSE(store->hasPlaylistSource());
    store->setPlaylistSource({QStringLiteral("Home"), QStringLiteral(" http://h/list.m3u "), {}});
    EXPECT_TRUE(store->hasPlaylistSource());
    EXPECT_EQ(store->playlistSource().playlistUrl, QStringLiteral("http://h/list.m3u"));
    store->clearPlaylistSource();
    // Clearing is checked through a new store, so the removal has reached the file.
    EXPECT_FALSE(open()->hasPlaylistSource());
}

} // namespace
