// test-labels: gui net video
// The whole program's screens on a real window, driven by the keyboard alone: a loopback M3U
// (a series in two regions, streams that ffmpeg made) and a loopback metadata service. Along a
// row to the series, its EN version, S01E02 ("Episode 2 of 3"), the other version from the
// sheet, back to the rows; then Saved: search, open, "Save" off, gone.
#include "../playback/screenshots.h"
#include "apptheme.h"
#include "m3uparser.h"
#include "mpvengine.h"
#include "playeroverlay.h"
#include "rootappstate.h"
#include "savedcontroller.h"
#include "settingsstore.h"
#include "streamfixtures.h"
#include "testmetadataservice.h"
#include "waituntil.h"
#include "windowactive.h"

#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Zelvani_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_LivePlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_VodPlugin)

using namespace zelvani;

namespace {

QByteArray item(qint64 id, const char *type, const char *title, const QString &poster = {})
{
    return QStringLiteral(R"({"id":%1,"media_type":"%2","title":"%3","year":"2020","rating":8.1,"poster_url":"%4"})")
        .arg(id).arg(QString::fromLatin1(type), QString::fromLatin1(title), poster).toUtf8();
}

// The picture inside a card.
QQuickItem *remoteImageIn(QQuickItem *item)
{
    if (!item)
        return nullptr;
    if (QByteArray(item->metaObject()->className()).contains("RemoteImage"))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = remoteImageIn(child))
            return found;
    return nullptr;
}

