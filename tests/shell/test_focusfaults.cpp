// test-labels: gui net
// The ways the arrows used to lose the user, each on the real screen where it was seen: a text
// field measured by its cursor, rows a list had pooled, focus lost with its control, arrows
// leaving the page, the player's controls hiding under the user's fingers, Space in a search
// field pressing a row, and a focus ring that a brand-red chip swallowed. And the focus log.
#include "focuswalkapp.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace zelvani;
using namespace zelvani::walk;

namespace {

// The focused item or the nearest ancestor with an object name.
std::string focusedName(WalkApp &app)
{
    for (QQuickItem *item = app.focused(); item; item = item->parentItem())
        if (!item->objectName().isEmpty())
            return item->objectName().toStdString();
    return {};
}

bool focusInside(WalkApp &app, QQuickItem *root)
{
    QQuickItem *f = app.focused();
    return f && root && (root == f || root->isAncestorOf(f));
}

// The user sees what has the focus: inside the window and every view around it, and no row a
// list has let go of.
bool focusShown(WalkApp &app)
{
    return app.focused() && isShownToUser(app.focused());
}

QString describeFocus(WalkApp &app)
{
    return FocusWatch::describe(app.focused(), &app.window);
}

QQuickItem *posterRow(WalkApp &app, const char *row)
{
    return app.item(QString::fromLatin1(row));
}

int pageDepth(WalkApp &app)
{
    QQuickItem *stack = findByType(app.root, "PageStack");
    return stack ? stack->property("depth").toInt() : -1;
}

// The name of the focused poster's row and the poster.
QString posterPlace(WalkApp &app)
{
    QString row;
    QString card;
    for (QQuickItem *item = app.focused(); item; item = item->parentItem()) {
        if (item->objectName().startsWith(QLatin1String("posterCard")) && card.isEmpty())
            card = item->objectName();
        if (item->objectName().startsWith(QLatin1String("row")) && row.isEmpty())
            row = item->objectName();
    }
    return row + u'/' + card;
}

// Relative contrast of two colours (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every contentY a Flickable takes as it moves (its content item moves the other way, and that
// item's signal is public API).
struct ScrollLog {
    explicit ScrollLog(QQuickItem *flickable) : flickable(flickable)
    {
        connection = QObject::connect(flickable->property("contentItem").value<QQuickItem *>(), &QQuickItem::yChanged,
                                      [this] { values.append(this->flickable->property("contentY").toReal()); });
    }
    ~ScrollLog() { QObject::disconnect(connection); }
    ScrollLog(const ScrollLog &) = delete;
    ScrollLog &operator=(const ScrollLog &) = delete;
    std::string describe() const
    {
        QStringList text;
        for (const qreal v : values)
            text << QString::number(v, 'f', 1);
        return text.join(QLatin1String(" ")).toStdString();
    }

    QQuickItem *flickable;
    QList<qreal> values;
    QMetaObject::Connection connection;
};

// No step of `values` goes back on an earlier one.
bool isMonotonic(const QList<qreal> &values)
{
    int direction = 0;
    for (qsizetype i = 1; i < values.size(); ++i) {
        const qreal delta = values.at(i) - values.at(i - 1);
        if (std::abs(delta) < 0.01)
            continue;
        const int now = delta > 0 ? 1 : -1;
        if (direction != 0 && now != direction)
            return false;
        direction = now;
    }
    return true;
}

} // namespace

