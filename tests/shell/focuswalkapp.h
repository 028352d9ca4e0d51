/*
 * Builds the program's whole QML shell in one window over an in-memory library and canned metadata
 * answers, so that tests can drive it with key events and check where the focus lands. WalkApp's
 * constructor registers the engine factories and fills the metadata service. start() then writes
 * the settings, creates RootAppState with a loader that hands back walkLibrary() and walkGuide(),
 * loads Main.qml and waits until the Live TV tab has shown every part. A FocusLog created before
 * start() collects lines from the first focus on. The free helpers find items by object name,
 * class name or page stack and open pages and popups; each returns the focused item, or nullptr
 * when its wait runs out.
 */
#pragma once

// The whole program's UI (Main.qml, the real root app and home shell) on a library given in
// memory, a loopback metadata service, a stand-in yt-dlp and scripted media engines, driven by
// real key events; with the focus log ("zelvani.focus") captured line by line.

#include "../playback/fakeengine.h"
#include "../playback/fakeytdlp.h"
#include "../playback/screenshots.h"
#include "apptheme.h"
#include "focusnavigator.h"
#include "focusvisibility.h"
#include "focuswatch.h"
#include "homeshellstate.h"
#include "livetvscreenstate.h"
#include "playerviewstate.h"
#include "rootappstate.h"
#include "settingsstore.h"
#include "stubloader.h"
#include "testmetadataservice.h"
#include "trailerplayerpagestate.h"
#include "trailerresolver.h"
#include "waituntil.h"
#include "windowactive.h"

#include <QDir>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <memory>

// The whole program's QML, from each module's static plugin (one test program includes this once).
Q_IMPORT_QML_PLUGIN(Zelvani_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_LivePlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_VodPlugin)

