// test-labels: gui
// Palette, logo, flag codes and loads, directional focus and the game pad mapping.
#include "apppalette.h"
#include "apptheme.h"
#include "flagbadge.h"
#include "flagloader.h"
#include "focusnavigator.h"
#include "futurewait.h"
#include "gamepadbridge.h"
#include "logopainter.h"

#include <QAtomicInt>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QSvgRenderer>

#include <SDL.h>

#include <cmath>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// Runs five rounds of pending events, so queued signals are delivered before a check, such as a
// finished flag load reaching its badges. Work that one round queues may need a later round to
// run.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(Palette, BlendSwitchesDarkAtHalfAndMixesEveryColour)
{
    // 0.49 and 0.5 bracket the switch: isDark flips at t = 0.5 while the colours are still
    // mid-blend.
    const AppPalette at49 = lightPalette().lerp(darkPalette(), 0.49);
    // At t = 0.5 the background's red channel is (250 + 14) / 2 = 132 of 255, about 0.518, checked
    // below within 0.003.
    const AppPalette at50 = lightPalette().lerp(darkPalette(), 0.5);
    EXPECT_FALSE(at49.isDark);
    EXPECT_TRUE(at50.isDark);
    // The ends of the blend must give exactly the end palettes, with no rounding left at t = 1 or
    // t = 0.
    EXPECT_EQ(lightPalette().lerp(darkPalette(), 1.0), darkPalette());
    EXPECT_EQ(lightPalette().lerp(darkPalette(), 0.0), lightPalette());
    // Halfway between #FAF9F7 and #0E0D12.
    EXPECT_NEAR(at50.background.redF(), (0xFA + 0x0E) / 2.0 / 255, 0.003);
    EXPECT_EQ(darkPalette().background, QColor(QStringLiteral("#0E0D12")));
    EXPECT_EQ(lightPalette().accent, brandColor());
    EXPECT_EQ(darkPalette().accent, QColor(QStringLiteral("#FB7185")));
}

TEST(Palette, ContextWithoutThemeGivesDark)
{
    QObject plain;
    // An object with no engine behind it, and a null context, both fall back to the dark palette.
    EXPECT_EQ(paletteOf(&plain), darkPalette());
    EXPECT_EQ(paletteOf(nullptr), darkPalette());
    QQmlEngine engine;
    // The first call makes the engine's theme, and later calls return that same one.
    // setDarkImmediately skips the animation, so paletteOf reads light on the next line.
    AppTheme *theme = AppTheme::forEngine(&engine);
    theme->setDarkImmediately(false);
    EXPECT_EQ(paletteOf(&engine), lightPalette());
    EXPECT_EQ(AppTheme::forEngine(&engine), theme) << "one theme per engine";
}