// A text field is measured by its own box, not by its cursor: the arrows enter it from
// anything above or beside it.
TEST(FocusFaults, TextFieldsAreEnteredFromAnythingBesideThem)
{
    const struct {
        const char *name;
        int width;
        int height;
        std::function<bool(WalkApp &)> open;
        const char *from;
        Qt::Key key;
        const char *field; // the field's scope or the field itself
    } cases[] = {
        {"Reload to the search at 700 x 450", 700, 450, [](WalkApp &) { return true; }, "headerReload", Qt::Key_Down, "liveSearch"},
        {"+ to the group filter", 1366, 820, [](WalkApp &) { return true; }, "newFilterButton", Qt::Key_Left, "groupFilter"},
        {"a custom filter chip to the category search", 1000, 800,
         [](WalkApp &app) { return openPopup(app, liveScreen(app), "showCategoryPicker", "categoryPicker") != nullptr; },
         "customChipDelete", Qt::Key_Down, "categorySearch"},
        {"the quick switch's close button to its search", 700, 800,
         [](WalkApp &app) {
             return openChannelPage(app)
                    && openPopup(app, app.item(QStringLiteral("liveChannelView")), "showQuickSwitch", "quickSwitchSheet");
         },
         "quickSwitchClose", Qt::Key_Down, "quickSwitchSearch"},
    };
    for (const auto &c : cases) {
        WalkApp app;
        ASSERT_TRUE(app.start(c.width, c.height)) << c.name;
        ASSERT_TRUE(c.open(app)) << c.name;
        ASSERT_TRUE(app.focusControl(app.control(QString::fromLatin1(c.from)))) << c.name;
        app.key(c.key);
        EXPECT_EQ(focusedName(app), c.field) << c.name << ": " << qPrintable(describeFocus(app));
    }
}

// Rows that a list pools for reuse after it shrinks are no targets: the focus stays on a row
// the user sees, and the arrows never land on a row that is not drawn.
TEST(FocusFaults, RowsAListLetGoOfAreNeverFocused)
{
    const struct {
        const char *name;
        const char *row;
        std::function<void(WalkApp &)> shrink;
        Qt::Key key;
    } cases[] = {
        {"a search cuts 243 channels to 3", "channelRow_7", [](WalkApp &app) { app.live()->commitSearch("Special"); }, Qt::Key_Down},
        {"the group filter cuts the categories", "category_DE | Cinema",
         [](WalkApp &app) { app.live()->setGroupFilterText(QStringLiteral("uk")); }, Qt::Key_Down},
        {"the group filter cuts the categories, going up", "category_DE | Kids",
         [](WalkApp &app) { app.live()->setGroupFilterText(QStringLiteral("fr | k")); }, Qt::Key_Up},
    };
    for (const auto &c : cases) {
        WalkApp app;
        ASSERT_TRUE(app.start(1366, 820)) << c.name;
        ASSERT_TRUE(app.focusControl(app.control(QString::fromLatin1(c.row)))) << c.name;
        c.shrink(app);
        app.settle(100);
        EXPECT_TRUE(focusShown(app)) << c.name << ": " << qPrintable(describeFocus(app));
        for (int i = 0; i < 6; ++i) {
            app.key(c.key);
            EXPECT_TRUE(focusShown(app)) << c.name << ", key " << i << ": " << qPrintable(describeFocus(app));
        }
    }
}

