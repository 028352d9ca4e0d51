#pragma once

// The line scanner behind parseXmltvGuide. Lines end at "\n", "\r" and also right before each
// "<channel ", "</channel>", "<programme " and "</programme>", so a minified guide or one long
// line per channel block reads like the same guide written one element per line.

#include "epgguide.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvani {

class XmltvScanner
{
public:
    // Longest line kept; the rest of a longer line is dropped, so memory stays bounded.
    static constexpr std::size_t maxLineBytes = std::size_t(1) << 20;

    explicit XmltvScanner(qint64 nowMs);

    // Scans `data`; returns how many bytes it consumed. The rest (an unfinished line, at most
    // maxLineBytes plus a few) must be passed again at the front of the next call. With atEnd,
    // everything is consumed.
    std::size_t scan(const char *data, std::size_t size, bool atEnd);

    // Sorts every channel by start and hands the guide over.
    EpgGuide finish();

private:
    enum class LineKind : std::uint8_t { Other, ChannelStart, ChannelEnd, ProgrammeStart, ProgrammeEnd };

    struct Bucket {
        QString channelId;
        QList<EpgProgramme> programmes;
    };

    void endLine(const char *begin, const char *end, LineKind kind);
    void processLine(std::string_view line, LineKind kind);
    void startProgramme(std::string_view line);
    void finishProgramme();
    void resetProgramme();
    void addKey(const QString &key, const QString &channelId);
    int bucketFor(std::string_view rawChannel);

    qint64 m_windowStartMs;
    qint64 m_windowEndMs;

    bool m_skippingRest = false; // inside the dropped tail of an overlong line

    QString m_channel;
    bool m_inChannel = false;

    bool m_collecting = false;
    int m_bucket = -1;
    qint64 m_startMs = 0;
    qint64 m_stopMs = 0;
    QString m_title;
    QString m_description;

    std::string m_lastRawChannel;
    int m_lastBucket = -1;
    std::vector<Bucket> m_buckets;
    QHash<QString, int> m_bucketById;
    QHash<QString, QString> m_channelIdByKey;
    qsizetype m_count = 0;
};

// Seconds since the epoch of an XMLTV time already trimmed; none when unreadable.
std::optional<qint64> parseXmltvSeconds(std::string_view text);

} // namespace zelvani