class VodScreens : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
        const StreamFixtures &streams = StreamFixtures::get();
        ASSERT_TRUE(streams.ok) << qPrintable(streams.error);
        const QByteArray ts = fixtureBytes(streams.tsPath);
        for (const char *kind : {"/live/*", "/movie/*", "/series/*"})
            playlistServer.route(QString::fromLatin1(kind), TestHttpResponse::make(200, ts, "video/mp2t"));

        const QString b = playlistServer.baseUrl();
        QByteArray m3u = "#EXTM3U\n#EXTINF:-1 group-title=\"FR | News\",France Info\n" + (b + "/live/u/p/1.ts\n").toUtf8()
                       + "#EXTINF:-1 group-title=\"EN | Movies\",Dune (2021)\n" + (b + "/movie/u/p/13.mp4\n").toUtf8();
        for (const char *region : {"EN", "FR"})
            for (int e = 1; e <= 3; ++e)
                m3u += QStringLiteral("#EXTINF:-1 group-title=\"%1 | Series\",Night Watch S01E0%2\n%3/series/u/p/%1%2.mkv\n")
                           .arg(QString::fromLatin1(region)).arg(e).arg(b).toUtf8();
        playlistServer.route("/list.m3u", TestHttpResponse::make(200, m3u, "audio/x-mpegurl"));
        QImage poster(60, 90, QImage::Format_RGB32);
        poster.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        poster.save(&buffer, "PNG");
        playlistServer.route("/poster.png", TestHttpResponse::make(200, png, "image/png"));

        metadata.setJson("discover", R"({"ok":true,"trending_movies":[)" + item(604, "movie", "Dune", b + "/poster.png") + ","
                                         + item(606, "movie", "Heat", "file:///etc/hostname") + R"(],"now_playing":[],"trending_series":[)"
                                         + item(1396, "tv", "Night Watch") + "," + item(1397, "tv", "Dark")
                                         + R"(],"on_the_air":[]})");
        metadata.setJson("details", "tv/1396",
                         R"({"ok":true,"item":)" + item(1396, "tv", "Night Watch")
                             + R"(,"number_of_seasons":1,"seasons":[{"season_number":1,"name":"Season 1"}],"cast":[],"similar":[]})");
        metadata.setJson("season", "1396/1", R"({"ok":true,"episodes":[{"episode_number":1,"season_number":1,"name":"One"},)"
                                             R"({"episode_number":2,"season_number":1,"name":"Two"},)"
                                             R"({"episode_number":3,"season_number":1,"name":"Three"}]})");

        // The stored channel and movie: their ids as the loader makes them.
        const QString file = home.path() + "/list.m3u";
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(m3u);
        out.close();
        const PlaylistLibrary parsed = parseM3uPlaylist(file, false, m3u.size());
        ASSERT_EQ(parsed.live.size(), 1);
        ASSERT_EQ(parsed.movies.size(), 1);
        channelId = parsed.live.first().id;
        movieId = parsed.movies.first().id;

        const QString configDir = home.path() + "/config";
        QDir().mkpath(configDir);
        {
            SettingsStore store(configDir);
            store.setPlaylistSource({QStringLiteral("Loopback"), playlistServer.url("/list.m3u"), {}});
            store.setServerUrl(metadata.baseUrl());
            store.setFavorites({channelId, movieId});
        }
        QString problem;
        ASSERT_TRUE(initialiseMediaEngine(&problem)) << qPrintable(problem);
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        rootState = new RootAppState(new SettingsStore(configDir), makeCatalogueLoader, &window);
        rootState->store()->setParent(rootState);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        AppTheme::forEngine(&engine)->setDarkImmediately(true);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvani/Shell/Main.qml")));
        root = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("rootState"), QVariant::fromValue(rootState)}}));
        ASSERT_TRUE(root) << qPrintable(component.errorString());
        root->setParentItem(window.contentItem());
        window.resize(1366, 820);
        root->setSize(window.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        delete root;
        QCoreApplication::processEvents();
    }

    // By the visual tree: delegates of repeaters and views have no object parent to search.
    static QQuickItem *findIn(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name))
                return found;
        return nullptr;
    }
    QQuickItem *find(const char *name) const { return findIn(window.contentItem(), QString::fromLatin1(name)); }
    QQuickItem *focused() const { return window.activeFocusItem(); }
    // The focused item, or one of its ancestors, has a name that starts with `prefix`.
    QQuickItem *focusedWithin(const QString &prefix) const
    {
        for (QQuickItem *item = focused(); item; item = item->parentItem())
            if (item->objectName().startsWith(prefix))
                return item;
        return nullptr;
    }
    QString focusPath() const
    {
        QStringList names;
        for (QQuickItem *item = focused(); item; item = item->parentItem())
            if (!item->objectName().isEmpty())
                names.append(item->objectName());
        return names.join(" < ");
    }
    void press(Qt::Key key)
    {
        ensureWindowActive(window);
        QTest::keyClick(&window, key);
        QTest::qWait(80);
    }
    // Presses `key` until the focus is inside an item whose name starts with `prefix`.
    bool pressUntil(Qt::Key key, const QString &prefix, int times = 12)
    {
        for (int i = 0; i < times && !focusedWithin(prefix); ++i)
            press(key);
        return focusedWithin(prefix) != nullptr;
    }

    // A mouse click at the middle of an item (held a little: a tap handler takes no zero-length press).
    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        // Where the item stands once the pending layout has run: a frame polishes the items first.
        QSignalSpy frame(&window, &QQuickWindow::frameSwapped);
        window.update();
        frame.wait(2000);
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseMove(&window, centre);
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre, 30);
        QTest::qWait(80);
    }

    QTemporaryDir home;
    TestHttpServer playlistServer;
    TestMetadataService metadata;
    QString channelId;
    QString movieId;
    QQuickWindow window;
    QQmlEngine engine;
    RootAppState *rootState = nullptr;
    QQuickItem *root = nullptr;
};

} // namespace