// When the focused control is hidden or destroyed the focus goes at once to its replacement
// (the same place of a rebuilt list) or to the nearest shown control of the same screen.
TEST(FocusFaults, FocusOutlivesTheControlItWasOn)
{
    const struct {
        const char *name;
        int width;
        std::function<bool(WalkApp &)> open;
        const char *control;
        std::function<void(WalkApp &)> change;
        std::function<QQuickItem *(WalkApp &)> screen;
        const char *replacement; // the same place, where there is one
    } cases[] = {
        {"Reset after resetting", 1366, [](WalkApp &app) { app.live()->commitSearch("Special"); app.settle(50); return true; },
         "resetButton", [](WalkApp &app) { invoke(liveScreen(app), "reset"); },
         [](WalkApp &app) { return app.item(QStringLiteral("livePage")); }, nullptr},
        {"a deleted custom filter chip", 1000,
         [](WalkApp &app) { return openPopup(app, liveScreen(app), "showCategoryPicker", "categoryPicker") != nullptr; },
         "customChipDelete", [](WalkApp &app) { app.key(Qt::Key_Return); },
         [](WalkApp &app) { return popupItem(object(app, "categoryPicker")); }, nullptr},
        {"the preview when the window shrinks", 1366, [](WalkApp &) { return true; }, "playPause",
         [](WalkApp &app) { app.resize(740, 820); }, [](WalkApp &app) { return app.item(QStringLiteral("livePage")); }, nullptr},
        {"version tiles rebuilt by another version", 1366,
         [](WalkApp &app) { return openDetails(app, "rowTrendingSeries", true) != nullptr; }, "versionTile1",
         [](WalkApp &app) { app.key(Qt::Key_Return); }, topPage, "versionTile1"},
        {"season chips rebuilt by another season", 1366,
         [](WalkApp &app) { return openDetails(app, "rowTrendingSeries", true) != nullptr; }, "season2",
         [](WalkApp &app) { app.key(Qt::Key_Return); }, topPage, "season2"},
        // The details under the episode page lay out anew below 760: their Play button used to
        // take the focus, out of sight.
        {"a narrower window under the episode page", 1366, [](WalkApp &app) { return openEpisodePage(app) != nullptr; },
         "playPause", [](WalkApp &app) { app.resize(700, 800); }, topPage, "playPause"},
    };
    for (const auto &c : cases) {
        WalkApp app;
        ASSERT_TRUE(app.start(c.width, 820)) << c.name;
        ASSERT_TRUE(c.open(app)) << c.name;
        ASSERT_TRUE(app.focusControl(app.control(QString::fromLatin1(c.control)))) << c.name;
        QQuickItem *screen = c.screen(app);
        c.change(app);
        app.settle(150);
        EXPECT_TRUE(focusShown(app)) << c.name << ": " << qPrintable(describeFocus(app));
        EXPECT_TRUE(app.focused() && app.focused()->activeFocusOnTab()) << c.name << ": " << qPrintable(describeFocus(app));
        EXPECT_TRUE(focusInside(app, screen)) << c.name << ": " << qPrintable(describeFocus(app));
        if (c.replacement) {
            EXPECT_EQ(focusedName(app), c.replacement) << c.name;
        }
    }
}

// Choosing another version keeps the version tiles, the season chips and the episode tiles (only
// what they show changes), so the focus stays on the chosen tile; Up then Enter acts on the page
// (it used to close it: the focus had gone with the rebuilt tile, and Up from the page reached
// Back).
TEST(FocusFaults, AnotherVersionKeepsTheTilesAndTheFocus)
{
    WalkApp app;
    ASSERT_TRUE(app.start(1366, 820));
    ASSERT_TRUE(openDetails(app, "rowTrendingSeries", true));
    QPointer<QQuickItem> details = topPage(app);
    QList<QPointer<QQuickItem>> tiles;
    for (const char *name : {"versionTile0", "versionTile1", "season1", "season2", "episode0", "episode1", "episode2"}) {
        tiles << WalkApp::find(details, QString::fromLatin1(name));
        ASSERT_TRUE(tiles.last()) << name;
    }
    ASSERT_TRUE(app.press(QStringLiteral("versionTile1")));
    app.settle(150);
    EXPECT_TRUE(std::all_of(tiles.cbegin(), tiles.cend(), [](const QPointer<QQuickItem> &tile) { return !tile.isNull(); }))
        << "tiles were rebuilt";
    if (tiles.at(1)) {
        EXPECT_TRUE(tiles.at(1)->property("selected").toBool());
        EXPECT_EQ(app.focused(), tiles.at(1).data()) << qPrintable(describeFocus(app));
    }
    app.key(Qt::Key_Up);
    EXPECT_NE(focusedName(app), "detailsBack");
    app.key(Qt::Key_Return);
    app.settle(300);
    EXPECT_TRUE(details) << "the details page is still there";
    EXPECT_GE(pageDepth(app), 1);
}

