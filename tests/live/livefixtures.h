/*
 * Builds small live channel libraries and the loopback payloads for the UI tests. A ChannelLine
 * table row becomes a PlaylistEntry through liveEntry, and liveLibrary appends the rows in order
 * and indexes them. livePlaylist writes M3U text, and liveGuide writes XMLTV. The playlist's
 * tvg-ids "chN" match the guide's channel ids, so guide data reaches channel N only when N <
 * count.
 */
#pragma once

// Small live libraries for the tests: a channel is one line of a table.

#include "languageregion.h"
#include "librarymodel.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>

namespace zelvani::testing {

// Every field after name has a default, so {"Alone"} is a complete row.
struct ChannelLine {
    const char *name;
    const char *group = "General";
    const char *region = "UK";
    const char *quality = "";
    const char *genre = "";
    bool adult = false;
    bool offline = false;
    const char *title = nullptr; // the name when null
};

inline PlaylistEntry liveEntry(const ChannelLine &line, int position)
{
    PlaylistEntry e;
    // The position comes first, so duplicate names still get distinct ids, e.g. "2_" plus the low
    // 16 bits of the name's hash.
    e.id = QStringLiteral("%1_%2").arg(position).arg(qHash(QString::fromUtf8(line.name)) & 0xffff);
    e.name = QString::fromUtf8(line.name);
    e.title = line.title ? QString::fromUtf8(line.title) : e.name;
    e.url = QStringLiteral("http://127.0.0.1:9/live/%1.ts").arg(position);
    e.alternateUrl = QStringLiteral("http://127.0.0.1:9/live/%1.m3u8").arg(position);
    e.group = QString::fromUtf8(line.group);
    e.regionCode = QString::fromUtf8(line.region);
    e.regionName = languageRegionFor(e.regionCode).name;
    e.kind = MediaKind::Live;
    e.quality = QString::fromUtf8(line.quality);
    e.genreTag = QString::fromUtf8(line.genre);
    e.isAdult = line.adult;
    e.isOffline = line.offline;
    return e;
}

inline LibraryPtr liveLibrary(std::initializer_list<ChannelLine> lines)
{
    auto library = std::make_shared<PlaylistLibrary>();
    int position = 0;
    for (const ChannelLine &line : lines)
        library->live.append(liveEntry(line, position++));
    // Called once, after every row is appended.
    library->indexEntries();
    return library;
}

// 28 channels in four regions (seven each: two news, two sports, kids, cinema and one more news),
// one adult and one offline row; `streamFor` gives each channel's stream path.
inline QByteArray livePlaylist(const QString &base, const std::function<QString(int)> &streamFor)
{
    // Each pair is {name prefix, group prefix}. SA channels get the group prefix "AR", e.g. "AR |
    // News" with the name "SA: News 24".
    const char *regions[][2] = {{"UK", "UK"}, {"FR", "FR"}, {"DE", "DE"}, {"SA", "AR"}};
    const char *channels[][2] = {{"News 24", "News"},     {"World News", "News"}, {"Sport 1", "Sports"},
                                 {"Sport 2", "Sports"},   {"Toons", "Kids"},      {"Movies Plus", "Cinema"},
                                 {"Info Live", "News"}};
    QByteArray out = "#EXTM3U\n";
    int n = 0;
    for (const auto &region : regions)
        for (const auto &channel : channels) {
            // For n = 9 (FR, third channel), this writes tvg-id "ch9", group "FR | Sports", name
            // "FR: Sport 1" and the URL base + streamFor(9).
            out += QStringLiteral("#EXTINF:-1 tvg-id=\"ch%1\" group-title=\"%2 | %3\",%4: %5\n%6%7\n")
                       .arg(n).arg(QLatin1String(region[1]), QLatin1String(channel[1]), QLatin1String(region[0]),
                                   QLatin1String(channel[0]), base, streamFor(n))
                       .toUtf8();
            ++n;
        }
    // The adult and offline rows carry no tvg-id, so no guide data ever matches them.
    out += QStringLiteral("#EXTINF:-1 group-title=\"XXX Adult\",Night Adult XXX\n%1/stream/adult.ts\n").arg(base).toUtf8();
    out += QStringLiteral("#EXTINF:-1 group-title=\"UK | Events\",UK: Event 1 (offline)\n%1/stream/off.ts\n").arg(base).toUtf8();
    return out;
}

// Programmes of one hour around now for the first `count` channels.
inline QByteArray liveGuide(int count)
{
    // Six one-hour programmes start an hour before the call, so the second one (h = 1) is the one
    // on air.
    const QDateTime hour = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int c = 0; c < count; ++c) {
        out += QStringLiteral("<channel id=\"ch%1\"><display-name>Channel %1</display-name></channel>\n").arg(c).toUtf8();
        for (int h = 0; h < 6; ++h) {
            const auto at = [&](int offset) { return hour.addSecs(3600 * (h + offset)).toString("yyyyMMddHHmmss") + " +0000"; };
            // The two-string arg fills %1 and %2. The next two fill %3 (used twice) and %4, giving
            // titles like "Show 2.0".
            out += QStringLiteral("<programme start=\"%1\" stop=\"%2\" channel=\"ch%3\"><title>Show %3.%4</title>"
                                  "<desc>Part %4.</desc></programme>\n")
                       .arg(at(0), at(1)).arg(c).arg(h).toUtf8();
        }
    }
    return out + "</tv>\n";
}

} // namespace zelvani::testing