namespace zelvani::walk {

// The focus log's lines, while one FocusLog exists.
class FocusLog
{
public:
    FocusLog()
    {
        // s_lines is static, so each new log starts empty and sees only lines logged after it was
        // built.
        s_lines.clear();
        // setFilterRules replaces every rule set so far; the destructor's empty string clears them
        // again.
        QLoggingCategory::setFilterRules(QStringLiteral("zelvani.focus.debug=true"));
        // The handler that was active is kept, both to pass other messages on and to put it back
        // later.
        s_previous = qInstallMessageHandler(&FocusLog::handle);
    }
    ~FocusLog()
    {
        // The old handler goes back first, so messages logged after this point no longer reach
        // s_lines.
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    static const QStringList &lines() { return s_lines; }
    // An empty QString when nothing has been logged yet.
    static QString last() { return s_lines.isEmpty() ? QString() : s_lines.last(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Focus lines are kept from every level. Debug messages of other categories are dropped,
        // and only higher levels go on to the old handler.
        if (context.category && qstrcmp(context.category, "zelvani.focus") == 0)
            s_lines.append(message);
        else if (s_previous && type != QtDebugMsg)
            s_previous(type, context, message);
    }
    // Static inline members: one list and one saved handler for the whole process.
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

inline PlaylistEntry walkEntry(const QString &id, const QString &title, const QString &group, const QString &region,
                               MediaKind kind, const QString &quality = {})
{
    // Both URLs point at the non-listening port, e.g. id "live0" gives ".../live0.ts" and
    // ".../live0.m3u8"; name and title get the same text.
    PlaylistEntry e;
    e.id = id;
    e.name = e.title = title;
    e.url = QStringLiteral("http://127.0.0.1:9/") + id + QStringLiteral(".ts");
    e.alternateUrl = QStringLiteral("http://127.0.0.1:9/") + id + QStringLiteral(".m3u8");
    e.group = group;
    e.regionCode = region;
    e.kind = kind;
    e.quality = quality;
    return e;
}

// 243 channels: six regions of five categories of eight, and three "Special" ones that a search
// keeps; a movie and a series held in two versions (EN and FR), and a third movie.
inline PlaylistLibrary walkLibrary()
{
    PlaylistLibrary library;
    const char *regions[] = {"UK", "FR", "DE", "IT", "ES", "US"};
    const char *categories[] = {"News", "Sports", "Kids", "Cinema", "Music"};
    const char *qualities[] = {"FHD", "HD", "SD", "4K", ""};
    // n counts every channel made: 6 × 5 × 8 = 240 in the loops (live0 to live239), and the three
    // specials continue from 240.
    int n = 0;
    for (const char *region : regions) {
        for (const char *category : categories) {
            for (int i = 1; i <= 8; ++i, ++n) {
                // For example n = 8 gives id "live8", title "UK: Sports 1", group "UK | Sports";
                // quality cycles through the five strings, so n = 3 is "4K" and n = 4 has none.
                PlaylistEntry e = walkEntry(QStringLiteral("live%1").arg(n),
                                            QStringLiteral("%1: %2 %3").arg(QLatin1String(region), QLatin1String(category)).arg(i),
                                            QStringLiteral("%1 | %2").arg(QLatin1String(region), QLatin1String(category)),
                                            QLatin1String(region), MediaKind::Live, QLatin1String(qualities[n % 5]));
                // Only looped channels get an EPG id, "ch0" to "ch239"; the specials have none.
                e.epgChannelId = QStringLiteral("ch%1").arg(n);
                library.live.append(e);
            }
        }
    }
    // The specials share the group "UK | News" and have titles unlike the numbered ones.
    for (const char *name : {"Special One", "Special Two", "Special Three"})
        library.live.append(walkEntry(QStringLiteral("live%1").arg(n++), QLatin1String(name), QStringLiteral("UK | News"),
                                      QStringLiteral("UK"), MediaKind::Live, QStringLiteral("HD")));
    // EN and FR each get a "Dune" movie and a "Night Watch" series with their own ids (dune_EN,
    // watch_FR...), so the same title exists in two versions.
    for (const char *region : {"EN", "FR"}) {
        library.movies.append(walkEntry(QStringLiteral("dune_") + QLatin1String(region), QStringLiteral("Dune"),
                                        QLatin1String(region) + QStringLiteral(" | Movies"), QLatin1String(region),
                                        MediaKind::Movie, QStringLiteral("FHD")));
        SeriesEntry series;
        series.id = QStringLiteral("watch_") + QLatin1String(region);
        series.title = QStringLiteral("Night Watch");
        series.group = QLatin1String(region) + QStringLiteral(" | Series");
        series.regionCode = QLatin1String(region);
        SeasonMap seasons;
        for (int season = 1; season <= 2; ++season)
            for (int e = 1; e <= 3; ++e)
                seasons.append(season, SeriesEpisode{season, e,
                                                     walkEntry(QStringLiteral("%1_s%2e%3").arg(series.id).arg(season).arg(e),
                                                               QStringLiteral("Night Watch S0%1E0%2").arg(season).arg(e),
                                                               series.group, series.regionCode, MediaKind::Series)});
        seasons.sortEpisodes();
        library.series.append(series.withSeasons(seasons));
    }
    // A single-version movie with no quality.
    library.movies.append(walkEntry(QStringLiteral("heat_EN"), QStringLiteral("Heat"), QStringLiteral("EN | Movies"),
                                    QStringLiteral("EN"), MediaKind::Movie));
    // Called after every entry is in place.
    library.indexEntries();
    return library;
}

// Programmes of one hour around now for the first twenty channels.
inline GuidePtr walkGuide()
{
    auto guide = std::make_shared<EpgGuide>();
    // Starting half an hour ago makes the first programme the one on now; the five programmes
    // cover from thirty minutes ago to four and a half hours ahead.
    const QDateTime hour = QDateTime::currentDateTimeUtc().addSecs(-1800);
    for (int c = 0; c < 20; ++c) {
        QList<EpgProgramme> list;
        for (int h = 0; h < 5; ++h)
            list.append({QStringLiteral("Show %1.%2").arg(c).arg(h), QStringLiteral("Part %1.").arg(h),
                         hour.addSecs(3600 * h), hour.addSecs(3600 * (h + 1))});
        // "ch0" to "ch19" are the first twenty looped channels: UK News 1–8, UK Sports 1–8 and UK
        // Kids 1–4; 20 × 5 = 100 programmes are counted.
        guide->programmesByChannel.insert(QStringLiteral("ch%1").arg(c), list);
        guide->programmeCount += list.size();
    }
    return guide;
}

// The title goes into the JSON unescaped, so it must hold no quote or backslash.
inline QByteArray metadataItemJson(qint64 id, const char *type, const QString &title)
{
    // Posters from a port where nothing listens: the cards and the details show their frames.
    return QStringLiteral(R"({"id":%1,"media_type":"%2","title":"%3","year":"2021","rating":7.5,"overview":"About %3.",)"
                          R"("poster_url":"http://127.0.0.1:9/poster.jpg"})")
        .arg(id).arg(QLatin1String(type), title).toUtf8();
}

inline QByteArray metadataRow(qint64 firstId, const char *type, const QString &first, int count)
{
    // The first item gets the given title and the rest get consecutive ids, e.g. metadataRow(604,
    // "movie", "Dune", 12) yields ids 604–615 with the second titled "Title 605". A count below
    // one still gives the first item.
    QByteArray row = "[" + metadataItemJson(firstId, type, first);
    for (int i = 1; i < count; ++i)
        row += "," + metadataItemJson(firstId + i, type, QStringLiteral("Title %1").arg(firstId + i));
    return row + "]";
}

// Focus and geometry do not depend on the renderer, and Qt Quick's software renderer draws a
// frame under the virtual display in a third of the time. Renderer and style are chosen once, before
// the first window and the first QML of the process.
struct SoftwareRendering {
    SoftwareRendering()
    {
        // A function-local static runs its initializer once per process, so later WalkApps do not
        // choose again.
        static const bool chosen = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            QQuickStyle::setStyle(QStringLiteral("Basic"));
            return true;
        }();
        Q_UNUSED(chosen);
    }
};

class WalkApp
{
    // Members are built in declaration order, so this is declared first to run before the engine
    // and the window exist.
    SoftwareRendering m_renderer;

public:
    // Cache and config are written under this directory, which is removed with the WalkApp.
    QTemporaryDir home;
    TestMetadataService metadata;
    FakeYtDlp ytdlp;
    RootAppState *rootState = nullptr;
    // Declared before the window, so the window is destroyed first and the engine after it.
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem *root = nullptr;
    QStringList favourites;
    // The players' scripted engines, newest last.
    QList<std::weak_ptr<FakeEngine>> engines;

    WalkApp()
    {
        // Process-wide, so cache writes of this and later code land in the temporary home.
        qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
        // The factory captures this; each player engine is stored as a weak_ptr, so tests can
        // reach it without keeping it alive.
        PlayerViewState::setEngineFactory([this] {
            auto engine = std::make_shared<FakeEngine>();
            engines.append(engine);
            return std::shared_ptr<MediaEngine>(engine);
        });
        // Trailer engines are made the same way but not recorded.
        TrailerPlayerPageState::setEngineFactory([] { return std::shared_ptr<MediaEngine>(std::make_shared<FakeEngine>()); });
        TrailerResolver::reset();
        // One HLS format on the non-listening port for the "android" answer.
        ytdlp.answer("android", ytDlpJson({FakeFormat::hls(QStringLiteral("http://127.0.0.1:9/trailer.m3u8"))}));

        // Rows begin at ids 604, 1396, 700 and 1500. The details below are for 604 and 1396, the
        // first posters of the trending rows, which openDetails opens.
        const QString trending = QStringLiteral(R"({"ok":true,"trending_movies":%1,"trending_series":%2,"now_playing":%3,"on_the_air":%4})")
                                     .arg(QString::fromUtf8(metadataRow(604, "movie", QStringLiteral("Dune"), 12)),
                                          QString::fromUtf8(metadataRow(1396, "tv", QStringLiteral("Night Watch"), 12)),
                                          QString::fromUtf8(metadataRow(700, "movie", QStringLiteral("Heat"), 10)),
                                          QString::fromUtf8(metadataRow(1500, "tv", QStringLiteral("Air"), 10)));
        metadata.setJson("discover", trending.toUtf8());
        const QByteArray cast = R"([{"name":"A One","character":"Hero"},{"name":"B Two","character":"Foe"},{"name":"C Three"}])";
        metadata.setJson("details", "movie/604",
                         R"({"ok":true,"item":)" + metadataItemJson(604, "movie", "Dune") + R"(,"runtime":155,"genres":["Drama","Sci-Fi"],"cast":)"
                             + cast + R"(,"seasons":[],"similar":)" + metadataRow(900, "movie", "Like One", 6) + R"(,"trailer_key":"dQw4w9WgXcQ"})");
        metadata.setJson("details", "tv/1396",
                         R"({"ok":true,"item":)" + metadataItemJson(1396, "tv", "Night Watch")
                             + R"(,"number_of_seasons":2,"genres":["Crime"],"seasons":[{"season_number":1,"name":"Season 1"},)"
                               R"({"season_number":2,"name":"Season 2"}],"cast":)"
                             + cast + R"(,"similar":)" + metadataRow(950, "tv", "Like Two", 6) + R"(,"trailer_key":"dQw4w9WgXcQ"})");
        for (int season = 1; season <= 2; ++season) {
            QByteArray episodes = R"({"ok":true,"episodes":[)";
            // The comma goes only before the second and third episodes, e.g.
            // {..."episode_number":1...},{...2...},{...3...}.
            for (int e = 1; e <= 3; ++e)
                episodes += QStringLiteral(R"(%1{"episode_number":%2,"season_number":%3,"name":"Part %2","overview":"Episode %2."})")
                                .arg(e > 1 ? "," : "").arg(e).arg(season).toUtf8();
            metadata.setJson("season", QStringLiteral("1396/%1").arg(season), episodes + "]}");
        }
        QByteArray results = "[";
        // Ids 2000–2017, even ones movies and odd ones series, titled "Found 0" to "Found 17".
        for (int i = 0; i < 18; ++i)
            results += (i ? "," : "") + metadataItemJson(2000 + i, i % 2 ? "tv" : "movie", QStringLiteral("Found %1").arg(i));
        // Reports three pages while only this one answer is set.
        metadata.setJson("search", R"({"ok":true,"page":1,"total_pages":3,"results":)" + results + "]}");
    }
    ~WalkApp()
    {
        // The root goes first, and processEvents lets deferred deletions run while the factories
        // still point at live objects.
        delete root;
        QCoreApplication::processEvents();
        // The player factory captures this, so it is cleared before the WalkApp goes away.
        PlayerViewState::setEngineFactory({});
        TrailerPlayerPageState::setEngineFactory({});
        TrailerResolver::reset();
    }

    // Starts the program at width x height in the dark or light theme and waits for the tabs.
    bool start(int width, int height, bool dark = true)
    {
        const PlaylistLibrary library = walkLibrary();
        // Indexes 3, 50 and 90 are live3 ("UK: News 4"), live50 ("FR: Sports 3": 50 / 40 = region
        // 1, 10 / 8 = category 1, 10 % 8 + 1 = 3) and live90 ("DE: Sports 3").
        favourites = {library.live.at(3).id, library.live.at(50).id, QStringLiteral("dune_EN"), library.live.at(90).id};
        const QString configDir = home.path() + "/config";
        QDir().mkpath(configDir);
        // Given a parent below, once rootState exists.
        auto *store = new SettingsStore(configDir);
        store->setPlaylistSource({QStringLiteral("Loopback"), QStringLiteral("http://127.0.0.1:9/list.m3u"), {}});
        store->setServerUrl(metadata.baseUrl());
        store->setFavorites(favourites);
        store->setThemeMode(dark ? SettingsStore::ThemeMode::Dark : SettingsStore::ThemeMode::Light);
        store->setPinnedCategories({QStringLiteral("UK | Sports")});
        store->saveCustomFilters({{QStringLiteral("cf_1"), QStringLiteral("Weekend Football"), {QStringLiteral("UK | Sports")}, {}},
                                  {QStringLiteral("cf_2"), QStringLiteral("News Mix"), {QStringLiteral("UK | News")}, QStringLiteral("24")}});
        const GuidePtr guide = walkGuide();
        // The loader copies library and guide, so each call returns a new StubLoader with the same
        // data.
        rootState = new RootAppState(store, [library, guide] {
            auto stub = std::make_unique<StubLoader>();
            stub->library = library;
            stub->guide = guide;
            stub->guideUrl = QStringLiteral("http://127.0.0.1:9/xmltv.php");
            return stub;
        }, &window);
        store->setParent(rootState);
        // The static plugins' QML lives under this resource prefix.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Set before the component is created, so the first frame already has the chosen theme.
        AppTheme::forEngine(&engine)->setDarkImmediately(dark);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvani/Shell/Main.qml")));
        root = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("rootState"), QVariant::fromValue(rootState)}}));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        // The log from the first focus on (the app's own root installs the same watch).
        FocusWatch::attach(&window);
        // Parenting to the content item is what puts the root on screen; its size is set
        // separately by resize().
        root->setParentItem(window.contentItem());
        resize(width, height);
        window.show();
        window.requestActivate();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        // Every part of the Live TV tab shown: the first channels come a part at a time.
        if (!waitUntil([this] {
                // Checks the shell, then the Live TV state, then the screen item's everyPartShown
                // property, within 20 seconds.
                return shell() && !shell()->loading() && live() && live()->filteredCount() > 0
                    && item(QStringLiteral("liveTvScreen"))->property("everyPartShown").toBool();
            }, 20000))
            return false;
        settle(250); // the rail's width animation
        return true;
    }