// Arrows inside a page stay in its focus group: the rail only by Left from the page's leftmost
// controls, and back by Right; the ends of rows and lists keep the focus.
TEST(FocusFaults, ArrowsStayInThePage)
{
    WalkApp app;
    ASSERT_TRUE(app.start(1366, 820));
    ASSERT_TRUE(showVodRows(app));
    QQuickItem *vodPage = app.item(QStringLiteral("vodPage"));

    // Right at the end of a poster row stays on the row.
    QQuickItem *row = posterRow(app, "rowTrendingMovies");
    ASSERT_TRUE(app.focusControl(WalkApp::find(row, QStringLiteral("posterCard0"))));
    for (int i = 0; i < 14; ++i)
        app.key(Qt::Key_Right);
    EXPECT_EQ(posterPlace(app), QStringLiteral("rowTrendingMovies/posterCard11")) << qPrintable(describeFocus(app));
    // Left from the first poster reaches the rail; Right from the rail enters the page.
    for (int i = 0; i < 14 && posterPlace(app) != QStringLiteral("rowTrendingMovies/posterCard0"); ++i)
        app.key(Qt::Key_Left);
    app.key(Qt::Key_Left);
    EXPECT_TRUE(focusInside(app, app.item(QStringLiteral("navigationRail")))) << qPrintable(describeFocus(app));
    app.key(Qt::Key_Right);
    EXPECT_TRUE(focusInside(app, vodPage)) << qPrintable(describeFocus(app));

    // The search results: Down from the last row reaches "Load More Results", never the rail.
    ASSERT_TRUE(app.focusControl(app.item(QStringLiteral("vodSearchField"))));
    app.type(QStringLiteral("found"));
    ASSERT_TRUE(waitUntil([&] { QQuickItem *g = app.item(QStringLiteral("resultsGrid")); return g && g->isVisible() && g->property("count").toInt() == 18; }));
    app.settle(100);
    bool onLoadMore = false;
    for (int i = 0; i < 12 && !onLoadMore; ++i) {
        app.key(Qt::Key_Down);
        EXPECT_TRUE(focusInside(app, vodPage)) << "Down " << i << ": " << qPrintable(describeFocus(app));
        onLoadMore = focusedName(app) == "loadMore";
    }
    EXPECT_TRUE(onLoadMore) << qPrintable(describeFocus(app));
    app.key(Qt::Key_Down);
    EXPECT_EQ(focusedName(app), "loadMore") << "nothing below it";
}

// On the details page Down from Back reaches the primary Play button beside the poster.
TEST(FocusFaults, DownFromBackReachesPlay)
{
    WalkApp app;
    ASSERT_TRUE(app.start(1366, 820));
    ASSERT_TRUE(openDetails(app, "rowTrendingMovies", false));
    ASSERT_TRUE(app.press(QStringLiteral("detailsBack"), Qt::Key_Down));
    EXPECT_EQ(focusedName(app), "playPrimary") << qPrintable(describeFocus(app));
}

// In the settings dialog Down and Up reach every row and button in order.
TEST(FocusFaults, SettingsDialogDownAndUpGoInOrder)
{
    // In a short window the switches stand in a scrolled list, at its least height. Finding the
    // next control must not scroll that list to each control on the way: it moves one way only,
    // to the control chosen (it used to jump past it to the last switch and come back).
    const struct {
        int width;
        int height;
        const char *settings;
        bool scrolls;
    } sizes[] = {{1366, 820, "railSettings", false}, {700, 260, "headerSettings", true}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        WalkApp app;
        ASSERT_TRUE(app.start(size.width, size.height));
        ASSERT_TRUE(app.press(QString::fromLatin1(size.settings)));
        QObject *dialog = object(app, "settingsDialog");
        ASSERT_TRUE(waitUntil([&] { return popupOpen(dialog); }));
        QQuickItem *list = findByType(popupItem(dialog), "QQuickFlickable");
        ASSERT_TRUE(list);
        app.settle(300);
        EXPECT_EQ(list->height() < list->property("contentHeight").toReal(), size.scrolls);
        ScrollLog contentY(list);
        const auto step = [&](Qt::Key key, const std::string &expected) {
            contentY.values = {list->property("contentY").toReal()};
            app.key(key);
            EXPECT_EQ(focusedName(app), expected);
            app.settle(300); // the list's scroll to the focused row
            EXPECT_TRUE(isMonotonic(contentY.values)) << (key == Qt::Key_Down ? "Down to " : "Up to ") << expected
                                                      << ", contentY: " << contentY.describe();
        };
        const std::vector<std::string> order = {"switchPreferHls", "switchHideOffline", "switchHideAdult", "settingsCheckUpdates",
                                                "settingsReload", "settingsDone"};
        ASSERT_EQ(focusedName(app), order.front());
        for (size_t i = 1; i < order.size(); ++i)
            step(Qt::Key_Down, order.at(i));
        app.key(Qt::Key_Down);
        EXPECT_EQ(focusedName(app), order.back()) << "the last button ends the column";
        for (int i = int(order.size()) - 2; i >= 0; --i)
            step(Qt::Key_Up, order.at(i));
    }
}

