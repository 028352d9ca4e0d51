/*
 * Builds the ordered list of streams the trailer page tries from one manifest.
 * buildTrailerCandidates can take up to four candidates: the HLS stream with the best height
 * score, the best video-only stream paired with the best audio-only stream, a second video-only
 * stream at 720 lines or fewer with the same audio, and the tallest muxed stream. Video-only
 * streams are ranked by scoreVideoStream, which adds container and codec bonuses to heightScore.
 * Every URL passes through usableStreamUrl, and a URL that comes back empty is never added.
 */
#include "trailerstreams.h"

#include "httpclient.h"

#include <algorithm>

namespace zelvani {

namespace {

// 1080 ranks first, then 720, then 1081–1440, then anything taller, then 480–1079. Below 480 the
// height itself is the score, so 360 scores 360 and an unknown height of 0 scores 0.
int heightScore(int h)
{
    if (h == 1080)
        return 1000;
    if (h == 720)
        return 850;
    if (h > 1080 && h <= 1440)
        return 780;
    if (h > 1440)
        return 700;
    if (h >= 480)
        return 600;
    return h;
}

// Headers stay empty. With no audioUrl the candidate takes its sound from the video stream.
TrailerStreamCandidate candidateFrom(const TrailerStream &video, const QString &audioUrl = {})
{
    return {usableStreamUrl(video.url), usableStreamUrl(audioUrl), trailerQualityLabel(video.qualityLabel, video.height), {}};
}

} // namespace

QString usableStreamUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    return isHttpUrl(trimmed) ? trimmed : QString();
}

// For example, 1080p mp4 avc1 scores 1000+300+400 = 1700, 1440p webm vp9 scores 780+150 = 930, and
// 2160p mp4 av01 scores 700+300-100 = 900.
int scoreVideoStream(const TrailerStream &stream)
{
    int score = heightScore(stream.height);
    if (stream.container.toLower() == QLatin1String("mp4"))
        score += 300;
    const QString codec = stream.videoCodec.toLower();
    if (codec.startsWith(QLatin1String("avc")) || codec.contains(QLatin1String("h264")))
        score += 400;
    else if (codec.startsWith(QLatin1String("vp9")) || codec.startsWith(QLatin1String("vp09")))
        score += 150;
    else if (codec.startsWith(QLatin1String("av01")))
        score -= 100;
    return score;
}

std::optional<TrailerStream> bestAudioStream(const QList<TrailerStream> &streams)
{
    if (streams.isEmpty())
        return std::nullopt;
    // The sort runs on a copy: mp4 comes before other containers, then the higher bitrate wins. A
    // stable sort keeps manifest order on full ties.
    QList<TrailerStream> sorted = streams;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TrailerStream &a, const TrailerStream &b) {
        const bool aMp4 = a.container.toLower() == QLatin1String("mp4");
        const bool bMp4 = b.container.toLower() == QLatin1String("mp4");
        if (aMp4 != bMp4)
            return aMp4;
        return a.bitrate > b.bitrate;
    });
    return sorted.first();
}

QString trailerQualityLabel(const QString &qualityLabel, int height)
{
    const QString label = qualityLabel.trimmed();
    if (!label.isEmpty())
        return label;
    if (height < 1)
        return QStringLiteral("HD");
    return QString::number(height) + QLatin1Char('p');
}

TrailerCandidates buildTrailerCandidates(const TrailerManifest &manifest)
{
    TrailerCandidates result;
    QStringList used;
    // Skips empty URLs and URLs already taken, so a slot can drop out and the list may hold fewer
    // than four, even none.
    const auto add = [&](const TrailerStreamCandidate &candidate) {
        if (candidate.videoUrl.isEmpty() || used.contains(candidate.videoUrl))
            return;
        used.append(candidate.videoUrl);
        result.append(candidate);
    };

    // The first of the highest height score, in manifest order.
    const TrailerStream *hls = nullptr;
    for (const TrailerStream &s : manifest.hls) {
        // Strict comparison keeps the earlier stream on equal scores.
        if (!hls || heightScore(s.height) > heightScore(hls->height))
            hls = &s;
    }
    if (hls)
        add(candidateFrom(*hls));

    // An audio-only stream without a usable URL is no separate audio.
    QList<TrailerStream> audioStreams;
    for (const TrailerStream &s : manifest.audioOnly) {
        if (!usableStreamUrl(s.url).isEmpty())
            audioStreams.append(s);
    }
    const std::optional<TrailerStream> audio = bestAudioStream(audioStreams);
    // Without a usable audio stream, video-only streams are left out entirely.
    if (audio && !manifest.videoOnly.isEmpty()) {
        QList<TrailerStream> videos = manifest.videoOnly;
        std::stable_sort(videos.begin(), videos.end(), [](const TrailerStream &a, const TrailerStream &b) {
            const int sa = scoreVideoStream(a);
            const int sb = scoreVideoStream(b);
            return sa != sb ? sa > sb : a.bitrate > b.bitrate;
        });
        const TrailerStream &best = videos.first();
        add(candidateFrom(best, audio->url));
        if (best.height > 720) {
            // Takes the best-scored stream at or under 720 lines, which is not always the tallest
            // one. Only this search excludes the best stream's URL; add repeats that check against
            // every earlier candidate.
            const auto lower = std::find_if(videos.cbegin(), videos.cend(), [&](const TrailerStream &s) {
                return s.height <= 720 && s.url != best.url;
            });
            if (lower != videos.cend())
                add(candidateFrom(*lower, audio->url));
        }
    }

    if (!manifest.muxed.isEmpty()) {
        QList<TrailerStream> muxed = manifest.muxed;
        std::stable_sort(muxed.begin(), muxed.end(), [](const TrailerStream &a, const TrailerStream &b) {
            // Muxed streams are ranked by height and bitrate only; codec and container play no
            // part.
            return a.height != b.height ? a.height > b.height : a.bitrate > b.bitrate;
        });
        add(candidateFrom(muxed.first()));
    }
    return result;
}

} // namespace zelvani