    void resize(int width, int height)
    {
        window.resize(width, height);
        // The root is not anchored to the window, so both sizes are set, then layout gets 120 ms.
        root->setSize(QSizeF(width, height));
        settle(120);
    }

    // First HomeShellState among the root's QObject descendants.
    HomeShellState *shell() const { return root ? root->findChild<HomeShellState *>() : nullptr; }
    QQuickItem *item(const QString &name) const { return find(window.contentItem(), name); }
    static QQuickItem *find(QQuickItem *from, const QString &name)
    {
        // Depth-first over visual children, returning the first match in that order, hidden items
        // included.
        if (!from)
            return nullptr;
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }
    LiveTvScreenState *live() const
    {
        QQuickItem *screen = item(QStringLiteral("liveTvScreen"));
        return screen ? screen->property("live").value<LiveTvScreenState *>() : nullptr;
    }
    QQuickItem *focused() const
    {
        QQuickItem *f = window.activeFocusItem();
        // Focus resting on the content item counts as no focused control.
        return f == window.contentItem() ? nullptr : f;
    }
    void ensureActive() { ensureWindowActive(window); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Activation is checked before every key, since the window may have lost it.
        ensureActive();
        QTest::keyClick(&window, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
        // The focus watch acts after the change that set it off (a queued call).
        QCoreApplication::processEvents();
    }
    void type(const QString &text)
    {
        ensureActive();
        // toLatin1() turns characters outside Latin-1 into 0, so text must be Latin-1.
        for (const QChar c : text)
            QTest::keyClick(&window, c.toLatin1());
        QCoreApplication::processEvents();
    }
    // The condition never holds, so this waits for the full ms.
    static void settle(int ms) { waitUntil([] { return false; }, ms); }
    // Focuses a control the way a key would leave it: scrolled into view first.
    bool focusControl(QQuickItem *control)
    {
        // Fails on null, on an item that cannot be brought into view, and on a disabled one.
        if (!control || !revealItem(control) || !control->isEnabled())
            return false;
        control->forceActiveFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        // False when the item did not keep the focus.
        return control->hasActiveFocus();
    }
    // The control named `name` that the user can see (or that scrolling brings into view): a list
    // may keep pooled rows with the same name out of sight.
    QQuickItem *control(const QString &name) const
    {
        // Three passes: an item that is already a focus candidate, then one that revealing can
        // show (revealing may scroll as it tries), then any match, or nullptr when none exists.
        QList<QQuickItem *> found;
        collectNamed(window.contentItem(), name, found);
        for (QQuickItem *item : found)
            if (isFocusCandidate(item))
                return item;
        for (QQuickItem *item : found)
            if (revealItem(item))
                return item;
        return found.isEmpty() ? nullptr : found.first();
    }
    static void collectNamed(QQuickItem *from, const QString &name, QList<QQuickItem *> &out)
    {
        // from must not be null.
        if (from->objectName() == name)
            out << from;
        for (QQuickItem *child : from->childItems())
            collectNamed(child, name, out);
    }
    bool press(const QString &name, int key = Qt::Key_Return)
    {
        // Fails without a key when the control is missing, hidden or disabled.
        if (!focusControl(control(name)))
            return false;
        this->key(key);
        return true;
    }
};

using Items = QList<QQuickItem *>;

inline QQuickItem *findByType(QQuickItem *from, const char *type)
{
    // A prefix match, since classes of QML-defined types carry a suffix such as "_QMLTYPE_"; any
    // class starting with the same text also matches. from must not be null.
    if (QByteArray(from->metaObject()->className()).startsWith(type))
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = findByType(child, type))
            return found;
    return nullptr;
}