// The player's controls: Up from the bottom bar of the preview reaches the top bar before
// anything outside the player; the episode page's version chip is reached by arrows from Back.
TEST(FocusFaults, PlayerBarsAreOneGroup)
{
    {
        WalkApp app;
        ASSERT_TRUE(app.start(1366, 820));
        QQuickItem *preview = app.item(QStringLiteral("previewPlayer"));
        ASSERT_TRUE(app.focusControl(previewPlayPause(app)));
        app.key(Qt::Key_Up);
        EXPECT_TRUE(focusInside(app, preview)) << qPrintable(describeFocus(app));
        EXPECT_LT(app.focused()->mapToItem(preview, QPointF(0, 0)).y(), 80) << "a control of the top bar";
    }
    {
        WalkApp app;
        ASSERT_TRUE(app.start(1366, 820));
        ASSERT_TRUE(openEpisodePage(app));
        app.key(Qt::Key_Left); // the controls show with the focus on Play/Pause
        app.key(Qt::Key_Up);
        ASSERT_EQ(app.focused()->property("tooltip").toString(), QStringLiteral("Back")) << qPrintable(describeFocus(app));
        app.key(Qt::Key_Right);
        EXPECT_EQ(focusedName(app), "versionChip") << qPrintable(describeFocus(app));
    }
}

// Every key that moves the focus among the overlay's controls restarts its 4 s auto-hide, also
// onto the controls the screen adds to the top bar.
TEST(FocusFaults, MovingAmongTheOverlayKeepsItUp)
{
    WalkApp app;
    ASSERT_TRUE(app.start(700, 800));
    ASSERT_TRUE(openChannelPage(app));
    auto *state = app.item(QStringLiteral("channelPagePlayer"))->property("viewState").value<PlayerViewState *>();
    ASSERT_TRUE(state && !app.engines.isEmpty());
    app.key(Qt::Key_Up); // the controls and Play/Pause
    for (int i = 0; i < 8 && app.focused()->property("tooltip").toString() != QStringLiteral("Back"); ++i)
        app.key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(app.focused()->property("tooltip").toString(), QStringLiteral("Back"));
    app.engines.last().lock()->reportPlaying(true);
    ASSERT_TRUE(state->overlay()->controlsShown());
    app.settle(3000);
    app.key(Qt::Key_Tab);
    ASSERT_EQ(focusedName(app), "channelsButton");
    app.settle(2000);
    EXPECT_TRUE(state->overlay()->controlsShown()) << "4 s from the last move, not from the first";
    EXPECT_TRUE(waitUntil([&] { return !state->overlay()->controlsShown(); }, 4000)) << "and they do hide";
}

