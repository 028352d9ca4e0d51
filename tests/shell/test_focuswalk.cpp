// test-labels: gui net
// Every screen walked by keys alone, as a remote or a game pad drives it. For each screen of the
// table: from its first control, every control of the screen is reached by the arrows (each
// control tried in every direction), then a fixed pseudo-random run of arrows, Tab and
// Shift+Tab with the screen's list-shrinking events in between. After every key the window has
// a focused item, the focus log names it and says the user can see it, and it lies in the
// screen's group.
#include "focuswalkapp.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <random>

using namespace zelvani;
using namespace zelvani::walk;

namespace {

// Runs one test per screen of a table, driving the window by keys and checking the focus after
// each one. Each Screen opens itself and returns its first focused control. It also names the
// group the focus must stay in, the roots whose controls must all be reached, and events tied to
// steps of the key run. The fixture gathers the controls it must reach and keys each with
// controlKey, so a recycled list delegate keeps one key. explore() then searches breadth-first
// from the first control over the four arrows. A 300-key run from a seeded generator follows, with
// each event run before the key whose step equals its atKey. check() holds the focus log against
// the focus changes seen on the window. arrive() and see() record what was reached, and TearDown
// prints it.
struct Event {
    // The step of the key run before whose key the event runs: the loop counts 0 to 299, so any
    // other value never fires.
    int atKey;
    const char *what;
    std::function<void(WalkApp &)> run;
};

// One parameter of the test: the window size the open function starts with, and the functions and
// events that make up the screen.
struct Screen {
    // Printed by PrintTo and used as the test's name by the name generator, so each entry must be
    // unique and made only of characters a gtest name accepts.
    const char *name;
    int width;
    int height;
    // Opens the screen and gives its first control (it then has the focus).
    std::function<QQuickItem *(WalkApp &)> open;
    // What the focus must stay in.
    std::function<Items(WalkApp &)> group;
    // Whose controls must all be reached; the group when absent.
    std::function<Items(WalkApp &)> coverage;
    // Events sharing one step run in table order; after each the app is settled, the focus
    // checked, and explore() rerun while controls are still unreached.
    QList<Event> events;
};

// Focuses `name`, then runs `change`: a list that shrinks under the focused control.
Event underFocus(int atKey, const char *what, const char *name, std::function<void(WalkApp &)> change)
{
    // The name is turned into a QString once and captured by value with the change. The control is
    // focused first, so the change removes or moves the very item that holds the focus.
    return {atKey, what, [name = QString::fromLatin1(name), change](WalkApp &app) {
                app.focusControl(app.control(name));
                change(app);
            }};
}

// The same three events for every Live TV size, fired at steps 50, 100 and 150 of the key run.
QList<Event> liveEvents()
{
    return {
        underFocus(50, "a search cuts 243 rows to 3", "channelRow_5", [](WalkApp &app) { app.live()->commitSearch("Special"); }),
        underFocus(100, "Reset hides itself", "resetButton", [](WalkApp &app) { invoke(liveScreen(app), "reset"); }),
        underFocus(150, "the group filter cuts the categories", "category_IT | Music",
                   [](WalkApp &app) { app.live()->setGroupFilterText(QStringLiteral("uk")); }),
    };
}

Screen liveAt(const char *name, int width, int height)
{
    // After start the first control is whatever already holds the focus; a failed start gives
    // nullptr, which the test's first assertion turns into a failure. The empty coverage makes the
    // group serve as coverage too.
    return {name, width, height, [width, height](WalkApp &app) { return app.start(width, height) ? app.focused() : nullptr; },
            homeGroup, {}, liveEvents()};
}

// Found by gtest through argument-dependent lookup, because it shares the anonymous namespace with
// Screen; failure messages then print the screen's name rather than its bytes.
void PrintTo(const Screen &screen, std::ostream *out)
{
    *out << screen.name;
}

const QList<Screen> &screens()
{
    // A function-local static, so the table is built once, on the first call from
    // INSTANTIATE_TEST_SUITE_P, and later calls return the same list.
    static const QList<Screen> table = {
        liveAt("LiveTv1366x820", 1366, 820),
        liveAt("LiveTv1200x800", 1200, 800),
        liveAt("LiveTv800x500", 800, 500),
        liveAt("LiveTv700x800", 700, 800),
        liveAt("LiveTv700x450", 700, 450),
        {"LiveTvWindowShrinks", 1366, 820, [](WalkApp &app) { return app.start(1366, 820) ? app.focused() : nullptr; }, homeGroup, {},
         {underFocus(30, "the category column goes", "category_UK | News", [](WalkApp &app) { app.resize(1000, 820); }),
          {60, "the preview goes", [](WalkApp &app) {
               // The Play/Pause of the preview is focused before narrowing to 740, so the resize
               // takes away the control that holds the focus.
               app.focusControl(previewPlayPause(app));
               app.resize(740, 820);
           }},
          {90, "back to the widest layout", [](WalkApp &app) { app.resize(1366, 820); }}}},
        {"MoviesSeriesRows", 1366, 820, [](WalkApp &app) {
             // Each early exit casts nullptr to QQuickItem *, because the lambda's return type is
             // deduced from its returns and every return must agree with app.focused().
             if (!app.start(1366, 820) || !showVodRows(app))
                 return static_cast<QQuickItem *>(nullptr);
             app.focusControl(app.item(QStringLiteral("chipAll")));
             return app.focused();
         }, homeGroup, {},
         {{60, "the kind filter drops the series rows", [](WalkApp &app) {
               // A poster of the series row gets the focus before the Movies chip is pressed, so
               // the filter removes the row under the focus.
               app.focusControl(WalkApp::find(app.item(QStringLiteral("rowTrendingSeries")), QStringLiteral("posterCard1")));
               app.press(QStringLiteral("chipMovies"));
           }},
          {120, "and brings them back", [](WalkApp &app) { app.press(QStringLiteral("chipAll")); }}}},
        {"MoviesSeriesSearch", 1366, 820, [](WalkApp &app) {
             if (!app.start(1366, 820) || !showVodRows(app) || !app.focusControl(app.item(QStringLiteral("vodSearchField"))))
                 return static_cast<QQuickItem *>(nullptr);
             app.type(QStringLiteral("found"));
             // The open only goes on once the results grid is visible and reports 18 rows; a
             // timeout makes the screen fail to open.
             if (!waitUntil([&] { QQuickItem *grid = app.item(QStringLiteral("resultsGrid")); return grid && grid->isVisible() && grid->property("count").toInt() == 18; }))
                 return static_cast<QQuickItem *>(nullptr);
             app.settle(150);
             // The first control is wherever Down from the search field puts the focus, whatever
             // that is.
             app.key(Qt::Key_Down);
             return app.focused();
         }, homeGroup, {}, {}},
        {"MovieDetails", 1366, 820, [](WalkApp &app) { return app.start(1366, 820) ? openDetails(app, "rowTrendingMovies", false) : nullptr; },
         [](WalkApp &app) { return Items{topPage(app)}; }, {}, {}},
        {"SeriesDetailsTwoVersions", 1366, 820, [](WalkApp &app) { return app.start(1366, 820) ? openDetails(app, "rowTrendingSeries", true) : nullptr; },
         [](WalkApp &app) { return Items{topPage(app)}; }, {},
         {{40, "another version rebuilds the tiles", [](WalkApp &app) {
               app.focusControl(WalkApp::find(topPage(app), QStringLiteral("versionTile1")));
               app.key(Qt::Key_Return);
               app.settle(150);
           }},
          {80, "another season rebuilds the chips and episodes", [](WalkApp &app) {
               app.focusControl(WalkApp::find(topPage(app), QStringLiteral("season2")));
               app.key(Qt::Key_Return);
               app.settle(300);
           }}}},
        {"Saved", 1366, 820, [](WalkApp &app) {
             if (!app.start(1366, 820))
                 return static_cast<QQuickItem *>(nullptr);
             // Opens the page that savedRow1 belongs to; the wait below fails the open if that row
             // never appears.
             app.shell()->showPage(2);
             if (!waitUntil([&] { return app.item(QStringLiteral("savedRow1")); }))
                 return static_cast<QQuickItem *>(nullptr);
             app.focusControl(app.item(QStringLiteral("savedSearchField")));
             return app.focused();
         }, homeGroup, {},
         {{60, "a removed favourite takes its row", [](WalkApp &app) {
               app.focusControl(app.item(QStringLiteral("savedRow2")));
               // The favourite at index 1 is toggled while savedRow2 has the focus.
               app.shell()->toggleFavouriteId(app.favourites.at(1));
           }}}},
        {"SettingsDialog", 1366, 820, [](WalkApp &app) {
             if (!app.start(1366, 820) || !app.press(QStringLiteral("railSettings")))
                 return static_cast<QQuickItem *>(nullptr);
             // The dialog's open state is polled, and the item that holds the focus once it opens
             // is the first control.
             return waitUntil([&] { return popupOpen(object(app, "settingsDialog")); }) ? app.focused() : nullptr;
         }, [](WalkApp &app) { return Items{popupItem(object(app, "settingsDialog"))}; }, {}, {}},
        {"CountryPicker", 1366, 820, [](WalkApp &app) { return app.start(1366, 820) ? openPopup(app, liveScreen(app), "showCountryPicker", "countryPicker") : nullptr; },
         [](WalkApp &app) { return Items{popupItem(object(app, "countryPicker"))}; }, {},
         {underFocus(60, "the search cuts the rows", "country_FR", [](WalkApp &app) { object(app, "countryPicker")->setProperty("search", "u"); })}},
        {"QualityPicker", 1366, 820, [](WalkApp &app) { return app.start(1366, 820) ? openPopup(app, liveScreen(app), "showQualityPicker", "qualityPicker") : nullptr; },
         [](WalkApp &app) { return Items{popupItem(object(app, "qualityPicker"))}; }, {}, {}},
        {"CategoryPicker", 1000, 800, [](WalkApp &app) { return app.start(1000, 800) ? openPopup(app, liveScreen(app), "showCategoryPicker", "categoryPicker") : nullptr; },
         [](WalkApp &app) { return Items{popupItem(object(app, "categoryPicker"))}; }, {},
         {{60, "a deleted custom filter takes its chip", [](WalkApp &app) {
               // The delete button is looked up inside the named custom chip, so the Return press
               // removes the chip that holds the focus.
               QQuickItem *chip = app.item(QStringLiteral("customChip_Weekend Football"));
               app.focusControl(WalkApp::find(chip, QStringLiteral("customChipDelete")));
               app.key(Qt::Key_Return);
           }}}},
        {"CustomFilterDialog", 1366, 820, [](WalkApp &app) { return app.start(1366, 820) ? openPopup(app, liveScreen(app), "showCustomFilterDialog", "customFilterDialog") : nullptr; },
         [](WalkApp &app) { return Items{popupItem(object(app, "customFilterDialog"))}; }, {}, {}},
        {"GuideSheet", 1366, 820, [](WalkApp &app) {
             // The guide of a channel that has programmes: its rows take the keys.
             if (!app.start(1366, 820) || !app.press(QStringLiteral("channelRow_0"))
                 || !waitUntil([&] { return app.live()->selectedChannel().isValid(); }))
                 return static_cast<QQuickItem *>(nullptr);
             // A channel is pressed and selected first, so the sheet opens on that channel's
             // guide.
             return openPopup(app, liveScreen(app), "showGuideSheet", "guideSheet");
         },
         [](WalkApp &app) { return Items{popupItem(object(app, "guideSheet"))}; }, {}, {}},
        {"LiveChannelPage", 700, 800, [](WalkApp &app) { return app.start(700, 800) ? openChannelPage(app) : nullptr; },
         [](WalkApp &app) { return Items{topPage(app)}; }, {}, {}},
        {"QuickSwitch", 700, 800, [](WalkApp &app) {
             // Both the channel page and the sheet must open; the sheet is opened from the channel
             // view rather than from the live screen.
             return app.start(700, 800) && openChannelPage(app) ? openPopup(app, app.item(QStringLiteral("liveChannelView")), "showQuickSwitch", "quickSwitchSheet") : nullptr;
         }, [](WalkApp &app) { return Items{popupItem(object(app, "quickSwitchSheet"))}; }, {},
         {{60, "the search cuts the channels to 3", [](WalkApp &app) {
               QObject *sheet = object(app, "quickSwitchSheet");
               QQuickItem *rows = WalkApp::find(popupItem(sheet), QStringLiteral("quickSwitchRows"));
               QQuickItem *row = nullptr;
               // itemAtIndex is called through the meta-object on the sheet's list. row stays
               // nullptr when no delegate exists at index 5.
               QMetaObject::invokeMethod(rows, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 5));
               app.focusControl(row);
               // The query is set on the object held in the sheet's channels property, so the list
               // shrinks under the focused row.
               sheet->property("channels").value<QObject *>()->setProperty("query", "Special");

           }}}},
        {"PreviewOverlay", 1366, 820, [](WalkApp &app) {
             // Only the preview player is coverage here, while homeGroup remains what the focus
             // must stay in.
             if (!app.start(1366, 820) || !app.focusControl(previewPlayPause(app)))
                 return static_cast<QQuickItem *>(nullptr);
             return app.focused();
         }, homeGroup, [](WalkApp &app) { return Items{app.item(QStringLiteral("previewPlayer"))}; }, {}},
        {"FullWindowOverlay", 1366, 820, [](WalkApp &app) {
             if (!app.start(1366, 820) || !app.focusControl(previewPlayPause(app)))
                 return static_cast<QQuickItem *>(nullptr);
             app.key(Qt::Key_F);
             // The F key is sent to the focused Play/Pause. The open waits until the full-window
             // layer exists and something holds the focus.
             return waitUntil([&] { return app.item(QStringLiteral("fullscreenLayer")) && app.focused(); }) ? app.focused() : nullptr;
         }, [](WalkApp &app) { return Items{app.item(QStringLiteral("fullscreenLayer"))}; }, {}, {}},
        {"EpisodePage", 1366, 820, [](WalkApp &app) { return app.start(1366, 820) ? openEpisodePage(app) : nullptr; },
         [](WalkApp &app) { return Items{topPage(app)}; }, {},
         {{60, "the window narrows: the details under the page lay out anew", [](WalkApp &app) { app.resize(700, 800); }},
          {120, "and widens again", [](WalkApp &app) { app.resize(1366, 820); }}}},
        {"ItemListPage", 1366, 820, [](WalkApp &app) {
             if (!app.start(1366, 820))
                 return static_cast<QQuickItem *>(nullptr);
             app.shell()->showPage(2);
             if (!waitUntil([&] { return app.item(QStringLiteral("savedRow1")); }) || !app.press(QStringLiteral("savedRow1")))
                 return static_cast<QQuickItem *>(nullptr);
             // The wait also needs itemListPlayer to exist before the focused item is taken as the
             // first control.
             return waitUntil([&] { return app.item(QStringLiteral("itemListPlayer")) && app.focused(); }) ? app.focused() : nullptr;
         }, [](WalkApp &app) { return Items{topPage(app)}; }, {}, {}},
        {"TrailerPage", 1366, 820, [](WalkApp &app) {
             if (!app.start(1366, 820) || !openDetails(app, "rowTrendingMovies", false)
                 || !app.press(QStringLiteral("watchTrailer")))
                 return static_cast<QQuickItem *>(nullptr);
             // The page state is read through the pageState property; a missing page or state
             // counts as not ready yet.
             const bool ready = waitUntil([&] {
                 QQuickItem *page = app.item(QStringLiteral("trailerPlayerPage"));
                 auto *state = page ? page->property("pageState").value<TrailerPlayerPageState *>() : nullptr;
                 return state && !state->loading();
             });
             // The settle runs even after a timed-out wait; only the stored result decides whether
             // the open failed.
             app.settle(150);
             return ready ? app.focused() : nullptr;
         }, [](WalkApp &app) { return Items{topPage(app)}; }, {}, {}},
        {"UpdateDialog", 1366, 820, [](WalkApp &app) {
             // The route is set before start, so the version reply is in place for the update
             // dialog the screen waits on.
             app.metadata.server().route("/api/player/version.php",
                                         TestHttpResponse::json(R"({"ok":true,"version":"9.0.0","build":99,"notes":"Faster.",)"
                                                                R"("downloads":{"linux":{"filename":"zp.zip","url":"http://127.0.0.1:9/zp.zip","size":2048,"sha256":"AB"}}})"));
             if (!app.start(1366, 820))
                 return static_cast<QQuickItem *>(nullptr);
             // This wait gets a 15000 timeout instead of the default.
             return waitUntil([&] { return popupOpen(object(app, "updateDialog")); }, 15000) ? app.focused() : nullptr;
         }, [](WalkApp &app) { return Items{popupItem(object(app, "updateDialog"))}; }, {}, {}},
    };
    return table;
}

QString nameOf(const QQuickItem *item)
{
    // describe() gives one line for an item; section(' ', 1, 1) keeps its second space-separated
    // field, so "a B c" gives "B".
    const QString line = FocusWatch::describe(item, item->window());
    return line.section(QLatin1Char(' '), 1, 1);
}

// A control by what it is for, so that a list row keeps its key when the list scrolls and its
// delegates are used for other rows: its object name, else its type and texts after the name of
// the nearest named item around it; a poster after the name of its row.
QString controlKey(const QQuickItem *item)
{
    // A named control's key is its object name, prefixed only by an enclosing poster row.
    QString key = item->objectName();
    const bool named = !key.isEmpty();
    if (!named) {
        key = nameOf(item);
        const qsizetype bare = key.size();
        // Every non-empty text property is appended in this order: an unnamed Button with text
        // "OK" and a tooltip "Close" gets "<name>|OK|Close".
        for (const char *text : {"label", "text", "tooltip", "title", "icon", "placeholderText"})
            if (const QVariant v = item->property(text); v.isValid() && !v.toString().isEmpty())
                key += u'|' + v.toString();
        // An icon of the icon font by its code point (the two arrows of a poster row).
        if (const QString glyph = item->property("glyph").toString(); !glyph.isEmpty())
            key += QStringLiteral("|U+%1").arg(glyph.at(0).unicode(), 4, 16, QLatin1Char('0')).toUpper();
        // A row without texts of its own (a programme of the guide): its place in the list.
        if (key.size() == bare)
            if (const ListPlace place = listPlaceOf(item); place.view)
                key += u'#' + QString::number(place.index);
    }
    // Stops at the first ancestor that fits. An unnamed control takes the nearest named ancestor,
    // and a named one takes the nearest poster row. posterCard1 in rowTrendingSeries thus becomes
    // "rowTrendingSeries/posterCard1".
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        const QString name = p->objectName();
        // Any ancestor named "row…" counts as a poster row, except rowsView, which would otherwise
        // prefix everything inside it.
        const bool posterRow = name.startsWith(QLatin1String("row")) && name != QLatin1String("rowsView");
        if ((!named && !name.isEmpty()) || posterRow)
            return name + u'/' + key;
    }
    // No ancestor matched, so the bare key is returned.
    return key;
}

// The controls of `root` the user can see, and those that scrolling a page (a Flickable that is
// no list) brings into view: a list counts by the rows it shows. Every page is put back.
Items controlsOf(QQuickItem *root)
{
    // Starts from the controls visible now; later scrolling only appends ones not yet in the list.
    Items out = focusCandidates(root);
    QList<QQuickItem *> pages;
    // Invisible subtrees are skipped entirely. Item views are left out because a list counts by
    // the rows it shows, but their children are still searched for nested pages.
    const std::function<void(QQuickItem *)> findPages = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickFlickable") && !item->inherits("QQuickItemView"))
            pages << item;
        for (QQuickItem *child : item->childItems())
            findPages(child);
    };
    findPages(root);
    for (QQuickItem *page : std::as_const(pages)) {
        for (const bool vertical : {true, false}) {
            // Each page is scrolled along both axes; range names the position property and its low
            // and high limits.
            const ScrollRange range = scrollRange(page, vertical);
            const qreal start = page->property(range.position).toReal();
            // A step is 60% of the page's extent, at least 40. With height 500, low 0 and high 700
            // the step is 300, and the positions visited are 0, 300, 600, then 900 clamped to 700.
            const qreal step = std::max<qreal>(40, 0.6 * (vertical ? page->height() : page->width()));
            for (qreal at = range.low; at < range.high + step; at += step) {
                page->setProperty(range.position, std::min(at, range.high));
                // Events are processed after each move, so positions and visibility update before
                // the candidates are collected again.
                QCoreApplication::processEvents();
                for (QQuickItem *control : focusCandidates(root))
                    if (!out.contains(control))
                        out << control;
            }
            // The start position is put back on each axis, so the walk begins with the page as the
            // user left it.
            page->setProperty(range.position, start);
            QCoreApplication::processEvents();
        }
    }
    return out;
}