TEST(Palette, QmlSeesTheThemeTheAppSet)
{
    QQmlEngine engine;
    // Zelvani.Controls is found under this resource path; without it the import fails and create
    // returns null.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    AppTheme::forEngine(&engine)->setDarkImmediately(false);
    QQmlComponent component(&engine);
    // Theme in QML must be the AppTheme that forEngine gave the C++ side, so the light mode set
    // above reads as dark false.
    component.setData("import QtQml\nimport Zelvani.Controls\nQtObject { property bool dark: Theme.dark }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << qPrintable(component.errorString());
    EXPECT_FALSE(object->property("dark").toBool());
}

TEST(Palette, ThemeAnimatesTowardsTheNewMode)
{
    AppTheme theme(nullptr);
    theme.setDarkImmediately(true);
    // dark() follows setDark at once, but the palette moves there over an animation and is still
    // dark right after the call.
    theme.setDark(false);
    EXPECT_FALSE(theme.dark());
    EXPECT_TRUE(theme.palette().isDark) << "the palette follows over the animation";
    QElapsedTimer clock;
    clock.start();
    // Polls the event loop for up to 3 s so the animation's timer can run, and stops as soon as
    // the palette reaches light.
    while (theme.palette() != lightPalette() && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(theme.palette(), lightPalette());
}

// Alpha of the logo drawn at `size` at (x, y).
int logoAlpha(int size, int x, int y)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The transparent fill makes every pixel the logo does not cover read alpha 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintLogo(&painter, size, size);
    // The painter must end before pixels are read, so all drawing has reached the image.
    painter.end();
    return qAlpha(image.pixel(x, y));
}

TEST(Logo, RoundedSquareSpansTwoToSixtyTwoOfTheGrid)
{
    // At size 64 one grid unit is one pixel: columns 0 and 63 are empty, 3 and 60 are solid, and
    // (3, 3) falls in a rounded corner.
    EXPECT_EQ(logoAlpha(64, 0, 32), 0);
    EXPECT_EQ(logoAlpha(64, 3, 32), 255);
    EXPECT_EQ(logoAlpha(64, 63, 32), 0);
    EXPECT_EQ(logoAlpha(64, 60, 32), 255);
    EXPECT_EQ(logoAlpha(64, 3, 3), 0) << "rounded corner";
    // At size 32 the grid halves, so the edge at 2 moves to 1: column 0 is empty, 2 solid and 31
    // empty.
    EXPECT_EQ(logoAlpha(32, 0, 16), 0) << "scaled by the width: starts at 1";
    EXPECT_EQ(logoAlpha(32, 2, 16), 255);
    EXPECT_EQ(logoAlpha(32, 31, 16), 0);
}

TEST(Flags, CodesMapToFlagKeys)
{
    struct Case {
        const char *code;
        const char *key; // nullptr: placeholder
    };
    // Codes match after trimming and ignoring case. EN and UK both give gb, AR and ARG give
    // different keys, and FR with a suffix gives a key other than fr. Rows with a null key, the
    // empty string and codes with digits among them, must give no key at all.
    const Case cases[] = {
        {" uk ", "gb"},  {"EN", "gb"},        {"en", "gb"},        {"UK", "gb"},   {"AR", "sa"},
        {"ARG", "ar"},   {"FR-CAR", "mq"},    {"fr-reu", "re"},    {"FR", "fr"},   {"de", "de"},
        {"ENG", nullptr}, {"MULTI", nullptr}, {"INT", nullptr},    {"ALL", nullptr}, {"LA", nullptr},
        {"CB", nullptr}, {"AF", nullptr},     {"YU", nullptr},     {"", nullptr},  {"XX", nullptr},
        {"F1", nullptr}, {"US1", nullptr},
    };
    for (const Case &c : cases) {
        const auto key = flagCodeFor(QString::fromLatin1(c.code));
        if (c.key)
            EXPECT_EQ(key.value_or(QStringLiteral("<none>")), QString::fromLatin1(c.key)) << c.code;
        else
            EXPECT_FALSE(key.has_value()) << c.code << " gave " << qPrintable(key.value_or(QString()));
    }
}

QByteArray readFlag(const QString &key)
{
    // Flags come from the compiled-in resources. A key with no file, or a file that will not open,
    // gives an empty QByteArray.
    QFile file(QStringLiteral(":/zelvani/flags/%1.svg").arg(key));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Flags, OneLoadPerKeyAndFailuresAreNotRetried)
{
    QAtomicInt reads;
    QSemaphore gate;
    // The reader blocks on the semaphore until the test releases it, so all twenty loads of fr are
    // requested while the first read is still pending. Only fr gives real SVG; any other key gives
    // bytes that cannot be parsed.
    FlagLoader loader([&](const QString &key) {
        reads.fetchAndAddOrdered(1);
        gate.acquire();
        return key == QLatin1String("fr") ? readFlag(key) : QByteArray("not svg");
    });
    QList<QFuture<std::optional<FlagImage>>> loads;
    for (int i = 0; i < 20; ++i)
        loads.append(loader.load(QStringLiteral("fr")));
    gate.release();
    for (auto &load : loads)
        ASSERT_TRUE(waitForFuture(load));
    // Twenty requests during one pending read cause a single read and a single started load, and
    // every future gets its result.
    EXPECT_EQ(reads.loadRelaxed(), 1);
    EXPECT_EQ(loader.startedLoads(), 1);
    for (auto &load : loads)
        EXPECT_TRUE(load.result().has_value());
    ASSERT_TRUE(loader.cached(QStringLiteral("fr")).has_value());
    EXPECT_FALSE(loader.cached(QStringLiteral("fr"))->size.isEmpty());

    // The second permit lets the de read through. Its bytes fail to parse, so de is marked failed,
    // and the next load of de returns without calling the reader. A third read would find no
    // permit left and block.
    gate.release();
    auto broken = loader.load(QStringLiteral("de"));
    ASSERT_TRUE(waitForFuture(broken));
    EXPECT_FALSE(broken.result().has_value());
    EXPECT_TRUE(loader.hasFailed(QStringLiteral("de")));
    auto again = loader.load(QStringLiteral("de"));
    ASSERT_TRUE(waitForFuture(again));
    EXPECT_EQ(reads.loadRelaxed(), 2) << "a failed key is not read again";
}

TEST(Flags, EveryBadgeWaitingForTheSameFlagGetsIt)
{
    QSemaphore gate;
    FlagLoader loader([&](const QString &key) {
        gate.acquire();
        return readFlag(key);
    });
    std::vector<std::unique_ptr<FlagBadge>> badges;
    // Each setCode asks the loader for fr while the read is blocked, so all five badges wait on
    // one pending load.
    for (int i = 0; i < 5; ++i) {
        badges.push_back(std::make_unique<FlagBadge>());
        badges.back()->setLoader(&loader);
        badges.back()->setCode(QStringLiteral("FR"));
    }
    gate.release();
    // This load joins the one the badges started rather than starting another, as startedLoads ==
    // 1 confirms. settle then hands the result to every badge.
    auto load = loader.load(QStringLiteral("fr"));
    ASSERT_TRUE(waitForFuture(load));
    settle();
    for (const auto &badge : badges)
        EXPECT_TRUE(badge->hasImage());
    EXPECT_EQ(loader.startedLoads(), 1);
}

TEST(Flags, BadgeIgnoresTheLateFlagOfItsOldCode)
{
    QSemaphore gate;
    FlagLoader loader([&](const QString &key) {
        // Only fr waits on the gate; other keys load without blocking.
        if (key == QLatin1String("fr"))
            gate.acquire();
        return readFlag(key);
    });
    FlagBadge badge;
    badge.setLoader(&loader);
    badge.setCode(QStringLiteral("FR"));
    EXPECT_FALSE(badge.hasImage()) << "placeholder while loading";
    // MULTI has no flag key, so the badge drops its interest in fr and shows no code text.
    badge.setCode(QStringLiteral("MULTI"));
    EXPECT_EQ(badge.flagCodeText(), QString());
    gate.release();
    auto load = loader.load(QStringLiteral("fr"));
    ASSERT_TRUE(waitForFuture(load));
    settle();
    EXPECT_FALSE(badge.hasImage()) << "the old code's flag never shows";

    FlagBadge second;
    second.setLoader(&loader);
    // With fr cached, setCode sets the image within the call, and no turn of the event loop is
    // needed.
    second.setCode(QStringLiteral("fr"));
    EXPECT_TRUE(second.hasImage()) << "a loaded flag shows at once";
}

TEST(Flags, PrefetchStartsEachNewFlagOnceAndLaterBadgesShowItAtOnce)
{
    FlagLoader loader(
        [](const QString &key) { return key == QLatin1String("de") ? QByteArray("not svg") : readFlag(key); });
    // UK and EN are both the British flag; MULTI and XX have none; FR twice is one load.
    loader.prefetch({QStringLiteral("FR"), QStringLiteral(" uk "), QStringLiteral("EN"), QStringLiteral("MULTI"),
                     QStringLiteral("XX"), QStringLiteral("fr"), QStringLiteral("DE")});
    loader.prefetch({QStringLiteral("FR")}); // still loading: not started again
    EXPECT_EQ(loader.startedLoads(), 3);
    for (const char *key : {"fr", "gb", "de"}) {
        auto load = loader.load(QString::fromLatin1(key));
        ASSERT_TRUE(waitForFuture(load)) << key;
    }
    settle();
    // de's bytes are not SVG, so its load failed. Prefetching de again starts nothing, just as for
    // the loaded fr and gb.
    EXPECT_TRUE(loader.hasFailed(QStringLiteral("de")));
    loader.prefetch({QStringLiteral("FR"), QStringLiteral("GB"), QStringLiteral("DE")});
    EXPECT_EQ(loader.startedLoads(), 3) << "loaded and failed flags are not loaded again";

    FlagBadge badge;
    badge.setLoader(&loader);
    // UK maps to gb, which the prefetch already cached, so the badge has its image straight after
    // setCode without settling.
    badge.setCode(QStringLiteral("UK"));
    EXPECT_TRUE(badge.hasImage()) << "a prefetched flag shows in the badge's first frame";
}

// The flag as the vector drawing gives it in a badge of that size: covering the box, centred,
// cropped, with rounded corners, at the badge's pixels. Drawn eight times larger and averaged
// down, as drawing it straight at a few pixels leaves seams of half-covered pixels between its
// stripes.
QImage referenceFlag(const QString &key, const QSizeF &box, qreal radius, qreal dpr)
{
    // Eight times the pixels per side means 64 samples behind each output pixel, averaged by the
    // smooth scale below.
    const int fine = 8;
    // Rounded up so a fractional box still gets a whole last pixel: 18 x 12.5 at ratio 1 gives 18
    // x 13 pixels.
    const QSize pixels(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
    QImage large(pixels * fine, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::transparent);
    QSvgRenderer svg(readFlag(key));
    const QSizeF natural = svg.viewBoxF().size();
    // The larger ratio makes the flag cover the box, and the clip crops the overflow. For example,
    // a 60 x 30 view box in a 26 x 18 box scales by max(0.433, 0.6) = 0.6 to 36 x 18, placed at x
    // = -5.
    const qreal scale = std::max(box.width() / natural.width(), box.height() / natural.height());
    const QSizeF drawn = natural * scale;
    QPainter painter(&large);
    painter.setRenderHint(QPainter::Antialiasing);
    // After this scale, painting is in the badge's logical units, so the clip path and the render
    // rectangle use box coordinates.
    painter.scale(dpr * fine, dpr * fine);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), box), radius, radius);
    painter.setClipPath(clip);
    const QPointF corner((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2);
    svg.render(&painter, QRectF(corner, drawn));
    painter.end();
    // Smooth scaling averages the fine image down. Converting back keeps the format equal to the
    // painted image it is compared with.
    QImage image = large.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The ratio lets the test size the painted image from this one and have the badge draw in
    // logical units.
    image.setDevicePixelRatio(dpr);
    return image;
}