// Right from a channel row enters the preview on its Play/Pause, while its bars fade in; the
// next arrows move among the preview's controls. Focus given during the fade used to be taken
// back to the player as a whole, and Up then left the preview.
TEST(FocusFaults, RightIntoThePreviewLandsOnItsControls)
{
    WalkApp app;
    ASSERT_TRUE(app.start(1366, 820));
    QQuickItem *preview = app.item(QStringLiteral("previewPlayer"));
    ASSERT_TRUE(preview && !app.engines.isEmpty());
    auto *state = preview->property("viewState").value<PlayerViewState *>();
    ASSERT_TRUE(state);
    ASSERT_TRUE(app.focusControl(app.control(QStringLiteral("channelRow_4"))));
    app.engines.last().lock()->reportPlaying(true); // playing, the bars hide
    ASSERT_TRUE(waitUntil([&] { return !state->overlay()->controlsShown(); }, 8000));
    app.key(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return focusedName(app) == "playPause"; })) << qPrintable(describeFocus(app));
    app.settle(300); // the fade has ended: the focus stays
    ASSERT_EQ(focusedName(app), "playPause") << qPrintable(describeFocus(app));
    app.key(Qt::Key_Up);
    EXPECT_TRUE(focusInside(app, preview)) << qPrintable(describeFocus(app));
    EXPECT_NE(app.focused(), preview) << "a control of the preview, not the preview as a whole";
}

// Space typed in a search field is text: in the quick switch it used to press the focused row.
TEST(FocusFaults, SpaceInTheQuickSwitchSearchIsText)
{
    WalkApp app;
    ASSERT_TRUE(app.start(700, 800));
    ASSERT_TRUE(openChannelPage(app));
    auto *pageState = app.item(QStringLiteral("liveChannelView"))->property("pageState").value<QObject *>();
    const QString channel = pageState->property("currentChannel").value<PlaylistEntry>().id;
    ASSERT_TRUE(openPopup(app, app.item(QStringLiteral("liveChannelView")), "showQuickSwitch", "quickSwitchSheet"));
    ASSERT_TRUE(app.press(QStringLiteral("quickSwitchClose"), Qt::Key_Down));
    app.type(QStringLiteral("  SPORTS 1  "));
    app.settle(100);
    QObject *sheet = object(app, "quickSwitchSheet");
    ASSERT_TRUE(popupOpen(sheet)) << "the sheet stays open";
    EXPECT_EQ(sheet->property("channels").value<QObject *>()->property("query").toString(), QStringLiteral("SPORTS 1"));
    EXPECT_EQ(pageState->property("currentChannel").value<PlaylistEntry>().id, channel);
}

// Every search field of the program takes Space as text and keeps the focus.
TEST(FocusFaults, SpaceInEverySearchFieldIsText)
{
    const struct {
        const char *name;
        int width;
        std::function<bool(WalkApp &)> open;
        const char *field; // the field or its scope
    } cases[] = {
        {"Live TV search", 1366, [](WalkApp &) { return true; }, "liveSearch"},
        {"category column filter", 1366, [](WalkApp &) { return true; }, "groupFilter"},
        {"country picker", 1366, [](WalkApp &app) { return openPopup(app, liveScreen(app), "showCountryPicker", "countryPicker") != nullptr; }, "countrySearch"},
        {"category picker", 1000, [](WalkApp &app) { return openPopup(app, liveScreen(app), "showCategoryPicker", "categoryPicker") != nullptr; }, "categorySearch"},
        {"custom filter name", 1366, [](WalkApp &app) { return openPopup(app, liveScreen(app), "showCustomFilterDialog", "customFilterDialog") != nullptr; }, "filterName"},
        {"custom filter keyword", 1366, [](WalkApp &app) { return openPopup(app, liveScreen(app), "showCustomFilterDialog", "customFilterDialog") != nullptr; }, "filterKeyword"},
        {"custom filter categories", 1366, [](WalkApp &app) { return openPopup(app, liveScreen(app), "showCustomFilterDialog", "customFilterDialog") != nullptr; }, "filterCategorySearch"},
        {"Movies & Series search", 1366, [](WalkApp &app) { return showVodRows(app); }, "vodSearchField"},
        {"Saved search", 1366, [](WalkApp &app) { app.shell()->showPage(2); app.settle(100); return true; }, "savedSearchField"},
    };
    for (const auto &c : cases) {
        WalkApp app;
        ASSERT_TRUE(app.start(c.width, 820)) << c.name;
        ASSERT_TRUE(c.open(app)) << c.name;
        QQuickItem *field = app.control(QString::fromLatin1(c.field));
        if (field && !field->inherits("QQuickTextInput"))
            field = field->property("field").value<QQuickItem *>();
        ASSERT_TRUE(field && app.focusControl(field)) << c.name;
        app.type(QStringLiteral(" a b "));
        EXPECT_EQ(field->property("text").toString(), QStringLiteral(" a b ")) << c.name;
        EXPECT_EQ(app.focused(), field) << c.name << ": " << qPrintable(describeFocus(app));
    }
}