// Depth-first, in child order. It also descends below a match, so every item with the key that
// takes Tab focus is collected, not just the first.
void collectByKey(QQuickItem *from, const QString &key, Items &out)
{
    for (QQuickItem *child : from->childItems()) {
        if (child->activeFocusOnTab() && controlKey(child) == key)
            out << child;
        collectByKey(child, key, out);
    }
}

// The order explore() tries from each control.
const Qt::Key arrows[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};

// Names keys for the problem and progress texts; any key other than these six prints "?".
const char *keyName(int key)
{
    switch (key) {
    case Qt::Key_Left: return "Left";
    case Qt::Key_Right: return "Right";
    case Qt::Key_Up: return "Up";
    case Qt::Key_Down: return "Down";
    case Qt::Key_Tab: return "Tab";
    case Qt::Key_Backtab: return "Shift+Tab";
    }
    return "?";
}

class FocusWalk : public testing::TestWithParam<Screen>
{
protected:
    // Disconnects first, so the focus changes made while tearing down are not recorded. It then
    // prints the reached controls in the order they were collected, counted against all controls.
    void TearDown() override
    {
        QObject::disconnect(watchChanges);
        QStringList got;
        for (const QString &key : std::as_const(controlKeys))
            if (reached.contains(key))
                got << key;
        std::cout << "[walk] " << GetParam().name << ": reached " << got.size() << " of " << controls.size()
                  << " controls; not reached: " << qPrintable(unreached().join(", ")) << "\n[walk]   reached: "
                  << qPrintable(got.join(", ")) << std::endl;
    }