inline QQuickItem *topPage(WalkApp &app)
{
    QQuickItem *stack = findByType(app.root, "PageStack");
    // Uses the first PageStack in depth-first order; nullptr when there is none.
    return stack ? stack->property("topPage").value<QQuickItem *>() : nullptr;
}

inline QObject *object(WalkApp &app, const char *name)
{
    // A popup is a QObject outside the visual tree, so QObject children are searched by object
    // name.
    return app.root->findChild<QObject *>(QString::fromLatin1(name));
}

// The item that holds a popup's content (what the focus stays in while it is open).
inline QQuickItem *popupItem(QObject *popup)
{
    // The content item's parent is the popup's own item; nullptr when the popup or its content is
    // missing.
    QQuickItem *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
    return content ? content->parentItem() : nullptr;
}

inline bool popupOpen(QObject *popup)
{
    return popup && popup->property("opened").toBool();
}

// The rail (or the compact header and the bottom tabs) and the page shown.
inline Items homeGroup(WalkApp &app)
{
    Items group;
    // Only the visible ones, in this list's order.
    for (const char *name : {"navigationRail", "compactHeader", "bottomTabs", "livePage", "vodPage", "savedPage"})
        if (QQuickItem *item = app.item(QString::fromLatin1(name)); item && item->isVisible())
            group << item;
    return group;
}

