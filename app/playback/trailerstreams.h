#pragma once

// What a trailer's stream manifest holds and the pure choices made from it: which streams become
// candidates the page tries in order, how a video-only stream is scored, which audio-only stream
// goes with it, and the quality label shown in the top bar.

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <optional>

namespace zelvani {

struct TrailerStream {
    QString url;
    QString container;   // "mp4", "webm", ...
    qint64 bitrate = 0;  // bits per second
    int height = 0;      // streams with picture only
    QString videoCodec;
    QString qualityLabel;
};

// The four lists the resolver reads; the last three are the streams that are not HLS.
struct TrailerManifest {
    QList<TrailerStream> hls;       // picture and sound
    QList<TrailerStream> muxed;
    QList<TrailerStream> videoOnly;
    QList<TrailerStream> audioOnly;
};

struct TrailerStreamCandidate {
    QString videoUrl;
    QString audioUrl; // empty: the video stream carries the sound
    QString label;
    QMap<QString, QString> headers; // always empty

    bool hasSeparateAudio() const { return !audioUrl.isEmpty(); }
    friend bool operator==(const TrailerStreamCandidate &, const TrailerStreamCandidate &) = default;
};

using TrailerCandidates = QList<TrailerStreamCandidate>;

// At most four: HLS, best video with audio, a 720p-or-lower video with the same audio, muxed.
TrailerCandidates buildTrailerCandidates(const TrailerManifest &manifest);
int scoreVideoStream(const TrailerStream &stream);
std::optional<TrailerStream> bestAudioStream(const QList<TrailerStream> &streams);
QString trailerQualityLabel(const QString &qualityLabel, int height);

// A stream URL as the engine may see it: extractor output is outside input, so anything that is
// not an http(s) address counts as empty (no local files, no other schemes).
QString usableStreamUrl(const QString &url);

} // namespace zelvani

Q_DECLARE_METATYPE(zelvani::TrailerStreamCandidate)
