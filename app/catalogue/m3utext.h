#pragma once

// Byte- and text-level pieces of the M3U reader. Lines are examined as UTF-8 bytes: every
// mark the format uses is ASCII, and UTF-8 never hides an ASCII byte inside another character
// (malformed bytes decode to U+FFFD, never to ASCII), so a byte scan finds exactly what a scan
// of the decoded text would. Only the fields an entry keeps are decoded.

#include "librarymodel.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <span>
#include <string>
#include <string_view>

namespace zelvani::m3utext {

// Trims Unicode white space and byte-order marks, as they look in UTF-8.
QByteArrayView trimmedUtf8(QByteArrayView text);

// The value of an attribute: the first "name=\"" anywhere in the line, up to the next
// double quote, trimmed. An empty value, single quotes or a missing closing quote: absent.
struct AttributeSlot {
    std::string_view name;
    QByteArrayView *value;
};
void findAttributes(QByteArrayView line, std::span<AttributeSlot> wanted);

// Where the title of an #EXTINF line starts: just after its first comma outside double quotes
// (each double quote toggles quoting), looking from `from`; -1 when there is none.
qsizetype unquotedCommaEnd(QByteArrayView line, qsizetype from);

// The URL in lower case as UTF-8 (ASCII URLs, the usual case, without building a string).
std::string_view asciiLowerUrl(QByteArrayView urlBytes, const QString &url, std::string &buffer);

// The kind rules over a lower-cased URL, the name and two facts of the lower-cased group.
MediaKind mediaKindOf(bool groupSeriesWord, bool groupMovieWord, QStringView name, std::string_view lowerUrl);

bool hasEpisodeMarker(QStringView name);
// False only when the episode pattern cannot match: no "S" + digit and no "Season".
bool mayHoldEpisodeNumbers(QStringView title);
// The episode pattern of series titles (case-insensitive): the series title, then "S1E2" or
// "Season 1 Episode 2" / "Season 1 Ep. 2".
QString episodePattern();
// What the episode pattern finds in a title, matched by hand: the length of its first group
// (the series title, untrimmed) and the season and episode digits. Absent when the pattern does
// not match; unsure (the caller runs the pattern itself) when the title holds a line break,
// where the pattern's "." stops, or a surrogate (it may be malformed UTF-16).
struct EpisodeNumbers {
    bool matched = false;
    bool unsure = false;
    qsizetype titleLength = 0;
    int season = 1;
    int episode = 1;
};
EpisodeNumbers matchEpisodeNumbers(QStringView title);

// Drops a trailing run of white space, "-", ":" and "|", then trims.
QStringView seriesTitleWithoutTail(QStringView title);
// The first "(19xx)" or "(20xx)" as a number, else -1.
int firstParenthesisedYear(QStringView title);

// part as a string: one that shares whole's characters when part equals the end of whole
// (titles are names without their leading tags: no second copy for every entry).
QString sharedSuffix(const QString &whole, QStringView part);

quint32 fnv1a32(QByteArrayView bytes);
quint32 urlHashOf(QByteArrayView urlBytes, const QString &url);
// "<index>_<url hash>", written into `buffer`.
QByteArrayView m3uEntryIdText(qsizetype index, quint32 urlHash, char (&buffer)[48]);
QString m3uEntryId(qsizetype index, quint32 urlHash);

} // namespace zelvani::m3utext