    // An item is in the group when it is a group root or lies under one; null roots never match.
    bool inGroup(QQuickItem *item) const
    {
        for (QQuickItem *root : group)
            if (root && (root == item || root->isAncestorOf(item)))
                return true;
        return false;
    }

    // Gives up once more than 20 problems are stored, which also ends explore() and the key run.
    // One check may add several problems.
    void check(const QString &after)
    {
        if (problems.size() > 20)
            return;
        const qsizetype before = problems.size();
        // With no focused item there is nothing more to test, so the log's last line is reported
        // and the rest is skipped.
        QQuickItem *f = app.focused();
        if (!f) {
            problems << after + QStringLiteral(": no focused item (log: ") + FocusLog::last() + u')';
            return;
        }
        const QString line = FocusWatch::describe(f, &app.window);
        if (!isShownToUser(f))
            problems << after + QStringLiteral(": the user cannot see ") + line;
        // One line per change of the focused item, the last for the item that has the focus.
        if (FocusLog::lines().size() != changes.size() || changes.isEmpty() || changes.last() != f)
            problems << after + QStringLiteral(": %1 log lines for %2 focus changes, the last line ").arg(FocusLog::lines().size()).arg(changes.size())
                            + FocusLog::last() + QStringLiteral(", the focus ") + line;
        if (!inGroup(f))
            problems << after + QStringLiteral(": outside the screen: ") + line;
        // The log lines since the last mark are attached once to the last problem of this check.
        if (problems.size() > before)
            problems.last() += QStringLiteral("\n    log since: ") + FocusLog::lines().mid(logMark).join(QStringLiteral("; "));
    }
    // The focus log's length before the key that check() looks at.
    void mark()
    {
        // Both marks are taken before a key or event, so check() and arrive() look only at what
        // that step did.
        logMark = FocusLog::lines().size();
        changesMark = changes.size();
    }