// Mean difference of two images of one size, 0 to 255 over all channels, each pixel taken with
// its neighbours: two good drawings of fine stripes at a badge's size differ in where each stripe
// falls within a pixel, a wrong crop, scale or colour shows all the same.
double meanDifference(const QImage &a, const QImage &b)
{
    // Averages one channel over a 3 x 3 neighbourhood. Pixels outside the image are skipped, so a
    // corner pixel averages 4 values and an edge pixel 6. The centre always counts, so n is never
    // zero.
    const auto around = [](const QImage &image, int x, int y, int channel) {
        double sum = 0;
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = x + dx;
                const int py = y + dy;
                if (px < 0 || py < 0 || px >= image.width() || py >= image.height())
                    continue;
                const QRgb p = image.pixel(px, py);
                // Channels 0 to 3 are red, green, blue and alpha.
                sum += channel == 0 ? qRed(p) : channel == 1 ? qGreen(p) : channel == 2 ? qBlue(p) : qAlpha(p);
                ++n;
            }
        return sum / n;
    };
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int channel = 0; channel < 4; ++channel)
                sum += std::abs(around(a, x, y, channel) - around(b, x, y, channel));
    // Dividing by four channels times the pixel count keeps the result on the 0 to 255 scale at
    // any size. Only a's dimensions are walked, so b is expected to be the same size.
    return sum / (4.0 * a.width() * a.height());
}