inline QQuickItem *liveScreen(WalkApp &app)
{
    return app.item(QStringLiteral("liveTvScreen"));
}

inline void invoke(QObject *target, const char *method)
{
    QVariant ignored;
    // QML functions return a QVariant, so a return argument is given; a call that fails goes
    // unreported.
    QMetaObject::invokeMethod(target, method, Q_RETURN_ARG(QVariant, ignored));
}

inline bool showVodRows(WalkApp &app)
{
    // Page 1 is taken to hold the VOD rows awaited below.
    app.shell()->showPage(1);
    return waitUntil([&] {
        QQuickItem *row = app.item(QStringLiteral("rowTrendingSeries"));
        return row && row->isVisible() && WalkApp::find(row, QStringLiteral("posterCard0"));
    }, 15000);
}

// Opens the details page of the first poster of a row.
inline QQuickItem *openDetails(WalkApp &app, const char *row, bool series)
{
    if (!showVodRows(app))
        return nullptr;
    // The first poster, which holds the id given detail answers in the constructor.
    QQuickItem *poster = WalkApp::find(app.item(QString::fromLatin1(row)), QStringLiteral("posterCard0"));
    if (!app.focusControl(poster))
        return nullptr;
    app.key(Qt::Key_Return);
    const bool ready = waitUntil([&] {
        QQuickItem *page = topPage(app);
        QQuickItem *play = page ? WalkApp::find(page, QStringLiteral("playPrimary")) : nullptr;
        // For a series it also waits for versionTile1 and episode2, the second version and the
        // third episode of the library's series.
        return play && play->isVisible() && (!series || WalkApp::find(page, QStringLiteral("versionTile1")))
               && (!series || WalkApp::find(page, QStringLiteral("episode2")));
    }, 15000);
    app.settle(200);
    // The focused item after 200 ms of settling, or nullptr when the page did not appear in 15
    // seconds.
    return ready ? app.focused() : nullptr;
}