    void arrive(const QString &after)
    {
        check(after);
        // A focused key is counted only when it is one of the collected controls; see() runs for
        // any focused item, so control() can find it again.
        if (QQuickItem *f = app.focused()) {
            see(f);
            if (controlKeys.contains(controlKey(f)))
                reached.insert(controlKey(f));
            // A stop that hands the focus on to a control of its own (the preview, to its
            // Play/Pause) was reached as well, when the arrow landed on it on the way.
            const QList<QQuickItem *> passed = changes.mid(changesMark);
            for (const QPointer<QQuickItem> &stop : std::as_const(controls))
                if (stop && stop != f && passed.contains(stop.data()) && stop->isAncestorOf(f))
                    reached.insert(controlKey(stop));
        }
    }

    // Every control that the arrows reach from `start`, tried in every direction (a control is
    // focused again, scrolled into view, before each arrow).
    void explore(QQuickItem *start)
    {
        // Does nothing when the screen failed to give a first control, which the earlier assertion
        // already prevents.
        if (!start)
            return;
        startItem = start;
        // The queue holds keys, not items: a list may rebuild its rows, so the control behind a
        // key is looked up again each time.
        QStringList queue{controlKey(start)};
        for (qsizetype next = 0; next < queue.size() && problems.size() <= 20; ++next) {
            for (const Qt::Key arrow : arrows) {
                // Looked up and focused again before each arrow, because the previous arrow moved
                // the focus. When that fails, the remaining directions of this key are skipped.
                QQuickItem *from = control(queue.at(next));
                if (!from || !app.focusControl(from))
                    break;
                const QString fromName = FocusWatch::describe(from, &app.window);
                mark();
                app.key(arrow);
                arrive(QStringLiteral("%1 from %2").arg(QLatin1String(keyName(arrow)), fromName));
                QQuickItem *to = app.focused();
                // Only controls that take Tab focus and lie in the coverage roots are queued, and
                // each key once, so the search ends.
                if (to && to->activeFocusOnTab() && inCoverage(to) && !queue.contains(controlKey(to)))
                    queue << controlKey(to);
            }
        }
    }

