// The trailer resolver's pure parts: scores, labels, the audio pick, the candidates of a manifest,
// yt-dlp's answer read into the four lists, the key check and the arguments it gets.
#include "trailerextractor.h"
#include "trailerstreams.h"

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// The values follow TrailerStream's field order: url, container, bitrate, height, codec, label.
TrailerStream video(const char *url, int height, const char *container = "mp4", const char *codec = "avc1.640028",
                    qint64 bitrate = 1000, const char *label = "")
{
    return {QString::fromLatin1(url), QString::fromLatin1(container), bitrate, height, QString::fromLatin1(codec),
            QString::fromLatin1(label)};
}

// Audio streams have height 0 and an empty codec and label.
TrailerStream audio(const char *url, const char *container, qint64 bitrate)
{
    return {QString::fromLatin1(url), QString::fromLatin1(container), bitrate, 0, {}, {}};
}

// Like videoUrls in the resolver tests, but the label is added in brackets so label choice is
// checked too.
QStringList describe(const TrailerCandidates &candidates)
{
    QStringList out;
    for (const TrailerStreamCandidate &c : candidates)
        out << c.videoUrl + (c.hasSeparateAudio() ? QStringLiteral(" + ") + c.audioUrl : QString()) + QStringLiteral(" [")
                + c.label + QLatin1Char(']');
    return out;
}

} // namespace

TEST(TrailerStreams, ScoreByHeightContainerAndCodec)
{
    // The heights sit on either side of steps (479/480, 1079/1081, 1440/1441), and the container
    // and codec names vary in case ("MP4", "H264").
    const struct {
        TrailerStream stream;
        int score;
    } cases[] = {
        {video("u", 1080, "mp4", "avc1.640028"), 1700},
        {video("u", 2160, "webm", "av01.0.12M.08"), 600},
        {video("u", 720, "webm", "vp9"), 1000},
        {video("u", 1440, "MP4", "vp09.00.50.08"), 1230},
        {video("u", 1081, "webm", "vp8"), 780},
        {video("u", 1441, "webm", ""), 700},
        {video("u", 1079, "webm", ""), 600},
        {video("u", 480, "webm", ""), 600},
        {video("u", 479, "webm", ""), 479},
        {video("u", 360, "mp4", "H264"), 1060},
        {video("u", 0, "mp4", "avc1"), 700},
        {video("u", 720, "mp4", "av01"), 1050},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scoreVideoStream(c.stream), c.score) << c.stream.height << " " << c.stream.videoCodec.toStdString();
}

TEST(TrailerStreams, QualityLabels)
{
    const struct {
        const char *label;
        int height;
        const char *expected;
    } cases[] = {{" 720p60 ", 720, "720p60"}, {"", 0, "HD"}, {"  ", -1, "HD"}, {"", 480, "480p"}, {"", 1080, "1080p"}};
    for (const auto &c : cases)
        EXPECT_EQ(trailerQualityLabel(QString::fromLatin1(c.label), c.height), QString::fromLatin1(c.expected)) << c.label;
}

TEST(TrailerStreams, BestAudioPrefersMp4ThenBitrateKeepingManifestOrder)
{
    EXPECT_FALSE(bestAudioStream({}));
    // The mp4 at 129000 beats both the webm at 160000 and the lower mp4.
    EXPECT_EQ(bestAudioStream({audio("opus", "webm", 160000), audio("m4a-low", "mp4", 48000), audio("m4a", "mp4", 129000)})->url,
              "m4a");
    // On a full tie the first stream in manifest order is kept.
    EXPECT_EQ(bestAudioStream({audio("first", "webm", 100), audio("second", "webm", 100)})->url, "first");
}