TEST(Flags, BadgeDrawsTheFlagAsTheVectorDrawingDoesAtEverySize)
{
    // Passing readFlag as the reader loads the real resources with no gate.
    FlagLoader loader(readFlag);
    struct Case {
        const char *code;
        QSizeF box;
        qreal radius;
        qreal dpr;
    };
    const Case cases[] = {
        {"FR", {26, 18}, 3, 1},   {"GB", {26, 18}, 3, 1}, {"US", {17, 12}, 2, 1},
        {"CH", {18, 12.5}, 2, 1}, {"NP", {16, 11}, 2, 1}, {"GB", {26, 18}, 3, 2},
        {"US", {18, 12.5}, 2, 2},
        // More pixels than the flag's raster: drawn from the vector drawing.
        {"GB", {200, 150}, 8, 1},
    };
    for (const Case &c : cases) {
        const QString code = QString::fromLatin1(c.code);
        FlagBadge badge;
        badge.setLoader(&loader);
        badge.setCode(code);
        // Every code here has a key. Loading it joins the badge's own load, so waitForFuture sees
        // that load finish.
        auto load = loader.load(*flagCodeFor(code));
        ASSERT_TRUE(waitForFuture(load)) << c.code;
        settle();
        ASSERT_TRUE(badge.hasImage()) << c.code;
        // Size and radius are set only after the image arrives, so the badge must fit the flag to
        // them when it paints.
        badge.setSize(c.box);
        badge.setRadius(c.radius);
        const QImage expected = referenceFlag(*flagCodeFor(code), c.box, c.radius, c.dpr);
        // Painted at the reference's pixel size and ratio, so both images cover the same pixels.
        QImage painted(expected.size(), QImage::Format_ARGB32_Premultiplied);
        painted.setDevicePixelRatio(c.dpr);
        painted.fill(Qt::transparent);
        QPainter painter(&painted);
        badge.paint(&painter);
        painter.end();
        // Good drawings differ by 3 at most here; a flag off centre or stretched, by 4 to 25.
        EXPECT_LT(meanDifference(painted, expected), 4.0)
            << c.code << " " << c.box.width() << "x" << c.box.height() << " at " << c.dpr;
    }
}