    // The same test as inGroup(), against the coverage roots.
    bool inCoverage(QQuickItem *item) const
    {
        for (QQuickItem *root : coverageRoots)
            if (root && (root == item || root->isAncestorOf(item)))
                return true;
        return false;
    }

    // The control with `key` now (a list may have built it anew), in view.
    QQuickItem *control(const QString &key)
    {
        // The lookup tries, in order: the start item, the last seen item while its key still
        // matches, a search of the coverage roots, then the list place recorded for the key.
        if (startItem && controlKey(startItem) == key)
            return startItem;
        // A seen item is used only if it is still a focus candidate or revealItem() succeeds on
        // it.
        if (QQuickItem *seen = lastSeen.value(key); seen && controlKey(seen) == key && (isFocusCandidate(seen) || revealItem(seen)))
            return seen;
        Items found;
        for (QQuickItem *root : coverageRoots)
            if (root)
                collectByKey(root, key, found);
        for (QQuickItem *item : found)
            if (isFocusCandidate(item) || revealItem(item))
                return item;
        // A list that scrolled it away has dropped its row: brought back by its place.
        const auto place = places.constFind(key);
        // No place means the key was never seen in a list, or its view is gone, so there is
        // nothing to scroll back to.
        if (place == places.constEnd() || !place->first)
            return nullptr;
        QQuickItem *view = place->first;
        stopScroll(view);
        // The call asks for the row at the stored index, using the mode value 4 that the inline
        // comment names Contain.
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, place->second), Q_ARG(int, 4 /* Contain */));
        // Polishing lays the view out now, so itemAtIndex finds the delegate created for that
        // position.
        view->ensurePolished();
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, place->second));
        if (!row)
            return nullptr;
        // The row itself may be the control; otherwise the control is searched for inside the row.
        if (row->activeFocusOnTab() && controlKey(row) == key)
            return row;
        found.clear();
        collectByKey(row, key, found);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Where a control was last seen, and its row's place when it sits in a list.
    void see(QQuickItem *control)
    {
        // Overwrites any earlier entry for the key, so the newest delegate for a row wins.
        const QString key = controlKey(control);
        lastSeen.insert(key, control);
        // The place is stored only for views that are not repeaters, because control() scrolls
        // back with the view's positionViewAtIndex.
        if (const ListPlace place = listPlaceOf(control); place.view && !place.repeater)
            places.insert(key, {place.view, place.index});
    }

    // Goes by the order of controls, so the test's failure text lists keys as they were collected.
    QStringList unreached() const
    {
        QStringList out;
        for (qsizetype i = 0; i < controls.size(); ++i)
            if (!reached.contains(controlKeys.at(i)))
                out << controlKeys.at(i);
        return out;
    }

    // Declared before app, so it is constructed before the app and destroyed after it.
    FocusLog log;
    WalkApp app;
    Items group;
    Items coverageRoots;
    // A QPointer, so control() stops returning the first control once that item is destroyed.
    QPointer<QQuickItem> startItem;
    // The window's active focus item after each change, with nullptr for the content item. These
    // pointers are only compared, never used.
    QList<QQuickItem *> changes;
    QMetaObject::Connection watchChanges;
    // QPointer values turn null when a list destroys a delegate, which control() then treats as
    // missing.
    QHash<QString, QPointer<QQuickItem>> lastSeen;
    // For each key, the view and row index it was seen at, for control() to scroll back to.
    QHash<QString, std::pair<QPointer<QQuickItem>, int>> places;
    // Kept in step with controlKeys: the same index gives a control and its key.
    QList<QPointer<QQuickItem>> controls;
    QStringList controlKeys;
    QSet<QString> reached;
    QStringList problems;
    // Where in the log and in changes the current step began; set by mark().
    qsizetype logMark = 0;
    qsizetype changesMark = 0;
};

} // namespace