TEST_F(VodScreens, SeriesVersionsAndSavedByKeyboard)
{
    // Movies & Series, by keyboard from the rail.
    ASSERT_TRUE(waitUntil([&] { return find("railVod") && find("railVod")->isVisible(); }, 30000));
    find("railLive")->forceActiveFocus();
    ASSERT_TRUE(pressUntil(Qt::Key_Down, "railVod", 3)) << qPrintable(focusPath());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return find("rowTrendingSeries") && find("rowTrendingSeries")->isVisible(); }));
    // Posters load from http(s) only; any other scheme shows the placeholder.
    QQuickItem *movies = find("rowTrendingMovies");
    ASSERT_TRUE(waitUntil([&] { return remoteImageIn(findIn(movies, "posterCard0")) && remoteImageIn(findIn(movies, "posterCard1")); }));
    EXPECT_TRUE(waitUntil([&] { return remoteImageIn(findIn(movies, "posterCard0"))->property("ready").toBool(); }));
    EXPECT_TRUE(waitUntil([&] { return remoteImageIn(findIn(movies, "posterCard1"))->property("failed").toBool(); }));

    // Down into the rows to a poster of the series row, along it and back, then open Night Watch.
    press(Qt::Key_Right);
    const auto onSeriesPoster = [&] { return focusedWithin("rowTrendingSeries") && focusedWithin("posterCard"); };
    for (int i = 0; i < 12 && !onSeriesPoster(); ++i)
        press(focusedWithin("rowTrendingSeries") ? Qt::Key_Left : Qt::Key_Down);
    ASSERT_TRUE(onSeriesPoster()) << qPrintable(focusPath());
    for (int i = 0; i < 3 && focusedWithin("posterCard")->objectName() != "posterCard0"; ++i)
        press(Qt::Key_Left);
    ASSERT_EQ(focusedWithin("posterCard")->objectName(), "posterCard0");
    press(Qt::Key_Right);
    EXPECT_EQ(focusedWithin("posterCard")->objectName(), "posterCard1");
    press(Qt::Key_Left);
    EXPECT_EQ(focusedWithin("posterCard")->objectName(), "posterCard0");
    press(Qt::Key_Return);

    // The details: two versions; pick EN.
    ASSERT_TRUE(waitUntil([&] { return find("versionTile1") && find("episode1"); })) << qPrintable(focusPath());
    ASSERT_TRUE(waitUntil([&] { return focusedWithin("playPrimary"); })) << qPrintable(focusPath());
    ASSERT_TRUE(pressUntil(Qt::Key_Down, "versionTile", 3)) << qPrintable(focusPath());
    for (int i = 0; i < 3; ++i) {
        const QVariantMap version = focusedWithin("versionTile")->property("modelData").toMap();
        if (version.value("language") == "EN")
            break;
        press(Qt::Key_Right);
    }
    ASSERT_EQ(focusedWithin("versionTile")->property("modelData").toMap().value("language"), "EN");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return focusedWithin("versionTile")->property("selected").toBool(); }));

    // S01E02 plays as "Episode 2 of 3".
    ASSERT_TRUE(pressUntil(Qt::Key_Down, "episode1", 8)) << qPrintable(focusPath());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return find("episodePlayer") != nullptr; }));
    QQuickItem *player = find("episodePlayer");
    EXPECT_EQ(player->property("subtitle").toString(), "Episode 2 of 3");
    const QString enEpisode = player->property("entry").value<PlaylistEntry>().id;
    QObject *viewState = player->property("viewState").value<QObject *>();
    QObject *overlay = viewState->property("overlay").value<QObject *>();
    ASSERT_TRUE(waitUntil([&] { return viewState->property("playing").toBool(); }, 30000));
    // The bars stay up through the key walk: on a loaded machine the gap between two keys can
    // pass their 4 s, and a key that lands on hidden bars seeks instead of moving the focus.
    qobject_cast<PlayerOverlayState *>(overlay)->setDelays(600000, 1200);

    // Right from Back goes on along the top bar to the version chip.
    const auto onBack = [&] { return focused() && focused()->property("tooltip").toString() == "Back"; };
    for (int i = 0; i < 30 && !onBack(); ++i)
        press(overlay->property("controlsShown").toBool() ? Qt::Key_Tab : Qt::Key_Return);
    ASSERT_TRUE(onBack()) << qPrintable(focusPath());
    press(Qt::Key_Right);
    EXPECT_TRUE(focusedWithin("versionChip")) << qPrintable(focusPath());

    // The version chip, by Tab through the overlay; the other version from the sheet.
    for (int i = 0; i < 30 && !focusedWithin("versionChip"); ++i)
        press(overlay->property("controlsShown").toBool() ? Qt::Key_Tab : Qt::Key_Return);
    ASSERT_TRUE(focusedWithin("versionChip")) << qPrintable(focusPath());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return focusedWithin("versionRow"); })) << qPrintable(focusPath());
    EXPECT_EQ(focusedWithin("versionRow")->objectName(), "versionRow0"); // the current one, EN
    press(Qt::Key_Down);
    ASSERT_EQ(focusedWithin("versionRow")->objectName(), "versionRow1");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return player->property("entry").value<PlaylistEntry>().id != enEpisode; }));
    EXPECT_EQ(player->property("entry").value<PlaylistEntry>().regionCode, "FR");
    EXPECT_EQ(player->property("subtitle").toString(), "Episode 2 of 3");
    // The switch keeps the focus where the sheet was opened from.
    EXPECT_TRUE(focusedWithin("versionChip")) << qPrintable(focusPath());

    // Back to the rows: the player, then the details.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return find("episodePlayer") == nullptr; }))
        << qPrintable(focusPath()) << " | "
        << (window.activeFocusItem() ? window.activeFocusItem()->metaObject()->className() : "no focus item")
        << " active=" << window.isActive();
    QQuickItem *frTile = nullptr;
    for (int i = 0; i < 2; ++i)
        if (QQuickItem *tile = find(QStringLiteral("versionTile%1").arg(i).toLatin1().constData()))
            if (tile->property("modelData").toMap().value("language") == "FR")
                frTile = tile;
    ASSERT_TRUE(frTile);
    EXPECT_TRUE(frTile->property("selected").toBool()); // the watched version
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return find("detailsScroll") == nullptr; }));
    EXPECT_TRUE(find("rowTrendingSeries")->isVisible());

    // Saved: the stored channel and movie.
    ASSERT_TRUE(pressUntil(Qt::Key_Left, "navigationRail", 10)) << qPrintable(focusPath());
    ASSERT_TRUE(pressUntil(Qt::Key_Up, "railSaved", 8)) << qPrintable(focusPath());
    press(Qt::Key_Return);
    QObject *saved = nullptr;
    ASSERT_TRUE(waitUntil([&] { return find("savedList") && find("savedList")->isVisible(); }));
    saved = find("savedList")->property("model").value<QObject *>();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->property("shownCount").toInt(), 2);

    // Search for the movie, open it, turn "Save" off, and it is gone. Right from the rail enters
    // the page beside it (a row); the search field lies above the rows.
    press(Qt::Key_Right);
    ASSERT_TRUE(focusedWithin("savedRow")) << qPrintable(focusPath());
    ASSERT_TRUE(pressUntil(Qt::Key_Up, "savedSearchField", 4)) << qPrintable(focusPath());
    for (const Qt::Key key : {Qt::Key_D, Qt::Key_U, Qt::Key_N, Qt::Key_E})
        QTest::keyClick(&window, key);
    ASSERT_TRUE(waitUntil([&] { return saved->property("shownCount").toInt() == 1; }));
    ASSERT_TRUE(pressUntil(Qt::Key_Down, "savedRow", 3)) << qPrintable(focusPath());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return find("itemListPlayer") != nullptr; }));
    QQuickItem *itemPlayer = find("itemListPlayer");
    EXPECT_EQ(itemPlayer->property("entry").value<PlaylistEntry>().id, movieId);
    EXPECT_TRUE(itemPlayer->property("isFavourite").toBool());
    QObject *itemOverlay = itemPlayer->property("viewState").value<QObject *>()->property("overlay").value<QObject *>();
    bool onSave = false;
    for (int i = 0; i < 30 && !onSave; ++i) {
        press(itemOverlay->property("controlsShown").toBool() ? Qt::Key_Tab : Qt::Key_Return);
        onSave = focused() && focused()->property("tooltip").toString() == "Save";
    }
    ASSERT_TRUE(onSave) << qPrintable(focusPath());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !itemPlayer->property("isFavourite").toBool(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return find("itemListPlayer") == nullptr; }));
    EXPECT_EQ(saved->property("shownCount").toInt(), 0); // the search still says "dune"
    EXPECT_EQ(find("railSaved")->property("count").toInt(), 1); // the channel stays
}