TEST(DirectionalFocus, PicksTheNearestControlThatWay)
{
    const QRectF from(100, 100, 50, 20);
    const QList<QRectF> candidates = {
        {100, 160, 50, 20}, // 0: below, same column, farther
        {100, 130, 50, 20}, // 1: right below
        {300, 125, 50, 20}, // 2: below-right, not in the column
        {100, 40, 50, 20},  // 3: above
        {200, 100, 50, 20}, // 4: right, same row
        {20, 100, 50, 20},  // 5: left
    };
    // Down picks 1 although 2 starts higher, 125 against 130, because 2 lies 150 to the right,
    // outside from's column.
    EXPECT_EQ(pickInDirection(from, candidates, FocusDirection::Down), 1);
    EXPECT_EQ(pickInDirection(from, candidates, FocusDirection::Up), 3);
    EXPECT_EQ(pickInDirection(from, candidates, FocusDirection::Right), 4);
    EXPECT_EQ(pickInDirection(from, candidates, FocusDirection::Left), 5);
    EXPECT_EQ(pickInDirection(from, {{300, 125, 50, 20}}, FocusDirection::Down), 0) << "out of the column still counts";
    // -1 means no candidate lies that way; otherwise the result is an index into the candidates.
    EXPECT_EQ(pickInDirection(from, {{100, 40, 50, 20}}, FocusDirection::Down), -1);
    EXPECT_EQ(pickInDirection(from, {}, FocusDirection::Down), -1);

    // Back above a poster, the Play button beside the poster, a row far below in Back's column:
    // Down goes to Play, which begins before the row does.
    const QRectF back(16, 16, 80, 36);
    // Play starts at y 400 and the row at 900, and Play wins although it lies 124 to the right of
    // Back's column.
    EXPECT_EQ(pickInDirection(back, {{16, 900, 136, 248}, {220, 400, 170, 44}}, FocusDirection::Down), 1);
    // A control that starts above the one it is measured from does not lie below it.
    EXPECT_EQ(pickInDirection({100, 100, 50, 40}, {{100, 90, 50, 80}}, FocusDirection::Down), -1);
    // The last card of a row and a card of the row below that starts under it and reaches
    // further right: Right has nowhere to go; Down finds it.
    const QRectF lastCard(1190, 233, 152, 274);
    const QRectF below(1240, 584, 152, 274);
    // below starts at x 1240, inside lastCard's span of 1190 to 1342, so it is not to the right.
    // It starts at y 584, past lastCard's bottom at 507, so Down takes it.
    EXPECT_EQ(pickInDirection(lastCard, {below}, FocusDirection::Right), -1);
    EXPECT_EQ(pickInDirection(lastCard, {below}, FocusDirection::Down), 0);
}