TEST(TrailerStreams, CandidatesOfAManifest)
{
    const struct Case {
        const char *name;
        TrailerManifest manifest;
        QStringList expected;
    } cases[] = {
        {"only muxed: the highest, then the higher bitrate",
         {{}, {video("https://cdn/m360", 360), video("https://cdn/m720a", 720, "mp4", "avc1", 500),
               video("https://cdn/m720b", 720, "mp4", "avc1", 900, "720p")}, {}, {}},
         {"https://cdn/m720b [720p]"}},
        {"all four kinds, in order",
         {{video("https://cdn/h720.m3u8", 720), video("https://cdn/h1080.m3u8", 1080, "mp4", "avc1", 1, "1080p")},
          {video("https://cdn/m360", 360)},
          {video("https://cdn/v2160", 2160, "webm", "av01"), video("https://cdn/v1080", 1080), video("https://cdn/v720", 720)},
          {audio("https://cdn/opus", "webm", 160000), audio("https://cdn/m4a", "mp4", 128000)}},
         {"https://cdn/h1080.m3u8 [1080p]", "https://cdn/v1080 + https://cdn/m4a [1080p]",
          "https://cdn/v720 + https://cdn/m4a [720p]", "https://cdn/m360 [360p]"}},
        {"best video 720p: no second video",
         {{}, {}, {video("https://cdn/v720", 720), video("https://cdn/v480", 480)}, {audio("https://cdn/a", "mp4", 1)}},
         {"https://cdn/v720 + https://cdn/a [720p]"}},
        {"equal scores: the higher bitrate first",
         {{}, {}, {video("https://cdn/low", 1080, "mp4", "avc1", 10), video("https://cdn/high", 1080, "mp4", "avc1", 20)},
          {audio("https://cdn/a", "mp4", 1)}},
         {"https://cdn/high + https://cdn/a [1080p]"}},
        {"hls and muxed pick of one URL: one candidate",
         {{video("https://cdn/same", 720)}, {video("https://cdn/same", 720)}, {}, {}}, {"https://cdn/same [720p]"}},
        {"no audio-only stream: no video-only candidate",
         {{}, {video("https://cdn/m", 360)}, {video("https://cdn/v", 1080)}, {}}, {"https://cdn/m [360p]"}},
        {"no stream at all", {}, {}},
        {"streams that are not http(s) count as empty",
         {{video("file:///etc/passwd", 1080)},
          {video("javascript:alert(1)", 720)},
          {video("/local/file", 1080), video("https://cdn/v720", 720)},
          {audio("https://cdn/a-webm", "webm", 1), audio("file:///tmp/a.m4a", "mp4", 999999)}},
         {"https://cdn/v720 + https://cdn/a-webm [720p]"}},
        {"audio only from a local file: no separate audio at all",
         {{}, {}, {video("https://cdn/v", 720)}, {audio("file:///a", "mp4", 1)}}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describe(buildTrailerCandidates(c.manifest)).join(" | ").toStdString(), c.expected.join(" | ").toStdString())
            << c.name;
}

TEST(TrailerExtractor, KeysThatMayReachTheCommandLine)
{
    const struct {
        const char *key;
        bool valid;
    } cases[] = {
        {"dQw4w9WgXcQ", true}, {"-_aZ09-_aZ0", true}, {"dQw4w9WgXc", false}, {"dQw4w9WgXcQQ", false},
        {"dQw4 9WgXcQ", false}, {"../../etc/p", false}, {"dQw4w9WgX%Q", false}, {"dQw4w9WgX;Q", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isValidTrailerKey(QString::fromLatin1(c.key)), c.valid) << c.key;
}

TEST(TrailerExtractor, ArgumentsAndWatchPage)
{
    const QStringList args = ytDlpArguments("dQw4w9WgXcQ", TrailerClientProfile::AndroidVr);
    EXPECT_EQ(args, (QStringList{"--ignore-config", "--no-playlist", "-J", "--extractor-args",
                                 "youtube:player_client=android_vr;player_skip=webpage", "--",
                                 "https://www.youtube.com/watch?v=dQw4w9WgXcQ"}));
    QStringList clients;
    for (TrailerClientProfile p : trailerClientProfiles())
        clients << trailerClientName(p);
    // The resolver asks the profiles in this order.
    EXPECT_EQ(clients, (QStringList{"android", "ios", "android_vr", "web"}));
    // The page's link keeps the key as given, encoded as the value of "v".
    EXPECT_EQ(trailerWatchUrl(" a&b=c#d ").toString(QUrl::FullyEncoded),
              "https://www.youtube.com/watch?v=%20a%26b%3Dc%23d%20");
}

TEST(TrailerExtractor, ManifestFromYtDlpAnswer)
{
    const QByteArray json = R"({"id":"k","formats":[
        {"url":"https://h/a.m3u8","protocol":"m3u8_native","vcodec":"avc1.4d401f","acodec":"mp4a.40.2","ext":"mp4","tbr":1500.5,"height":720,"format_note":"720p"},
        {"url":"https://h/sb","protocol":"mhtml","vcodec":"none","acodec":"none","ext":"mhtml"},
        {"url":"https://h/hlsv","protocol":"m3u8","vcodec":"avc1","acodec":"none","ext":"mp4"},
        {"url":"https://h/m","protocol":"https","vcodec":"avc1.42001E","acodec":"mp4a.40.2","ext":"mp4","tbr":400,"height":360,"format_note":"360p"},
        {"url":"https://h/v","protocol":"https","vcodec":"vp9","acodec":"none","ext":"webm","tbr":2000,"height":1080,"format_note":"1080p"},
        {"url":"https://h/a","protocol":"https","vcodec":"none","acodec":"mp4a.40.2","ext":"m4a","tbr":129.5,"format_note":"medium"},
        {"url":"https://h/d","protocol":"http_dash_segments","vcodec":"avc1","acodec":"none","ext":"mp4"},
        {"url":"https://h/n","protocol":"https","vcodec":null,"acodec":null,"ext":"mp4","height":null,"tbr":null},
        "not a format", {"protocol":"https"}
    ]})";
    const std::optional<TrailerManifest> m = parseYtDlpManifest(json);
    ASSERT_TRUE(m);
    // The storyboard, the m3u8 stream without audio and the dash-segment stream go into no list.
    ASSERT_EQ(m->hls.size(), 1);
    EXPECT_EQ(m->hls[0].url, "https://h/a.m3u8");
    // tbr is multiplied by 1000, so 1500.5 becomes 1500500 and 129.5 becomes 129500.
    EXPECT_EQ(m->hls[0].bitrate, 1500500);
    EXPECT_EQ(m->hls[0].height, 720);
    ASSERT_EQ(m->muxed.size(), 3); // unknown codecs count as present
    EXPECT_EQ(m->muxed[0].qualityLabel, "360p");
    EXPECT_EQ(m->muxed[1].height, 0);
    ASSERT_EQ(m->videoOnly.size(), 1);
    EXPECT_EQ(m->videoOnly[0].container, "webm");
    EXPECT_EQ(m->videoOnly[0].videoCodec, "vp9");
    ASSERT_EQ(m->audioOnly.size(), 1);
    EXPECT_EQ(m->audioOnly[0].container, "mp4"); // m4a counts as mp4
    EXPECT_EQ(m->audioOnly[0].bitrate, 129500);

    // The answer must be a top-level object with a "formats" array; truncated JSON and a formats
    // object are rejected, while an empty array is accepted.
    for (const char *bad : {"", "not json", "[1,2]", R"({"formats":{}})", R"({"title":"x"})", "{\"formats\":[", "null"})
        EXPECT_FALSE(parseYtDlpManifest(bad)) << bad;
    EXPECT_TRUE(parseYtDlpManifest(R"({"formats":[]})"));
}