// The focus ring stands apart from the control and from the page, at least 3:1 against both in
// both themes: on a solid brand-red chip (where a brand-red ring used to vanish) and on a plain one.
TEST(FocusFaults, FocusRingIsSeenOnEveryChip)
{
    for (const bool dark : {true, false}) {
        WalkApp app;
        ASSERT_TRUE(app.start(1366, 820, dark));
        for (const char *name : {"regionAll", "region_UK"}) {
            QQuickItem *chip = app.control(QString::fromLatin1(name));
            ASSERT_TRUE(chip) << name;
            ASSERT_EQ(chip->property("solidFill").toBool(), qstrcmp(name, "regionAll") == 0) << name;
            ASSERT_TRUE(app.focusControl(chip));
            app.settle(200);
            const QImage image = app.window.grabWindow();
            const qreal dpr = image.devicePixelRatio();
            const QRectF box = focusBox(chip);
            const auto pixel = [&](qreal x, qreal y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
            const qreal middle = box.center().y();
            const QColor ring = pixel(box.left() + 1, middle);
            const QColor fill = pixel(box.left() + 6, middle);
            const QColor page = pixel(box.left() - 9, middle);
            const std::string theme = std::string(dark ? "dark " : "light ") + name;
            if (qstrcmp(name, "regionAll") == 0) {
                const QRect around(QPoint(int((box.left() - 16) * dpr), int((box.top() - 16) * dpr)),
                                   QSize(int((box.width() + 32) * dpr), int((box.height() + 32) * dpr)));
                saveScreenshot(image.copy(around).scaled(around.size() * 6, Qt::KeepAspectRatio, Qt::FastTransformation),
                               dark ? "focus-ring-solid-chip-dark.png" : "focus-ring-solid-chip-light.png");
            }
            EXPECT_GE(contrast(ring, fill), 3.0) << theme << ": ring " << qPrintable(ring.name()) << ", chip " << qPrintable(fill.name());
            EXPECT_GE(contrast(ring, page), 3.0) << theme << ": ring " << qPrintable(ring.name()) << ", page " << qPrintable(page.name());
        }
    }
}

// The focus log: off by default; on, one line per change of the window's focused item, named by
// its object name or else its QML type, with its box in the window and whether the user sees it.
TEST(FocusFaults, FocusLogTellsEachChange)
{
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(lcFocus().isDebugEnabled()) << "off by default";
    FocusLog log;
    WalkApp app;
    ASSERT_TRUE(app.start(1366, 820));
    ASSERT_TRUE(app.focusControl(app.control(QStringLiteral("railVod"))));
    const qsizetype before = FocusLog::lines().size();
    app.key(Qt::Key_Down);
    ASSERT_EQ(FocusLog::lines().size(), before + 1);
    const QRectF box = focusBox(app.item(QStringLiteral("railSaved")));
    EXPECT_EQ(FocusLog::last(), QStringLiteral("focus: railSaved x=%1 y=%2 w=%3 h=%4 shown=1")
                                    .arg(qRound(box.x())).arg(qRound(box.y())).arg(qRound(box.width())).arg(qRound(box.height())));
    // Without an object name: the QML type.
    ASSERT_TRUE(app.focusControl(app.control(QStringLiteral("liveSearch"))->property("field").value<QQuickItem *>()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^focus: AppTextField x=\\d+ y=\\d+ w=230 h=36 shown=1$")).match(FocusLog::last()).hasMatch())
        << qPrintable(FocusLog::last());
    // Nothing focused.
    app.window.contentItem()->setFocus(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(app.focused(), nullptr);
    EXPECT_EQ(FocusLog::last(), QStringLiteral("focus: none"));
}