TEST(DirectionalFocus, MovesBetweenVisibleTabFocusableItems)
{
    QQuickWindow window;
    window.resize(400, 300);
    auto makeItem = [&](qreal x, qreal y, bool focusable = true) {
        auto *item = new QQuickItem(window.contentItem());
        item->setPosition({x, y});
        item->setSize({80, 30});
        // The items are 80 x 30 in one column at y 10, 50, 90 and 150, so Down from top meets the
        // hidden one and the non-focusable one before bottom.
        item->setActiveFocusOnTab(focusable);
        return item;
    };
    QQuickItem *top = makeItem(10, 10);
    QQuickItem *hidden = makeItem(10, 50);
    hidden->setVisible(false);
    makeItem(10, 90, false);
    QQuickItem *bottom = makeItem(10, 150);
    // The window is shown before forceActiveFocus so the item can gain active focus, which the
    // assert checks.
    window.show();
    top->forceActiveFocus();
    ASSERT_TRUE(top->hasActiveFocus());
    EXPECT_TRUE(moveFocus(top, FocusDirection::Down));
    EXPECT_TRUE(bottom->hasActiveFocus()) << "hidden and non-focusable items are skipped";
    // With nothing below, moveFocus returns false and leaves the focus where it was.
    EXPECT_FALSE(moveFocus(bottom, FocusDirection::Down));
    EXPECT_TRUE(bottom->hasActiveFocus());
}

TEST(Gamepad, ButtonsBecomeKeys)
{
    EXPECT_EQ(keyForControllerButton(SDL_CONTROLLER_BUTTON_DPAD_UP), Qt::Key_Up);
    EXPECT_EQ(keyForControllerButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN), Qt::Key_Down);
    EXPECT_EQ(keyForControllerButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT), Qt::Key_Left);
    EXPECT_EQ(keyForControllerButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), Qt::Key_Right);
    EXPECT_EQ(keyForControllerButton(SDL_CONTROLLER_BUTTON_A), Qt::Key_Select);
    EXPECT_EQ(keyForControllerButton(SDL_CONTROLLER_BUTTON_B), Qt::Key_Back);
    // A button with no mapping gives 0 rather than a key.
    EXPECT_EQ(keyForControllerButton(SDL_CONTROLLER_BUTTON_GUIDE), 0);
}

class KeyRecorder : public QQuickItem
{
public:
    // Each press as its key code and whether it was an auto-repeat; releases are not recorded.
    QList<std::pair<int, bool>> keys; // key, auto-repeat
protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append({event->key(), event->isAutoRepeat()}); }
};

TEST(Gamepad, StartsWithoutPadAndDeliversKeysToTheFocusedItem)
{
    QQuickWindow window;
    window.resize(200, 200);
    auto *recorder = new KeyRecorder;
    recorder->setParentItem(window.contentItem());
    recorder->setSize({100, 100});
    window.show();
    recorder->forceActiveFocus();

    GamepadBridge bridge(&window);
    bridge.start(); // no pad here; whether SDL starts or not, nothing fails
    settle();
    // Buttons are fed in as if from a pad. A pressed then released gives one Select press, and the
    // held D-pad down gives a press followed by repeats.
    bridge.sendButton(SDL_CONTROLLER_BUTTON_A, true);
    bridge.sendButton(SDL_CONTROLLER_BUTTON_A, false);
    bridge.sendButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    QElapsedTimer clock;
    clock.start();
    // Waits up to 2 s for three presses. The third comes only from the held D-pad's repeat, so the
    // release must come after this loop.
    while (recorder->keys.size() < 3 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    bridge.sendButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    ASSERT_GE(recorder->keys.size(), 3);
    EXPECT_EQ(recorder->keys[0], std::make_pair(int(Qt::Key_Select), false));
    EXPECT_EQ(recorder->keys[1], std::make_pair(int(Qt::Key_Down), false));
    EXPECT_EQ(recorder->keys[2], std::make_pair(int(Qt::Key_Down), true)) << "a held D-pad repeats";
}

TEST(FocusableCard, HeldEnterActivatesOnce)
{
    QQuickWindow window;
    window.resize(200, 200);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Zelvani.Controls\n"
                      "FocusableCard { width: 100; height: 40; property int taps: 0; onActivated: taps++ }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << qPrintable(component.errorString());
    auto *card = qobject_cast<QQuickItem *>(object.get());
    card->setParentItem(window.contentItem());
    window.show();
    card->forceActiveFocus();
    ASSERT_TRUE(card->hasActiveFocus());
    // One plain press of Return and then three auto-repeats, as a held key sends; only the first
    // may activate the card.
    for (bool repeat : {false, true, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeat);
        // Sent to the window, which delivers the key to the item with active focus.
        QCoreApplication::sendEvent(&window, &press);
    }
    EXPECT_EQ(card->property("taps").toInt(), 1);
}

} // namespace
