// test-labels: net
// The image cache against a loopback server: decoding at display size, the memory and disk
// caches, the fetch limit, the failure hold, and hostile answers.
#include "imagecache.h"

#include "testhttpserver.h"
#include "waituntil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace zelvani;

namespace {

// Encodes a solid-colour picture of the given size as PNG bytes in memory, so the loopback server
// serves real, decodable image data.
QByteArray pngBytes(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Filled by the callback. `done` tells a load that answered with a null image, which is how
// failures answer, apart from one that has not answered yet.
struct Result {
    bool done = false;
    QImage image;
};

// Asks and waits for the answer.
QImage load(ImageCache &cache, const QString &url, QSize size, bool cover = true)
{
    // The callback captures `result` by reference, so `load` must not return before it has run.
    // `waitUntil` below gives it the time to do so.
    QObject receiver;
    Result result;
    cache.request(url, size, cover, &receiver, [&result](const QImage &image) {
        result.done = true;
        result.image = image;
    });
    // If no answer comes in time, the failure is recorded with the URL, and the default null image
    // is returned.
    EXPECT_TRUE(waitUntil([&] { return result.done; })) << qPrintable(url);
    return result.image;
}

class ImageCacheTest : public testing::Test
{
protected:
    // Every cache built from this uses the fixture's temporary directory as its disk cache. So two
    // caches made in one test see the same files, which the first test relies on.
    ImageCache::Options options()
    {
        ImageCache::Options o;
        o.diskDir = disk.path();
        return o;
    }
    QTemporaryDir disk;
    TestHttpServer server;
};

} // namespace

TEST_F(ImageCacheTest, DecodesAtDisplaySizeAndKeepsTheBytesOnDisk)
{
    server.route("/p.png", TestHttpResponse::make(200, pngBytes(400, 600), "image/png"));
    const QString url = server.url("/p.png");
    {
        ImageCache cache(options());
        struct Case {
            QSize size;
            bool cover;
            QSize decoded;
        };
        // Worked numbers for the 400x600 source. Cover for 100x100 scales by max(100/400, 100/600)
        // = 0.25, giving 100x150. Fit scales by the smaller ratio, 1/6, giving 66.67x100, shown as
        // 66x100. Cover for 800x800 would need 2x, so it stays at 400x600.
        const Case cases[] = {
            {{100, 100}, true, {100, 150}},  // covers the box
            {{100, 100}, false, {66, 100}},  // fits in it
            {{800, 800}, true, {400, 600}},  // never larger than the picture
        };
        for (const Case &c : cases)
            EXPECT_EQ(load(cache, url, c.size, c.cover).size(), c.decoded) << c.size.width() << c.cover;
        EXPECT_EQ(server.requestCount("/p.png"), 1); // one fetch, decoded for each size
        // `cached` answers at once, without a request, for a size and mode already decoded.
        EXPECT_TRUE(cache.cached(url, {100, 100}, true).has_value());
        // The disk copy is written in the background, so the check for the file waits for that
        // work first.
        cache.waitForBackgroundWork();
        EXPECT_TRUE(QFile::exists(disk.path() + "/" + imageCacheFileName(url)));
    }
    ImageCache again(options()); // a new run: from disk, not from the network
    // The second cache finds the bytes under `imageCacheFileName(url)` and decodes them for a new
    // size. Cover 50x50 from 400x600 scales by 0.125, giving 50x75, and the server count stays at
    // one.
    EXPECT_EQ(load(again, url, {50, 50}).size(), QSize(50, 75));
    EXPECT_EQ(server.requestCount("/p.png"), 1);
}

TEST_F(ImageCacheTest, FailuresLookFailedAndAreNotRetriedForFiveMinutes)
{
    server.route("/html", TestHttpResponse::make(200, "<html>not a picture</html>", "text/html"));
    server.route("/missing", TestHttpResponse::make(404, "no"));
    // A valid small PNG followed by 4000 zero bytes. The body is larger than the 2000-byte limit
    // set below, even though it starts as a decodable picture.
    server.route("/big", TestHttpResponse::make(200, pngBytes(10, 10) + QByteArray(4000, '\0'), "image/png"));
    ImageCache::Options o = options();
    o.maxBodyBytes = 2000;
    ImageCache cache(o);
    // A fake clock in milliseconds. Moving `now` forward ends the failure hold without the test
    // having to wait.
    qint64 now = 1000;
    cache.setClock([&now] { return now; });
    // Each failure kind is asked for twice. The second answer comes from the hold, so the server
    // still counts one request.
    for (const char *path : {"/html", "/missing", "/big"}) {
        EXPECT_TRUE(load(cache, server.url(path), {20, 20}).isNull()) << path;
        EXPECT_TRUE(load(cache, server.url(path), {20, 20}).isNull()) << path;
        EXPECT_EQ(server.requestCount(path), 1) << path;
        EXPECT_TRUE(cache.isHeldAsFailed(server.url(path)));
    }
    cache.waitForBackgroundWork();
    EXPECT_TRUE(QDir(disk.path()).entryList(QDir::Files).isEmpty()); // nothing kept of them
    // Exactly five minutes later the hold for /missing has run out. A second request goes out, and
    // it still fails.
    now += 5 * 60 * 1000;
    EXPECT_TRUE(load(cache, server.url("/missing"), {20, 20}).isNull());
    EXPECT_EQ(server.requestCount("/missing"), 2);

    // Only http(s): other schemes fail at once, without a request.
    for (const char *url : {"file:///etc/hostname", "data:image/png;base64,AAAA", "ftp://127.0.0.1/x.png", ""})
        EXPECT_TRUE(load(cache, QString::fromLatin1(url), {20, 20}).isNull()) << url;
    // Four requests in total: the three paths once each, plus /missing again. None of the four
    // non-http URLs, the empty one included, adds a request.
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(ImageCacheTest, SixFetchesAtATimeAndCancelledWaitsAreNotFetched)
{
    TestHttpResponse slow = TestHttpResponse::make(200, pngBytes(20, 20), "image/png");
    // The 300 ms delay keeps the first fetches open while all ten are queued, so the in-flight
    // count can be read at its limit.
    slow.delayMs = 300;
    server.route("/slow/*", slow);
    ImageCache cache(options());
    QObject receiver;
    std::atomic<int> answered{0};
    QList<quint64> tickets;
    for (int i = 0; i < 10; ++i)
        tickets.append(cache.request(server.url(QStringLiteral("/slow/%1.png").arg(i)), {10, 10}, true, &receiver,
                                     [&answered](const QImage &) { ++answered; }));
    // Six fetches run at once, and the other four wait in the queue.
    EXPECT_EQ(cache.fetchesInFlight(), 6);
    cache.cancel(tickets.at(9)); // still queued: dropped
    // Waits for the nine answers of the requests that were not cancelled.
    ASSERT_TRUE(waitUntil([&] { return answered == 9; }));
    cache.waitForBackgroundWork();
    // The server saw nine requests and the cache started nine fetches, so the cancelled wait was
    // never fetched.
    EXPECT_EQ(server.requests().size(), 9);
    EXPECT_EQ(cache.fetchesStarted(), 9);
}

TEST_F(ImageCacheTest, MemoryAndDiskStayUnderTheirCaps)
{
    // The colour depends on the path length. For example, "/img/5.png" has 10 characters and gives
    // red 70, while "/img/15.png" has 11 and gives 77. One-digit and two-digit indices therefore
    // get different bodies.
    server.route("/img/*", [](const TestHttpRequest &request) {
        return TestHttpResponse::make(200, pngBytes(200, 300, QColor(request.path.size() * 7 % 255, 10, 10)), "image/png");
    });
    ImageCache::Options o = options();
    o.memoryCapBytes = 200 * 1024;
    o.diskCapBytes = 8 * 1024;
    ImageCache cache(o);
    for (int i = 0; i < 30; ++i) {
        EXPECT_FALSE(load(cache, server.url(QStringLiteral("/img/%1.png").arg(i)), {100, 150}).isNull());
        // Checked after every load, so the memory cap must hold at each step and not only at the
        // end.
        EXPECT_LE(cache.memoryBytes(), o.memoryCapBytes);
    }
    cache.waitForBackgroundWork();
    // Trimming the disk can lag behind the writes. Each poll first waits for background work, then
    // compares the cache's own count with the cap.
    ASSERT_TRUE(waitUntil([&] { cache.waitForBackgroundWork(); return cache.diskBytes() <= o.diskCapBytes; }));
    qint64 onDisk = 0;
    // The sizes of the files actually present are summed separately, so the cache's own count is
    // not the only witness.
    for (const QFileInfo &file : QDir(disk.path()).entryInfoList(QDir::Files))
        onDisk += file.size();
    EXPECT_LE(onDisk, o.diskCapBytes);
}

TEST_F(ImageCacheTest, ADamagedDiskCopyIsFetchedAgain)
{
    server.route("/p.png", TestHttpResponse::make(200, pngBytes(40, 40), "image/png"));
    const QString url = server.url("/p.png");
    // The damaged file is written under the exact name the cache uses, before the cache exists. A
    // 40x40 result with one fetch shows that an undecodable disk copy counts as a miss.
    QFile damaged(disk.path() + "/" + imageCacheFileName(url));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("garbage");
    damaged.close();
    ImageCache cache(options());
    EXPECT_EQ(load(cache, url, {40, 40}).size(), QSize(40, 40));
    EXPECT_EQ(server.requestCount("/p.png"), 1);
}