TEST_F(VodScreens, MovieAndEpisodeSavedFromTheEpisodePlayerShowInSaved)
{
    metadata.setJson("details", "movie/604",
                     R"({"ok":true,"item":)" + item(604, "movie", "Dune") + R"(,"cast":[],"similar":[],"seasons":[]})");
    ASSERT_TRUE(waitUntil([&] { return find("railVod") && find("railVod")->isVisible(); }, 30000));
    click(find("railVod"));
    ASSERT_TRUE(waitUntil([&] { return find("rowTrendingSeries") && find("rowTrendingSeries")->isVisible(); }));

    // "Save" on the episode page of a movie and of an episode, with the pointer.
    const auto saveOnThePlayer = [&](bool savedBefore) {
        ASSERT_TRUE(waitUntil([&] { return find("episodePlayer") != nullptr; }));
        QQuickItem *player = find("episodePlayer");
        QObject *overlay = player->property("viewState").value<QObject *>()->property("overlay").value<QObject *>();
        EXPECT_EQ(player->property("isFavourite").toBool(), savedBefore);
        for (int i = 0; i < 2; ++i) {
            QMetaObject::invokeMethod(overlay, "showControls", Q_ARG(bool, false));
            QQuickItem *save = nullptr;
            for (QQuickItem *child : player->findChildren<QQuickItem *>())
                if (child->property("tooltip").toString() == "Save" && child->isVisible())
                    save = child;
            ASSERT_TRUE(save) << "no Save button";
            click(save);
            const bool wanted = i == 0 ? !savedBefore : savedBefore;
            ASSERT_TRUE(waitUntil([&] { return player->property("isFavourite").toBool() == wanted; })) << i;
            if (wanted)
                break;
        }
        EXPECT_TRUE(player->property("isFavourite").toBool());
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return find("episodePlayer") == nullptr; }));
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return find("detailsScroll") == nullptr; }));
    };

    // Dune is saved already: off and on again.
    click(findIn(find("rowTrendingMovies"), "posterCard0"));
    ASSERT_TRUE(waitUntil([&] { return find("playPrimary") && find("playPrimary")->isVisible(); }));
    click(find("playPrimary"));
    saveOnThePlayer(true);

    // An episode of Night Watch.
    click(findIn(find("rowTrendingSeries"), "posterCard0"));
    ASSERT_TRUE(waitUntil([&] { return find("episode1") && find("episode1")->isVisible(); }));
    click(find("episode1"));
    QString episodeId;
    ASSERT_TRUE(waitUntil([&] { return find("episodePlayer") != nullptr; }));
    episodeId = find("episodePlayer")->property("entry").value<PlaylistEntry>().id;
    saveOnThePlayer(false);

    // Saved: the channel, then the movie and the episode.
    click(find("railSaved"));
    ASSERT_TRUE(waitUntil([&] { return find("savedList") && find("savedList")->isVisible(); }));
    auto *saved = qobject_cast<SavedController *>(find("savedList")->property("model").value<QObject *>());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->liveCount(), 1);
    EXPECT_EQ(saved->otherCount(), 2);
    // Re-saved, the movie comes after the channel again; the episode last.
    EXPECT_TRUE(waitUntil([&] { return rootState->store()->favorites() == QStringList{channelId, movieId, episodeId}; }));
    QTest::qWait(300);
    saveScreenshot(window.grabWindow(), "saved-movie-and-episode.png");
}
