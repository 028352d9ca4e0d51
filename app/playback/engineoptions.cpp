/*
 * Holds two fixed engine option tables, a fuller one for the player and a lighter one for
 * trailers, and pushes a table into a MediaEngine one option at a time. Each table is built once
 * on first use and returned by reference afterwards. The apply functions rely on
 * MediaEngine::setOption, which is for use before start(). splitKeyValueOptions breaks ffmpeg
 * option text into pairs for engines that take it as a map.
 */
#include "engineoptions.h"

#include "mediaengine.h"
#include "playbacklog.h"

namespace zelvani {

const EngineOptionTable &playerEngineOptions()
{
    // A function-local static is built once, thread-safely, on the first call, so every caller
    // gets the same list in the same order.
    static const EngineOptionTable table = {
        {QStringLiteral("hwdec"), QStringLiteral("auto-safe")},
        {QStringLiteral("cache"), QStringLiteral("yes")},
        {QStringLiteral("cache-secs"), QStringLiteral("12")},
        {QStringLiteral("demuxer-max-bytes"), QStringLiteral("64MiB")},
        {QStringLiteral("demuxer-max-back-bytes"), QStringLiteral("16MiB")},
        {QStringLiteral("demuxer-readahead-secs"), QStringLiteral("12")},
        {QStringLiteral("cache-pause-initial"), QStringLiteral("no")},
        {QStringLiteral("cache-pause-wait"), QStringLiteral("1")},
        {QStringLiteral("network-timeout"), QStringLiteral("15")},
        {QStringLiteral("audio-buffer"), QStringLiteral("0.5")},
        {QStringLiteral("vd-lavc-fast"), QStringLiteral("yes")},
        {QStringLiteral("vd-lavc-skiploopfilter"), QStringLiteral("nonref")},
        {QStringLiteral("hls-bitrate"), QStringLiteral("max")},
        {QStringLiteral("stream-lavf-o"),
         QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_delay_max=3,reconnect_on_network_error=1,"
                        "reconnect_on_http_error=4xx,5xx,rw_timeout=15000000")},
    };
    return table;
}

const EngineOptionTable &trailerEngineOptions()
{
    // Smaller demuxer buffer and shorter waits and timeouts than the player table; it has no
    // hls-bitrate or vd-lavc-skiploopfilter entry.
    static const EngineOptionTable table = {
        {QStringLiteral("hwdec"), QStringLiteral("auto-safe")},
        {QStringLiteral("cache"), QStringLiteral("yes")},
        {QStringLiteral("cache-secs"), QStringLiteral("12")},
        {QStringLiteral("cache-pause-initial"), QStringLiteral("no")},
        {QStringLiteral("cache-pause-wait"), QStringLiteral("0.5")},
        {QStringLiteral("demuxer-max-bytes"), QStringLiteral("32MiB")},
        {QStringLiteral("demuxer-max-back-bytes"), QStringLiteral("16MiB")},
        {QStringLiteral("demuxer-readahead-secs"), QStringLiteral("10")},
        {QStringLiteral("network-timeout"), QStringLiteral("10")},
        {QStringLiteral("audio-buffer"), QStringLiteral("0.4")},
        {QStringLiteral("vd-lavc-fast"), QStringLiteral("yes")},
        {QStringLiteral("stream-lavf-o"),
         QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_delay_max=2,reconnect_on_network_error=1,"
                        "rw_timeout=10000000")},
    };
    return table;
}

void applyEngineOptions(MediaEngine &engine, const EngineOptionTable &table)
{
    // A non-native engine gets no setOption calls at all, not even ones that would be rejected.
    if (!engine.isNative())
        return;
    for (const auto &[name, value] : table) {
        // A rejection is only logged at debug level and the loop goes on, so one unknown option
        // does not drop the ones after it.
        if (!engine.setOption(name, value))
            qCDebug(lcPlayback) << "engine option rejected:" << name;
    }
}

void applyPlayerEngineOptions(MediaEngine &engine)
{
    applyEngineOptions(engine, playerEngineOptions());
}

void applyTrailerEngineOptions(MediaEngine &engine)
{
    applyEngineOptions(engine, trailerEngineOptions());
}

QList<std::pair<QString, QString>> splitKeyValueOptions(const QString &text)
{
    QList<std::pair<QString, QString>> pairs;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        // eq > 0 needs a non-empty key, so a piece starting with "=" counts as a continuation.
        // Example: "a=1,b=4xx,5xx" gives (a, 1) and (b, 4xx,5xx).
        if (eq > 0) {
            pairs.append({piece.left(eq), piece.mid(eq + 1)});
        } else if (!pairs.isEmpty()) {
            // A continuation before any pair has nothing to join and is dropped, so ",x=1" yields
            // just (x, 1).
            pairs.last().second += QLatin1Char(',') + piece;
        }
    }
    return pairs;
}

} // namespace zelvani