TEST_P(FocusWalk, EveryKeyLandsOnAShownControlOfTheScreen)
{
    const Screen &screen = GetParam();
    // Each change of the window's focused item, as the log should tell it.
    watchChanges = QObject::connect(&app.window, &QQuickWindow::activeFocusItemChanged, &app.window, [this] {
        QQuickItem *now = app.window.activeFocusItem();
        // The content item holding the focus is stored as nullptr, which never matches the focused
        // item in check().
        changes << (now == app.window.contentItem() ? nullptr : now);
    });
    QQuickItem *first = screen.open(app);
    ASSERT_TRUE(first) << "the screen did not open; focus log: " << qPrintable(FocusLog::last());
    group = screen.group(app);
    // A group root that could not be found would leave the focus unconstrained, so a null root
    // fails the test here.
    ASSERT_FALSE(group.contains(nullptr));
    check(QStringLiteral("opening"));

    // The controls the user sees at the start.
    coverageRoots = screen.coverage ? screen.coverage(app) : group;
    for (QQuickItem *root : coverageRoots)
        for (QQuickItem *control : controlsOf(root)) {
            // Controls are deduplicated by key, so recycled delegates or repeated texts keep only
            // the first control found.
            if (controlKeys.contains(controlKey(control)))
                continue;
            controls << control;
            controlKeys << controlKey(control);
            see(control);
        }
    ASSERT_FALSE(controls.isEmpty());
    // The first control counts as reached without any key, since the walk starts on it.
    reached.insert(controlKey(first));

    // Every control tried in every direction, from the first on.
    explore(first);

    // A fixed run of keys, with the screen's lists shrinking under the focus.
    app.focusControl(first);
    // A fixed seed gives the same key sequence every run, so a failure can be repeated.
    std::mt19937 random(21);
    // Of the twelve entries Up and Down take three each, Left and Right two, and Tab and Shift+Tab
    // one each, which weights the draw toward vertical moves.
    const int keys[] = {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                        Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Tab, Qt::Key_Backtab};
    // Ends after 300 keys, or sooner once more than 20 problems are stored.
    for (int n = 0; n < 300 && problems.size() <= 20; ++n) {
        for (const Event &event : screen.events) {
            // Every event whose step equals n runs before that step's key.
            if (event.atKey == n) {
                mark();
                event.run(app);
                app.settle(60);
                check(QStringLiteral("after \"%1\"").arg(QLatin1String(event.what)));
                // What the event leaves on the screen is reached as well (rows a list kept out of
                // reach before), while anything is still missing.
                if (!unreached().isEmpty())
                    explore(app.focused());
            }
        }
        // The generator's output modulo the array's size picks one of the twelve entries.
        const int key = keys[random() % std::size(keys)];
        const QString from = app.focused() ? FocusWatch::describe(app.focused(), &app.window) : QStringLiteral("nothing");
        mark();
        // Backtab is sent with Shift, to match the Shift+Tab the run claims to press.
        app.key(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        const QString after = QStringLiteral("key %1 (%2) from %3").arg(n).arg(QLatin1String(keyName(key)), from);
        // Tab and Shift+Tab are checked but do not go through arrive(), so only arrows add to what
        // counts as reached.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            check(after);
        else
            arrive(after);
    }

    // Problems are the focus failures; the reach check below is separate, so both messages appear
    // when both fail.
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u'\n'));
    EXPECT_TRUE(unreached().isEmpty()) << "not reached by the arrows: " << qPrintable(unreached().join(u'\n'));
}

// The name generator returns each screen's name, so each test is listed as
// Screens/FocusWalk.EveryKeyLandsOnAShownControlOfTheScreen/<name>.
INSTANTIATE_TEST_SUITE_P(Screens, FocusWalk, testing::ValuesIn(screens()),
                         [](const testing::TestParamInfo<Screen> &info) { return std::string(info.param.name); });
