/*
 * Builds the answers a well-behaved host gives on each request path: a playlist, an XMLTV guide,
 * fixed JSON for the metadata and version services, a zip-typed package, a PNG and a video body.
 * Paths are checked one by one, and any path not listed gets a 404 with body "no". Requests to the
 * Xtream endpoint are answered from a static table keyed by action. The package bytes are also
 * exposed through roadPackage().
 */
#include "roadanswers.h"

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QImage>

namespace zelvani::httpfuzz {

namespace {

// Draws an 8×8 solid red image and encodes it as PNG into the byte array through a QBuffer opened
// for writing on it.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The single programme runs from 600 s before the call to 1800 s after it, so a guide fetched at
// any time always has one programme on air. Times are UTC, hence the fixed " +0000" offset in each
// stamp.
QByteArray guideXml()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto stamp = [](const QDateTime &t) { return t.toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
    return "<?xml version=\"1.0\"?>\n<tv><channel id=\"c1\"><display-name>One</display-name></channel>"
           "<programme start=\"" + stamp(now.addSecs(-600)) + "\" stop=\"" + stamp(now.addSecs(1800))
         + "\" channel=\"c1\"><title>News</title></programme></tv>\n";
}

} // namespace

QByteArray roadPackage()
{
    // 4096 copies of 'z', identical on every call.
    return QByteArray(4096, 'z');
}

TestHttpResponse goodRoadAnswer(const QString &path, const QString &action)
{
    // Function-local static: the PNG is encoded once, on the first call, and reused by every later
    // answer.
    static const QByteArray png = pngBytes();
    if (path == u"/list.m3u")
        return TestHttpResponse::make(200, "#EXTM3U\n#EXTINF:-1,One\nhttp://streams.example/1.ts\n");
    if (path == u"/xmltv.php")
        return TestHttpResponse::make(200, guideXml(), "application/xml");
    if (path == u"/api/tmdb.php")
        return TestHttpResponse::json(R"({"ok":true})");
    if (path == u"/api/player/version.php")
        return TestHttpResponse::json(R"({"ok":true,"version":"9.9.9","build":99})");
    if (path == u"/pkg.zip")
        return TestHttpResponse::make(200, roadPackage(), "application/zip");
    if (path == u"/img.png")
        return TestHttpResponse::make(200, png, "image/png");
    if (path == u"/trailer.mp4")
        return TestHttpResponse::make(200, QByteArray(512, 't'), "video/mp4");
    if (path != u"/player_api.php")
        return TestHttpResponse::make(404, "no");
    // The empty key answers the account request, which carries no action.
    static const QHash<QString, QByteArray> answers = {
        {"", R"({"user_info":{"status":"Active","exp_date":"1900000000","active_cons":"0","max_connections":"2"}})"},
        {"get_live_categories", R"([{"category_id":"1","category_name":"News"}])"},
        {"get_live_streams", R"([{"stream_id":1,"name":"One","category_id":"1"}])"},
        {"get_vod_categories", R"([{"category_id":"2","category_name":"Films"}])"},
        {"get_vod_streams", R"([{"stream_id":2,"name":"A Film","category_id":"2"}])"},
        {"get_series_categories", R"([{"category_id":"3","category_name":"Shows"}])"},
        {"get_series", R"([{"series_id":3,"name":"A Show","category_id":"3"}])"},
        {"get_short_epg", R"({"epg_listings":[{"title":"News","start_timestamp":"1700000000","stop_timestamp":"1700003600"}]})"},
        {"get_series_info", R"({"episodes":{"1":[{"id":"7","episode_num":1,"title":"Pilot"}]}})"},
    };
    // An action missing from the table gets an empty JSON array, e.g. "get_vod_info" gets "[]".
    return TestHttpResponse::json(answers.value(action, "[]"));
}

} // namespace zelvani::httpfuzz