// Plays the first episode of the series with two versions: the episode page over its details.
inline QQuickItem *openEpisodePage(WalkApp &app)
{
    // episode0 is the first episode of the details' season.
    if (!openDetails(app, "rowTrendingSeries", true) || !app.press(QStringLiteral("episode0")))
        return nullptr;
    return waitUntil([&] { return app.item(QStringLiteral("episodePlayer")) && app.focused(); }) ? app.focused() : nullptr;
}

inline QQuickItem *openPopup(WalkApp &app, QObject *owner, const char *method, const char *name)
{
    // Calls the owner's method by name, then waits for the popup with object name name to report
    // opened.
    invoke(owner, method);
    if (!waitUntil([&] { return popupOpen(object(app, name)); }))
        return nullptr;
    app.settle(100);
    return app.focused();
}

inline QQuickItem *openChannelPage(WalkApp &app)
{
    // The first channel row.
    if (!app.press(QStringLiteral("channelRow_0")))
        return nullptr;
    if (!waitUntil([&] { return app.item(QStringLiteral("liveChannelView")) && app.focused(); }))
        return nullptr;
    app.settle(150);
    return app.focused();
}

inline QQuickItem *previewPlayPause(WalkApp &app)
{
    QQuickItem *preview = app.item(QStringLiteral("previewPlayer"));
    // nullptr when no preview player is shown.
    return preview ? WalkApp::find(preview, QStringLiteral("playPause")) : nullptr;
}

} // namespace zelvani::walk
