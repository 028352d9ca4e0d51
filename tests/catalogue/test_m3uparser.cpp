/*
 * Exercises the M3U playlist reader through parseM3uText and parseM3uPlaylist, together with the
 * helpers it relies on: the line reader, the comma and attribute scanners, the episode-number
 * matcher and the title classifier. Most tests parse a small text and read the entries back
 * through inFileOrder. That helper sorts entries by the index before the underscore in each id, so
 * names, URLs and groups can be compared in file order. Several tests check a fast scanner against
 * a plain reference using strings from a fixed-seed generator, so any failure repeats exactly. The
 * last test pins the whole reading of a generated playlist to a SHA-256 digest of libraryText.
 */
#include "m3uparser.h"

#include "apperror.h"
#include "m3uclassify.h"
#include "m3ugenerator.h"
#include "m3ulinereader.h"
#include "m3utext.h"
#include "qtprinters.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using namespace zelvani;

namespace zelvani {
// GoogleTest looks this overload up by argument-dependent lookup, so it must sit in the namespace
// of MediaKind. Failed comparisons of kinds then print the kind's name instead of raw bytes.
inline void PrintTo(MediaKind kind, std::ostream *out)
{
    *out << mediaKindName(kind).toStdString();
}
} // namespace zelvani

namespace {

// Every entry of the library (live, movies, episodes) in file order.
std::vector<PlaylistEntry> inFileOrder(const PlaylistLibrary &library)
{
    // Entries are collected through forEachEntry, which visits live rows, movies and episodes
    // alike, then reordered by file position.
    std::vector<PlaylistEntry> entries;
    library.forEachEntry([&entries](const PlaylistEntry &e) { entries.push_back(e); });
    // The visited count must equal entryCount(), so a stored entry that the visitor cannot reach
    // shows up here as a failure.
    EXPECT_EQ(qsizetype(entries.size()), library.entryCount()) << "every entry is reachable by its id";
    // Parses the digits before the first underscore, so "12_345" gives 12. Sorting numerically
    // puts "10_" after "9_", where a string sort would not.
    const auto position = [](const PlaylistEntry &e) { return QStringView(e.id).left(e.id.indexOf(u'_')).toInt(); };
    std::sort(entries.begin(), entries.end(),
              [&](const PlaylistEntry &a, const PlaylistEntry &b) { return position(a) < position(b); });
    return entries;
}

// Entry names in file order, for comparing with a case's expected list.
QStringList namesOf(const PlaylistLibrary &library)
{
    QStringList names;
    for (const PlaylistEntry &entry : inFileOrder(library))
        names.append(entry.name);
    return names;
}

// Entry URLs in file order, in the same way as namesOf.
QStringList urlsOf(const PlaylistLibrary &library)
{
    QStringList urls;
    for (const PlaylistEntry &entry : inFileOrder(library))
        urls.append(entry.url);
    return urls;
}

// Parses text that should form exactly one entry and returns it. On an empty library it records a
// failure and returns a default entry, so the field checks that follow fail too, without
// dereferencing a null entry.
PlaylistEntry onlyEntry(const QByteArray &text)
{
    const PlaylistLibrary library = parseM3uText(text);
    EXPECT_EQ(library.entriesById.size(), 1) << text.toStdString();
    // indexedEntry(0) is the entry with the lowest index, which is the only one when the size
    // check holds.
    return library.entriesById.isEmpty() ? PlaylistEntry{} : *library.indexedEntry(0);
}

// Every call writes to the same file name in the directory, and Truncate makes a later call
// replace the earlier content. The path is returned even when opening fails, after the failure has
// been recorded.
QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("playlist.m3u"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return path;
}

// One input text and the entry names it must yield in file order. name labels the case in failure
// messages.
struct LinesCase {
    const char *name;
    QByteArray text;
    QStringList names;
};

} // namespace

TEST(M3uParser, SplitsLinesAndPairsEntriesWithTheirUrls)
{
    // Subtracting one from sizeof drops the literal's closing null. QByteArray(pointer, length)
    // then keeps the embedded nulls, where a C-string constructor would stop at the first one.
    static const char junk[] = "\x00\x01\xFF\xFE#EXTINF\x00,\n\x00http://\x01\n#EXTINF:-1\x00\nhtt\x00p://h\n";
    static const char nulName[] = "#EXTINF:-1,A\0B\nhttp://h/1\n";
    // The cases fix the pairing rules. An #EXTINF waits for the next http or https line, with
    // comment lines allowed in between. Any other non-blank line drops the pending pair, and a
    // later #EXTINF replaces an earlier one. A URL with no pending #EXTINF is ignored, and the
    // prefixes match only in the case shown.
    const LinesCase cases[] = {
        {"lf", "#EXTM3U\n#EXTINF:-1,News\nhttp://h/1.ts\n#EXTINF:-1,Sport\nhttp://h/2.ts\n", {"News", "Sport"}},
        {"crlf",
         "#EXTM3U\r\n#EXTINF:-1,News\r\nhttp://h/1.ts\r\n#EXTINF:-1,Sport\r\nhttp://h/2.ts\r\n",
         {"News", "Sport"}},
        {"lone cr", "#EXTM3U\r#EXTINF:-1,News\rhttp://h/1.ts\r#EXTINF:-1,Sport\rhttp://h/2.ts", {"News", "Sport"}},
        {"mixed ends", "#EXTINF:-1,News\r\nhttp://h/1.ts\r#EXTINF:-1,Sport\nhttp://h/2.ts", {"News", "Sport"}},
        {"bom and blank lines", "\xEF\xBB\xBF#EXTM3U\n\n   \n#EXTINF:-1,News\n\nhttp://h/1.ts\n", {"News"}},
        {"bom before a line", "#EXTINF:-1,News\n\xEF\xBB\xBFhttp://h/1.ts\n", {"News"}},
        {"unicode spaces around lines",
         "\xC2\xA0#EXTINF:-1, News\xE2\x80\x83\n\thttp://h/1.ts \xE3\x80\x80\n",
         {"News"}},
        {"no final line end", "#EXTINF:-1,News\nhttp://h/1.ts", {"News"}},
        {"comment between keeps the pair", "#EXTINF:-1,News\n#EXTVLCOPT:http-user-agent=x\nhttp://h/1.ts\n", {"News"}},
        {"junk line drops the pair",
         "#EXTINF:-1,News\nnot a url\nhttp://h/1.ts\n#EXTINF:-1,Sport\nhttp://h/2.ts\n",
         {"Sport"}},
        {"other scheme drops the pair", "#EXTINF:-1,News\nrtmp://h/1\nhttp://h/2.ts\n", {}},
        {"url without its own extinf", "http://h/0.ts\n#EXTINF:-1,News\nhttp://h/1.ts\n", {"News"}},
        {"later extinf replaces", "#EXTINF:-1,Old\n#EXTINF:-1,New\nhttp://h/1.ts\n", {"New"}},
        {"https", "#EXTINF:-1,News\nhttps://h/1.ts\n", {"News"}},
        {"prefixes are case-sensitive", "#extinf:-1,News\nhttp://h/1.ts\n#EXTINF:-1,Sport\nHTTP://h/2.ts\n", {}},
        {"extinf without a url at the end", "#EXTINF:-1,News\nhttp://h/1.ts\n#EXTINF:-1,Cut", {"News"}},
        {"empty file", "", {}},
        {"header only", "#EXTM3U", {}},
        {"binary junk", QByteArray(junk, sizeof junk - 1), {}},
        {"nul inside a line", QByteArray(nulName, sizeof nulName - 1), {QString::fromUtf8("A\0B", 3)}},
    };
    // Streaming c.name names the failing case, because all cases share one assertion.
    for (const LinesCase &c : cases)
        EXPECT_EQ(namesOf(parseM3uText(c.text)), c.names) << c.name;
}

TEST(M3uParser, TakesTheTitleAfterTheFirstCommaOutsideQuotes)
{
    // The title is the text after the first comma outside double quotes. An empty title falls back
    // to tvg-name, then to "Channel N", where N counts only the created entries: the header row is
    // skipped, so the third real entry becomes "Channel 3".
    const LinesCase cases[] = {
        {"comma in quoted value",
         "#EXTINF:-1 tvg-name=\"One, Two\" group-title=\"News\",Channel One\nhttp://h/1\n",
         {"Channel One"}},
        {"commas in the title stay", "#EXTINF:-1,Tom, Jerry\nhttp://h/1\n", {"Tom, Jerry"}},
        {"no title falls back to tvg-name", "#EXTINF:-1 tvg-name=\"Named\",\nhttp://h/1\n", {"Named"}},
        {"no comma at all", "#EXTINF:-1 tvg-name=\"Named\"\nhttp://h/1\n", {"Named"}},
        {"unclosed quote hides the comma", "#EXTINF:-1 tvg-name=\"x,Title\nhttp://h/1\n", {"Channel 1"}},
        {"numbered by created entries",
         "#EXTINF:-1,\nhttp://h/1\n#EXTINF:-1,##### SPORTS #####\nhttp://h/x\n#EXTINF:-1,Named\nhttp://h/2\n"
         "#EXTINF:-1\nhttp://h/3\n",
         {"Channel 1", "Named", "Channel 3"}},
        {"malformed utf-8 is replaced",
         "#EXTINF:-1,Caf\xC3 \xFF\nhttp://h/1\n",
         {QString::fromUtf8("Caf\xEF\xBF\xBD \xEF\xBF\xBD")}},
    };
    for (const LinesCase &c : cases)
        EXPECT_EQ(namesOf(parseM3uText(c.text)), c.names) << c.name;

    // The comma is found sixteen bytes at a time: long lines of quotes and commas in every
    // arrangement give what a byte-by-byte scan gives.
    std::uint64_t state = 5;
    for (int round = 0; round < 4000; ++round) {
        QByteArray line;
        // The line length comes from the high bits of the state, 0 to 89. The first round, with
        // state 5, gives an empty line.
        for (int i = int((state >> 40) % 90); i > 0; --i) {
            // Advances a 64-bit linear congruential state, and the bits from 33 upward pick the
            // next character.
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // Indexes the five-character literal, so each byte is one of a letter, a double quote,
            // a comma, an equals sign or a space.
            line += "a\",= "[(state >> 33) % 5];
        }
        // A reference scan from offset 7 that flips the quote state on each quote. It records the
        // index just past the first unquoted comma, and -1 when there is none, including every
        // line of eight bytes or fewer.
        qsizetype expected = -1;
        bool quoted = false;
        for (qsizetype i = 7; i < line.size() && expected < 0; ++i) {
            if (line[i] == '"')
                quoted = !quoted;
            else if (line[i] == ',' && !quoted)
                expected = i + 1;
        }
        // ASSERT ends the test at the first mismatch and prints the line, so one bad input is
        // reported instead of thousands.
        ASSERT_EQ(m3utext::unquotedCommaEnd(line, 7), expected) << line.toStdString();
    }
}

TEST(M3uParser, ReadsAttributesFromDoubleQuotesOnly)
{
    // One #EXTINF line and the three attribute-derived fields expected from it.
    struct Case {
        const char *name;
        QByteArray extinf;
        QString epgChannelId;
        QString logoUrl;
        QString epgName;
    };
    // Values count only inside double quotes, and they are trimmed. An empty or blank value counts
    // as absent, and only the first occurrence of a name is used even when it is empty. Names are
    // found anywhere in the line, the title included, and an unclosed quote yields nothing. When
    // tvg-name is absent, epgName takes the entry's title.
    const Case cases[] = {
        {"all present", "#EXTINF:-1 tvg-id=\"one.uk\" tvg-name=\"One HD\" tvg-logo=\"http://l/1.png\",One", "one.uk",
         "http://l/1.png", "One HD"},
        {"values are trimmed", "#EXTINF:-1 tvg-id=\"  one.uk \" tvg-logo=\" http://l/1.png\",One", "one.uk",
         "http://l/1.png", "One"},
        {"single quotes are not read", "#EXTINF:-1 tvg-id='one.uk' tvg-logo='x',One", "", "", "One"},
        {"bare values are not read", "#EXTINF:-1 tvg-id=one.uk,One", "", "", "One"},
        {"empty value is absent", "#EXTINF:-1 tvg-id=\"\" tvg-name=\"  \",One", "", "", "One"},
        {"first occurrence wins", "#EXTINF:-1 tvg-id=\"a\" tvg-id=\"b\",One", "a", "", "One"},
        {"empty first occurrence is not skipped", "#EXTINF:-1 tvg-id=\"\" tvg-id=\"b\",One", "", "", "One"},
        {"found in the title too", "#EXTINF:-1,One tvg-id=\"t\"", "t", "", "One tvg-id=\"t\""},
        {"no closing quote", "#EXTINF:-1,One tvg-logo=\"http://l", "", "", "One tvg-logo=\"http://l"},
    };
    for (const Case &c : cases) {
        // A URL is appended so each case forms exactly one entry.
        const PlaylistEntry entry = onlyEntry(c.extinf + "\nhttp://h/live/1.ts\n");
        EXPECT_EQ(entry.epgChannelId, c.epgChannelId) << c.name;
        EXPECT_EQ(entry.logoUrl, c.logoUrl) << c.name;
        EXPECT_EQ(entry.epgName, c.epgName) << c.name;
    }

    // Marks are found sixteen bytes at a time: long lines built of names, quotes, equals signs
    // and spaces give what a plain search for each name followed by =" gives.
    static const char *const pieces[] = {"tvg-id", "tvg-name", "group-title", "id", "=", "\"", " ", "x", "=\""};
    std::uint64_t state = 11;
    for (int round = 0; round < 3000; ++round) {
        QByteArray line;
        for (int i = int((state >> 45) % 40); i > 0; --i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            line += pieces[(state >> 33) % std::size(pieces)];
        }
        // One view per wanted name, filled by findAttributes. A name with no value leaves its view
        // empty.
        QByteArrayView found[3];
        std::array<m3utext::AttributeSlot, 3> wanted{
            {{"tvg-id", &found[0]}, {"tvg-name", &found[1]}, {"group-title", &found[2]}}};
        m3utext::findAttributes(line, wanted);
        for (size_t i = 0; i < wanted.size(); ++i) {
            // The reference searches for name plus =" with plain indexOf. Any occurrence counts,
            // even one inside a longer word or inside another quoted value.
            const QByteArray key = QByteArray(wanted[i].name.data(), qsizetype(wanted[i].name.size())) + "=\"";
            const qsizetype at = line.indexOf(key);
            // The value ends at the next double quote after the opening one. Without a closing
            // quote the expected value is empty.
            const qsizetype close = at < 0 ? -1 : line.indexOf('"', at + key.size());
            // Slicing from the end of the key to the closing quote and trimming gives the expected
            // value: for key tvg-id=" at 0 and a close at 12, the value is the four bytes from 8
            // to 11.
            const QByteArray expected = close < 0 ? QByteArray() : line.mid(at + key.size(), close - at - key.size()).trimmed();
            ASSERT_EQ(found[i].toByteArray(), expected) << line.toStdString() << " / " << wanted[i].name;
        }
    }
}

TEST(M3uParser, GroupsComeFromAttributesGroupLinesAndSectionHeaders)
{
    // Entry A shows that a group-title attribute beats a following #EXTGRP line. For B the group
    // line is trimmed, and it applies to that entry only. Header-like titles such as the SPORTS
    // row create no entry and set the group for the rows after them that have no group of their
    // own, until the next header. A title that leaves an empty capture, "## ", becomes an ordinary
    // entry instead.
    const PlaylistLibrary library =
        parseM3uText("#EXTM3U\n"
                     "#EXTINF:-1 group-title=\"Attr\",A\n#EXTGRP:Line\nhttp://h/1.ts\n"
                     "#EXTINF:-1,B\n#EXTGRP:  Line  \nhttp://h/2.ts\n"
                     "#EXTINF:-1,C\nhttp://h/3.ts\n" // the group line was for B only
                     "#EXTINF:-1,##### SPORTS #####\nhttp://h/x\n"
                     "#EXTINF:-1,D\nhttp://h/4.ts\n"
                     "#EXTINF:-1 group-title=\"Own\",E\nhttp://h/5.ts\n"
                     "#EXTINF:-1,===== NEWS\nhttp://h/y\n"
                     "#EXTINF:-1,F\nhttp://h/6.ts\n"
                     "#EXTINF:-1,\xE2\x97\x8F\xE2\x97\x8F Music \xE2\x97\x8F\xE2\x97\x8F\nhttp://h/z\n"
                     "#EXTINF:-1,G\nhttp://h/7.ts\n"
                     "#EXTINF:-1,## \nhttp://h/w\n" // empty capture: no header
                     "#EXTINF:-1,H\nhttp://h/8.ts\n");
    const std::vector<PlaylistEntry> entries = inFileOrder(library);
    QStringList names;
    QStringList groups;
    for (const PlaylistEntry &entry : entries) {
        names.append(entry.name);
        groups.append(entry.group);
    }
    // The header rows are absent from the names, except "##", which was read as an entry.
    EXPECT_EQ(names, QStringList({"A", "B", "C", "D", "E", "F", "G", "##", "H"}));
    EXPECT_EQ(groups[0], "Attr");
    EXPECT_EQ(groups[1], "Line");
    // C is given some non-empty default group, not the group line that belonged to B.
    EXPECT_NE(groups[2], "Line");
    EXPECT_FALSE(groups[2].isEmpty());
    EXPECT_EQ(groups[3], "SPORTS");
    EXPECT_EQ(groups[4], "Own");
    EXPECT_EQ(groups[5], "NEWS");
    EXPECT_EQ(groups[6], "Music");
    EXPECT_EQ(groups[7], "Music");
    EXPECT_EQ(groups[8], "Music");
    // A, B and C take indexes 0 to 2, and the SPORTS header takes none, so D gets 3.
    EXPECT_TRUE(entries[3].id.startsWith("3_")) << "headers do not count as entries";
}

TEST(M3uParser, EqualGroupTextsShareOneInstance)
{
    const PlaylistLibrary library = parseM3uText("#EXTINF:-1 group-title=\"News\",A\nhttp://h/1.ts\n"
                                                 "#EXTINF:-1,B\n#EXTGRP:News\nhttp://h/2.ts\n"
                                                 "#EXTINF:-1 group-title=\"News\",C\nhttp://h/3.ts\n");
    // None of these rows has a series marker or a movie hint, so all three are live.
    ASSERT_EQ(library.live.size(), 3);
    // isSharedWith compares the data blocks, not the text. Equal groups from an attribute and from
    // a group line must point to one stored string, not merely compare equal.
    EXPECT_TRUE(library.live[0].group.data_ptr().isSharedWith(library.live[1].group.data_ptr()));
    EXPECT_TRUE(library.live[0].group.data_ptr().isSharedWith(library.live[2].group.data_ptr()));
}

TEST(M3uParser, DetectsKindFromUrlGroupAndName)
{
    struct Case {
        const char *group;
        const char *name;
        const char *url;
        MediaKind kind;
    };
    // The cases set the precedence. A /live/, /series/ or /movie/ path segment beats the group. A
    // .ts or .m3u8 ending makes the row live even in a VOD group. Movie file endings count only
    // before a query, and an episode marker in the name makes a series even with a movie ending.
    // Group words such as Movies, Films and TV Shows decide only when the URL gives no sign. Path
    // segments and endings match without regard to case.
    const Case cases[] = {
        {"", "Film", "http://h/123.mkv?token=1", MediaKind::Movie},
        {"Series", "Channel", "http://h/live/u/p/1", MediaKind::Live},
        {"TV Shows", "Some Show", "http://h/stream", MediaKind::Series},
        {"Live", "Anything", "http://h/series/u/p/1.ts", MediaKind::Series},
        {"Series", "Anything", "http://h/movie/u/p/1.ts", MediaKind::Movie},
        {"", "Show S01E02", "http://h/1.MP4", MediaKind::Series},
        {"", "Show", "http://h/1.avi", MediaKind::Movie},
        {"", "Show", "http://h/a.mov?x=1.ts", MediaKind::Movie},
        {"VOD", "Film", "http://h/1.ts", MediaKind::Live},
        {"VOD", "Film", "http://h/1.M3U8?a", MediaKind::Live},
        {"", "Film", "http://h/?x.mkv", MediaKind::Live},
        {"", "Film", "?x.mkv", MediaKind::Movie}, // a "?" at index 0 does not start a query
        {"Movies", "Film", "http://h/play", MediaKind::Movie},
        {"Films", "Film", "http://h/play", MediaKind::Movie},
        {"vod", "Show s1 e2", "http://h/play", MediaKind::Series},
        {"", "Plain", "http://h/play", MediaKind::Live},
        {"", "Show S01-E02", "http://h/play", MediaKind::Live},
        {"", "Film", "http://h/\u212Aino.m\u212Av", MediaKind::Movie}, // Kelvin sign lower-cases to k
        {"", "Film", "http://LINE.EXAMPLE.NET:8080/SERIES/USER/PASS/1.TS", MediaKind::Series},
        {"", "Film", "http://line.example.net:8080/Movie/user/pass/12345", MediaKind::Movie},
        {"", "Film", "http://line.example.net:8080/\u212Aino/film.m\u212Av", MediaKind::Movie},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(detectMediaKind(QString::fromUtf8(c.group), QString::fromUtf8(c.name), QString::fromUtf8(c.url)),
                  c.kind)
            << c.group << " / " << c.name << " / " << c.url;
        // The reader takes the same decision from the bytes of the line.
        if (QByteArrayView(c.url).startsWith("http")) {
            // An empty group still writes group-title="", which the reader treats as absent, so
            // both paths see the same inputs.
            const QByteArray line = QByteArray("#EXTINF:-1 group-title=\"") + c.group + "\"," + c.name + "\n" + c.url;
            EXPECT_EQ(onlyEntry(line).kind, c.kind) << c.url;
        }
    }
}

TEST(M3uParser, EpisodeMarkers)
{
    struct Case {
        const char *name;
        bool marked;
    };
    // The marker is S, one or two digits, optional spaces, then E and digits, in either case. A
    // hyphen or a tab between the parts, three season digits or a missing number on either side
    // all fail.
    const Case cases[] = {
        {"Show S01E02", true}, {"show s1 e2", true}, {"S1E2", true},    {"x S12   E3", true},
        {"S01-E02", false},    {"S1E", false},       {"S123E4", false}, {"SE1", false},
        {"S1\tE2", false},     {"Season 1", false},  {"", false},       {"s9e9 tail", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasEpisodeMarker(QString::fromUtf8(c.name)), c.marked) << c.name;
}

TEST(M3uParser, GathersEpisodesIntoSeries)
{
    // All seven rows become episodes: the rows in group Series carry /series/ paths, Dark has a
    // Season/Episode wording, and "Some Show" is placed by its TV Shows group. Rows with the same
    // lower-cased title but a different tvg-country form separate series.
    const PlaylistLibrary library = parseM3uText(
        "#EXTINF:-1 tvg-country=\"US\" group-title=\"Series\",Breaking Bad S01E02\nhttp://h/series/1.mkv\n"
        "#EXTINF:-1 tvg-country=\"US\" tvg-logo=\"http://l/bb.jpg\" group-title=\"Series\",Breaking Bad S01 E01\n"
        "http://h/series/2.mkv\n"
        "#EXTINF:-1 tvg-country=\"US\" tvg-logo=\"http://l/other.jpg\" group-title=\"Series\",breaking bad - S02E05\n"
        "http://h/series/3.mkv\n"
        "#EXTINF:-1 tvg-country=\"DE\" group-title=\"Series\",Breaking Bad S01E01\nhttp://h/series/4.mkv\n"
        "#EXTINF:-1 tvg-country=\"US\" group-title=\"Shows\",Dark Season 3 Episode 7 Finale\nhttp://h/series/5.mkv\n"
        "#EXTINF:-1 tvg-country=\"US\" group-title=\"TV Shows\",Some Show\nhttp://h/stream\n"
        "#EXTINF:-1 tvg-country=\"US\" group-title=\"Series\",S01E01\nhttp://h/series/6.mkv\n");
    EXPECT_TRUE(library.live.isEmpty());
    EXPECT_TRUE(library.movies.isEmpty());
    // Seven entries with zero live rows and zero movies means every entry is held as an episode.
    EXPECT_EQ(library.entriesById.size(), 7);

    QStringList ids;
    for (const SeriesEntry &series : library.series)
        ids.append(series.id);
    // Sorted by lower-cased title; the key is region + "::" + lower-cased title.
    EXPECT_EQ(ids, QStringList({"US::breaking bad", "DE::breaking bad", "US::dark", "US::s01e01", "US::some show"}));

    // "breaking bad - S02E05" joins this series because the key uses the lower-cased title with
    // the separator before the marker removed.
    const SeriesEntry &us = library.series[0];
    EXPECT_EQ(us.title, "Breaking Bad");
    EXPECT_EQ(us.coverUrl, "http://l/bb.jpg") << "the first non-empty logo fills the cover";
    EXPECT_EQ(us.group, "Series");
    EXPECT_EQ(us.regionCode, "US");
    // The three US rows are S01E02, S01 E01 and S02E05. The DE row counts in its own series.
    EXPECT_EQ(us.episodeCount, 3);
    EXPECT_EQ(us.seasons.seasonNumbers(), QList<int>({1, 2}));
    // Season 1 is sorted by episode number even though E02 comes first in the file.
    const QList<SeriesEpisode> first = us.seasons.episodes(1);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].episode, 1);
    EXPECT_EQ(first[0].entry.name, "Breaking Bad S01 E01");
    EXPECT_EQ(first[1].episode, 2);
    EXPECT_EQ(us.seasons.episodes(2).value(0).episode, 5);
    // Rows read from an M3U file carry no seriesId.
    EXPECT_FALSE(us.seriesId.has_value());

    EXPECT_EQ(library.series[1].episodeCount, 1);
    const SeriesEntry &dark = library.series[2];
    EXPECT_EQ(dark.title, "Dark");
    EXPECT_EQ(dark.seasons.seasonNumbers(), QList<int>({3}));
    EXPECT_EQ(dark.seasons.episodes(3).value(0).episode, 7);
    // "Some Show" has no marker in its name, yet it is listed as season 1, episode 1.
    const SeriesEntry &plain = library.series[4];
    EXPECT_EQ(plain.seasons.seasonNumbers(), QList<int>({1}));
    EXPECT_EQ(plain.seasons.episodes(1).value(0).episode, 1);
    EXPECT_EQ(library.series[3].title, "S01E01") << "an empty series title falls back to the entry title";
    // The copy of each entry held in a season must equal the one stored by id, so the two stores
    // cannot drift apart.
    for (const SeriesEntry &series : library.series)
        for (const auto &season : series.seasons)
            for (const SeriesEpisode &episode : season.second)
                EXPECT_EQ(*library.entryById(episode.entry.id), episode.entry);
}

TEST(M3uParser, SeasonsOutliveTheLibraryInCopies)
{
    // Seasons are runs of one list of all episodes: enough of them that the list has pages of
    // its own, freed with the last holder, so a season left pointing into it would fail here.
    QByteArray text = "#EXTM3U\n";
    // 400 rows spread over 7 shows and 3 seasons.
    for (int i = 0; i < 400; ++i) {
        // Row 24, for example, gives show 3, season 1 + (24/7) % 3 = 1 and episode 20 - 24/21 =
        // 19.
        const int show = i % 7;
        const int season = 1 + (i / 7) % 3;
        // The episode number drops by one every 21 rows, from 20 down to 1 across the 400 rows.
        const int episode = 20 - (i / 21) % 20; // arriving in falling order: every season sorted
        text += "#EXTINF:-1 tvg-country=\"US\" group-title=\"Series\",Show " + QByteArray::number(show) + " S0" +
                QByteArray::number(season) + "E" + QByteArray::number(episode).rightJustified(2, '0') +
                "\nhttp://h/series/" + QByteArray::number(i) + ".mkv\n";
    }
    // Held in an optional so reset() can destroy the original library while copies of its parts
    // still exist.
    std::optional<PlaylistLibrary> library = parseM3uText(text);
    ASSERT_EQ(library->series.size(), 7);
    // A copy of one series, taken by value before the original is destroyed.
    const SeriesEntry series = library->series[3];
    const QList<SeriesEpisode> kept = library->series[3].seasons.episodes(2);
    // A copy of the whole library, checked after the original has been destroyed.
    PlaylistLibrary copy = *library;
    // The expected listing is built while the original is still alive, then compared with the copy
    // after reset().
    const QByteArray expected = [&] {
        QByteArray names;
        for (const auto &[season, episodes] : library->series[3].seasons)
            for (const SeriesEpisode &episode : episodes)
                names += QByteArray::number(season) + '/' + QByteArray::number(episode.episode) + ' ' +
                         episode.entry.name.toUtf8() + '\n';
        return names;
    }();
    // Destroys the original. From here on only the copies keep its storage alive.
    library.reset();

    QByteArray names;
    for (const auto &[season, episodes] : series.seasons) {
        // Each season must still be in ascending episode order when read through the copy.
        ASSERT_TRUE(std::is_sorted(episodes.begin(), episodes.end(),
                                   [](const auto &a, const auto &b) { return a.episode < b.episode; }));
        for (const SeriesEpisode &episode : episodes)
            names += QByteArray::number(season) + '/' + QByteArray::number(episode.episode) + ' ' +
                     episode.entry.name.toUtf8() + '\n';
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(series.seasons.seasonNumbers(), QList<int>({1, 2, 3}));
    ASSERT_FALSE(kept.isEmpty());
    // arg(n, 2, 10, '0') pads the episode to two digits, matching the names built above.
    EXPECT_EQ(kept.front().entry.name, QStringLiteral("Show 3 S02E%1").arg(kept.front().episode, 2, 10, QChar(u'0')));
    EXPECT_EQ(*copy.entryById(kept.back().entry.id), kept.back().entry);

    // Changing a season of a copy copies that season; the other copies keep theirs.
    SeasonMap changed = series.seasons;
    // Appends an episode 99 to season 2 of a copy of the seasons, reusing an existing entry.
    changed.append(2, SeriesEpisode{2, 99, kept.front().entry});
    changed.sortEpisodes();
    EXPECT_EQ(changed.episodes(2).size(), kept.size() + 1);
    EXPECT_EQ(changed.episodes(2).back().episode, 99);
    // The series copy that changed was taken from must still show the old season 2.
    EXPECT_EQ(series.seasons.episodes(2), kept);
    EXPECT_EQ(copy.series[3].seasons, series.seasons);
    EXPECT_NE(changed, series.seasons);
}

TEST(M3uParser, IdsAreStableAndShiftWithInsertedEntries)
{
    const QByteArray a = "#EXTINF:-1,A\nhttp://h/a.ts\n";
    const QByteArray b = "#EXTINF:-1,B\nhttp://h/b.ts\n";
    const QByteArray header = "#EXTINF:-1,### Head ###\nhttp://h/head\n";
    // Parsing the same text twice must give the same ids.
    const std::vector<PlaylistEntry> once = inFileOrder(parseM3uText(a + b));
    const std::vector<PlaylistEntry> again = inFileOrder(parseM3uText(a + b));
    const std::vector<PlaylistEntry> shifted = inFileOrder(parseM3uText(b + a + b));
    const std::vector<PlaylistEntry> withHeader = inFileOrder(parseM3uText(header + a + b));
    ASSERT_EQ(once.size(), 2u);
    // The hash is frozen: stored favourites name these ids.
    EXPECT_EQ(once[0].id, "0_" + QString::number(m3uUrlHash(u"http://h/a.ts")));
    // Pinned hash values. Any change to the hash function alters them and breaks stored ids.
    EXPECT_EQ(m3uUrlHash(u"http://h/a.ts"), 1155033856u);
    // A non-ASCII URL is pinned as well, so the way the text is turned into bytes for hashing is
    // fixed too.
    EXPECT_EQ(m3uUrlHash(u"http://h/\u00E9"), 3761552398u);
    EXPECT_EQ(once[0].id, again[0].id);
    EXPECT_EQ(once[1].id, again[1].id);
    // In b + a + b, the entry at index 1 is a. Its id is the new index joined to the same URL
    // hash, so only the part before the underscore moves.
    EXPECT_EQ(shifted[1].id, "1_" + once[0].id.section(u'_', 1));
    EXPECT_EQ(shifted[2].id, "2_" + once[1].id.section(u'_', 1));
    // The header row before a takes no index, so a keeps index 0 and the same id as without the
    // header.
    EXPECT_EQ(withHeader[0].id, once[0].id) << "header rows take no index";

    // Equal URLs stay apart by their index.
    EXPECT_EQ(parseM3uText(a + a).entriesById.size(), 2);
}

TEST(M3uParser, ReadsTheGuideUrlFromTheHeader)
{
    struct Case {
        const char *name;
        QByteArray text;
        std::optional<QString> epgUrl;
    };
    // url-tvg is read before x-tvg-url, and an empty url-tvg falls through to x-tvg-url. A
    // comma-separated list yields its first item, trimmed. A later #EXTM3U replaces the URL only
    // when it carries a value.
    const Case cases[] = {
        {"first of a list", "#EXTM3U url-tvg=\"a/epg.xml, b/epg.xml\"\n", "a/epg.xml"},
        {"x-tvg-url", "#EXTM3U x-tvg-url=\" http://g/e.xml \"\n", "http://g/e.xml"},
        {"url-tvg first", "#EXTM3U x-tvg-url=\"x\" url-tvg=\"u\"\n", "u"},
        {"empty url-tvg falls back", "#EXTM3U url-tvg=\"\" x-tvg-url=\"x\"\n", "x"},
        {"later header replaces", "#EXTM3U url-tvg=\"a\"\n#EXTM3U url-tvg=\"b\"\n", "b"},
        {"later header without value keeps", "#EXTM3U url-tvg=\"a\"\n#EXTM3U\n", "a"},
        {"none", "#EXTM3U\n#EXTINF:-1,A\nhttp://h/1\n", std::nullopt},
        {"after a bom", "\xEF\xBB\xBF#EXTM3U url-tvg=\"a\"\n", "a"},
    };
    // With no guide attribute in any header, epgUrl stays empty rather than holding an empty
    // string.
    for (const Case &c : cases)
        EXPECT_EQ(parseM3uText(c.text).epgUrl, c.epgUrl) << c.name;
}

TEST(M3uParser, FileParseCopiesSourceFactsAndFailsOnlyOnUnreadableFiles)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "#EXTINF:-1,A\nhttp://h/a.ts\n");
    // The cache flag and the size are copied into the library as given. 1234 is not the file's
    // real size, and it is stored unchanged.
    const PlaylistLibrary library = parseM3uPlaylist(path, true, 1234);
    EXPECT_TRUE(library.fromCache);
    EXPECT_EQ(library.sizeBytes, 1234);
    EXPECT_FALSE(library.isXtream);
    EXPECT_FALSE(library.account.has_value());
    EXPECT_EQ(library.live.size(), 1);

    // Only a path that cannot be read throws. A missing file and a directory both raise AppError.
    EXPECT_THROW(parseM3uPlaylist(dir.filePath("missing.m3u"), false, 0), AppError);
    EXPECT_THROW(parseM3uPlaylist(dir.path(), false, 0), AppError) << "a folder is no playlist";
}

TEST(M3uParser, LinesAcrossBufferBoundariesAndOverlongLines)
{
    QTemporaryDir dir;
    // A comment that puts the "\r" of a "\r\n" pair last in the reader's first buffer.
    const QByteArray first = "#EXTINF:-1,A\r\nhttp://h/a.ts\r\n";
    // The total is first.size() + 1 + (FirstBufferSize - first.size() - 2) + 2 = FirstBufferSize +
    // 1 bytes. The "\r" lands at index FirstBufferSize - 1, the last byte of the first buffer, and
    // its "\n" is the first byte read after it.
    QByteArray text = first + "#" + QByteArray(M3uLineReader::FirstBufferSize - first.size() - 2, 'x') + "\r\n";
    // If the split pair were read as two line ends, the extra empty line would be harmless. If the
    // "\n" were lost, B's #EXTINF would merge into the comment, so B must still appear.
    text += "#EXTINF:-1,B\r\nhttp://h/b.ts\r\n";
    // Lines longer than the first buffer but within the limit are read whole.
    const QByteArray longLogo = "http://h/" + QByteArray(M3uLineReader::MaxLineLength / 2, 'l') + ".png";
    text += "#EXTINF:-1 tvg-logo=\"" + longLogo + "\",F\nhttp://h/f.ts\n";
    // A line longer than the limit is junk: it ends the pending pair, so C is not created.
    text += "#EXTINF:-1,C\n" + QByteArray(3 << 20, 'y') + "\nhttp://h/c.ts\n";
    // An overlong line just after D's #EXTINF drops D in the same way. The next #EXTINF, E, starts
    // a fresh pair.
    text += "#EXTINF:-1,D\n" + QByteArray(M3uLineReader::MaxLineLength + 5, 'z') + "\n";
    // E's URL has no final line end and must still be read.
    text += "#EXTINF:-1,E\nhttp://h/e.ts";
    const PlaylistLibrary library = parseM3uPlaylist(writeFile(dir, text), false, text.size());
    EXPECT_EQ(namesOf(library), QStringList({"A", "B", "F", "E"}));
    EXPECT_EQ(urlsOf(library), QStringList({"http://h/a.ts", "http://h/b.ts", "http://h/f.ts", "http://h/e.ts"}));
    ASSERT_EQ(library.live.size(), 4);
    // The long logo URL comes through whole, not cut at a buffer edge.
    EXPECT_EQ(library.live[2].logoUrl.toUtf8(), longLogo);
}

TEST(M3uParser, CutOffPlaylistsGiveWhatWasRead)
{
    // A generated playlist of 400 rows, made from a fixed seed so every run sees the same bytes.
    const QByteArray full = zelvani::bench::M3uGenerator(7).playlist(400);
    const PlaylistLibrary whole = parseM3uText(full);
    ASSERT_GT(whole.entriesById.size(), 390);
    // Cut at every offset of a few complete lines and anywhere else: never more entries than
    // the whole file, never fewer than the pairs that were complete before the cut.
    qsizetype previous = 0;
    // cut steps by 97 and is capped at full.size(). After the whole text has been parsed once, cut
    // becomes full.size() + 1 and the loop ends. For a text of 200 bytes the cuts are 0, 97, 194
    // and 200.
    for (qsizetype cut = 0; cut <= full.size(); cut = cut == full.size() ? cut + 1 : std::min(cut + 97, full.size())) {
        const PlaylistLibrary part = parseM3uText(QByteArrayView(full).first(cut));
        EXPECT_LE(part.entriesById.size(), whole.entriesById.size());
        // Each longer prefix must yield at least as many entries as the shorter one before it.
        EXPECT_GE(part.entriesById.size(), previous);
        previous = part.entriesById.size();
        for (qsizetype i = 0; i < part.entryCount(); ++i) {
            const PlaylistEntry &entry = *part.indexedEntry(i);
            // An id combines the index with a hash of the URL, so a URL that was cut short gives
            // an id the whole parse does not have.
            const PlaylistEntry *found = whole.entryById(entry.id);
            const PlaylistEntry original = found ? *found : PlaylistEntry{};
            // Only the last entry may hold a URL that was cut short.
            if (original.id.isEmpty())
                EXPECT_TRUE(QByteArrayView(full).first(cut).endsWith(entry.url.toUtf8())) << entry.url.toStdString();
            else
                EXPECT_EQ(entry.name, original.name);
        }
    }
    // The last pass parsed the whole text, so the counts must end equal.
    EXPECT_EQ(previous, whole.entriesById.size());
}

TEST(M3uParser, FillsEveryFieldOfAnEntry)
{
    // A live row using every attribute the reader takes, with an entity in tvg-name and tags in
    // front of the name.
    const PlaylistEntry live =
        onlyEntry("#EXTINF:-1 tvg-id=\"tf1.fr\" tvg-name=\"TF1 &amp; Co\" tvg-logo=\"http://l/tf1.png\" "
                  "group-title=\"|FR| Sports\",FR: TF1 FHD\nhttp://h/live/u/p/12.ts\n");
    EXPECT_TRUE(live.id.startsWith("0_"));
    EXPECT_EQ(live.name, "FR: TF1 FHD");
    // The leading "FR: " tag is dropped from the title, while name keeps the full text.
    EXPECT_EQ(live.title, "TF1 FHD");
    EXPECT_EQ(live.url, "http://h/live/u/p/12.ts");
    // For a live .ts URL, the alternate URL swaps the ending for .m3u8.
    EXPECT_EQ(live.alternateUrl, "http://h/live/u/p/12.m3u8");
    EXPECT_EQ(live.logoUrl, "http://l/tf1.png");
    EXPECT_EQ(live.group, "|FR| Sports");
    // The region and its display name come from the FR tag, because this row has no tvg-country.
    EXPECT_EQ(live.regionCode, "FR");
    EXPECT_EQ(live.regionName, "France");
    EXPECT_EQ(live.epgChannelId, "tf1.fr");
    EXPECT_EQ(live.epgName, "TF1 & Co");
    EXPECT_EQ(live.kind, MediaKind::Live);
    // The quality is taken from the suffix at the end of the name.
    EXPECT_EQ(live.quality, "FHD");
    EXPECT_EQ(live.year, "");
    EXPECT_FALSE(live.isAdult);
    EXPECT_FALSE(live.isOffline);
    // The genre tag comes from the group's Sports word, lower-cased.
    EXPECT_EQ(live.genreTag, "sports");
    EXPECT_FALSE(live.streamId.has_value());
    EXPECT_FALSE(live.tmdbId.has_value());

    // A lower-case tvg-country is read as the upper-case region code.
    const PlaylistEntry movie =
        onlyEntry("#EXTINF:-1 tvg-country=\"de\",|DE| Das Boot (1981) (2025)\nhttp://h/movie/1.mkv\n");
    EXPECT_EQ(movie.kind, MediaKind::Movie);
    EXPECT_EQ(movie.title, "Das Boot (1981) (2025)");
    // Of the two parenthesised years, only the first is taken.
    EXPECT_EQ(movie.year, "1981") << "the first year in parentheses";
    EXPECT_EQ(movie.group, "Classic & Archive") << "a movie without a group gets a display group";
    EXPECT_EQ(movie.regionCode, "DE");
    // Only the live .ts row got a different alternate URL; this movie's equals its own URL.
    EXPECT_EQ(movie.alternateUrl, movie.url);
    EXPECT_EQ(movie.genreTag, "");
}

TEST(M3uParser, ClassifiesNamesAndGroups)
{
    struct Case {
        const char *name;
        QByteArray extinf;
        const char *url;
        QString group;
        QString title;
        QString quality;
        bool adult;
        bool offline;
    };
    // The cases cover several rules. Entities are decoded in names and groups, and #EXTGRP text is
    // decoded once more, so &amp;amp; becomes &. Rows with no group get one from their region,
    // from an adult word in the name or from the series title's initial. A row is marked offline
    // only from its text. After the leading tags, one separator mark is dropped from the title,
    // but a title that would be left empty keeps the full name.
    const Case cases[] = {
        {"entities in name and group", "#EXTINF:-1 group-title=\"Tom &amp; Jerry\",Tom &amp; Jerry &#65;",
         "http://h/1.ts", "Tom & Jerry", "Tom & Jerry A", "", false, false},
        {"group lines are decoded once more", "#EXTINF:-1,X\n#EXTGRP:A &amp;amp; B", "http://h/1.ts", "A & B", "X", "",
         false, false},
        {"live without a group", "#EXTINF:-1 tvg-country=\"FR\",Canal Info", "http://h/1.ts", "|FR| France",
         "Canal Info", "", false, false},
        {"adult group", "#EXTINF:-1 group-title=\"Adult Movies\",Night HD", "http://h/1.ts", "Adult Movies", "Night HD",
         "HD", true, false},
        {"adult without group", "#EXTINF:-1,XXX Live", "http://h/1.ts", "Adult (18+)", "XXX Live", "", true, false},
        {"offline row", "#EXTINF:-1 group-title=\"PPV\",Event 1 (offline)", "http://h/1.ts", "PPV", "Event 1 (offline)",
         "", false, true},
        {"series without group", "#EXTINF:-1,UK: Wolf S01E01", "http://h/series/1.mkv", "Series V\u2013Z",
         "Wolf S01E01", "", false, false},
        {"one mark after the tags is dropped", "#EXTINF:-1 group-title=\"G\",[UK] | VIP: Film", "http://h/1.ts", "G",
         "VIP: Film", "", false, false},
        {"nothing left keeps the name", "#EXTINF:-1 group-title=\"G\",UK:", "http://h/1.ts", "G", "UK:", "", false,
         false},
    };
    for (const Case &c : cases) {
        // Each case is one #EXTINF line with its own URL, so path-based kinds such as /series/
        // apply.
        const PlaylistEntry entry = onlyEntry(c.extinf + "\n" + c.url + "\n");
        EXPECT_EQ(entry.group, c.group) << c.name;
        EXPECT_EQ(entry.title, c.title) << c.name;
        EXPECT_EQ(entry.quality, c.quality) << c.name;
        EXPECT_EQ(entry.isAdult, c.adult) << c.name;
        EXPECT_EQ(entry.isOffline, c.offline) << c.name;
    }
}

TEST(M3uParser, TitlesShareTheNameTextSafely)
{
    const PlaylistEntry entry = onlyEntry("#EXTINF:-1,UK: BBC One\nhttp://h/1.ts\n");
    ASSERT_EQ(entry.title, "BBC One");
    // The title shares the name's storage instead of holding its own copy of "BBC One".
    EXPECT_TRUE(entry.title.data_ptr().isSharedWith(entry.name.data_ptr()));
    // Appending to and writing into a copy of the shared title must detach it, leaving both the
    // name and the title unchanged.
    QString changed = entry.title;
    changed.append(u" HD");
    changed[0] = u'b';
    EXPECT_EQ(changed, "bBC One HD");
    EXPECT_EQ(entry.name, "UK: BBC One");
    EXPECT_EQ(entry.title, "BBC One");
    // fromUtf16 reads up to the first null, so this passes only if the title's characters are
    // followed by one, even though they sit inside the name's buffer.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(entry.title.utf16())), "BBC One")
        << "still ends in a null";
}

namespace {

// Delivers its bytes in small pieces, then fails.
class FailingDevice : public QIODevice
{
public:
    // Opens itself in the constructor, so the reader can use the device straight away.
    explicit FailingDevice(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }

protected:
    // Gives at most 7 bytes per call, so every line spans several reads. Once the data is used up
    // it returns -1, which QIODevice treats as a read error rather than as the end of the data.
    qint64 readData(char *out, qint64 max) override
    {
        if (m_at >= m_data.size())
            return -1;
        const qint64 n = std::min<qint64>({max, 7, m_data.size() - m_at});
        std::memcpy(out, m_data.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    // Writing is refused, because the device is only read from.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_at = 0;
};

} // namespace

TEST(M3uParser, LineReaderReportsReadErrorsAfterTheLinesBeforeThem)
{
    // "fourth" has no line end, so the failure arrives before its end is seen.
    FailingDevice device("first\r\nsecond\rthird\nfourth");
    QStringList lines;
    M3uLineReader reader;
    // The callback gets each line with a flag for lines over the limit. Empty lines that are not
    // overlong are skipped.
    const bool ok = reader.read(device, [&lines](QByteArrayView line, bool overlong) {
        if (!line.isEmpty() || overlong)
            lines.append(QString::fromUtf8(line));
    });
    // read() returns false because the device failed.
    EXPECT_FALSE(ok);
    // Lines completed before the failure are delivered, including ones split by a lone "\r". The
    // unfinished "fourth" is not.
    EXPECT_EQ(lines, QStringList({"first", "second", "third"}));
}

TEST(M3uParser, MangledPlaylistsNeverBreakTheLibrary)
{
    // A generated playlist of 150 rows from a fixed seed, used as the base for every round.
    const QByteArray original = zelvani::bench::M3uGenerator(11).playlist(150);
    std::uint64_t state = 99;
    // next draws from 0 to bound - 1 using the high bits of the same linear congruential step used
    // in the other tests.
    const auto next = [&state](std::uint64_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % bound;
    };
    // Bytes that matter to the parser: line ends, null, quotes, commas, equals signs, the comment
    // and entity marks, a space and some high bytes.
    static const char marks[] = {'\r', '\n', '\0', '"', ',', '=', '#', '&', ';', ' ', '\xC3', '\xEF', '\xBB', '\xBF'};
    for (int round = 0; round < 150; ++round) {
        QByteArray text = original;
        for (int edit = 0; edit < 12; ++edit) {
            // The edit position runs from 0 to text.size() inclusive, so the end of the text can
            // be edited too.
            const qsizetype at = qsizetype(next(quint64(text.size() + 1)));
            // Four kinds of edit: insert one mark, remove up to 39 bytes, copy a slice of up to
            // 199 bytes from elsewhere in the text, or insert the start of an #EXTINF with an open
            // quote.
            switch (next(4)) {
            case 0:
                text.insert(at, marks[next(sizeof marks)]);
                break;
            case 1:
                text.remove(at, qsizetype(next(40)));
                break;
            case 2:
                text.insert(at, text.mid(qsizetype(next(quint64(text.size() + 1))), qsizetype(next(200))));
                break;
            default:
                text.insert(at, "#EXTINF:-1 tvg-name=\"");
                break;
            }
        }
        const PlaylistLibrary library = parseM3uText(text);
        qsizetype episodes = 0;
        for (const SeriesEntry &series : library.series) {
            episodes += series.episodeCount;
            EXPECT_FALSE(series.title.isEmpty());
        }
        // Each entry is held in exactly one of live, movies or a series' episodes, and every one
        // of them is reachable by id.
        ASSERT_EQ(library.entriesById.size(), library.live.size() + library.movies.size() + episodes) << round;
        const std::vector<PlaylistEntry> entries = inFileOrder(library);
        for (size_t i = 0; i < entries.size(); ++i) {
            // Indexes run from 0 with no gaps in file order, however the text was damaged.
            EXPECT_TRUE(entries[i].id.startsWith(QString::number(i) + u'_')) << round;
            EXPECT_FALSE(entries[i].group.isEmpty()) << round;
            EXPECT_FALSE(entries[i].name.isEmpty()) << round;
            // Only http and https lines ever become entry URLs.
            EXPECT_TRUE(entries[i].url.startsWith(u"http://") || entries[i].url.startsWith(u"https://")) << round;
        }
    }
}

TEST(M3uParser, HandMatchedTitleTagsAgreeWithTheTitlePattern)
{
    // The regular expression in titlePattern() is the reference that the hand-written tag scan
    // must agree with.
    const M3uClassifier classifier;
    // Hand-picked names at the edges: tag widths, spaces inside brackets, tabs, Unicode dashes and
    // spaces, lower case, repeated tags and nothing after the tag.
    QStringList names = {
        "UK: BBC One",
        "|FR| TF1",
        "[DE] | Sky: Film",
        "(ES) - Uno",
        "VIP : 4K : Show",
        "|UK||US| News",
        "[ A ] x",
        "[  AB  ] x",
        "[A] x",
        "[ABCDEFGHIJK] x",
        "[ABCDEFGHIJ] x",
        "[  ABCDEFGHIJ  ] x",
        "[     ] x",
        "[ ] x",
        "| UK",
        "UK:",
        "UK :x",
        "UK\t-\tx",
        "UK\u2013x",
        "UK\u2014 x",
        "UKx: y",
        "uk: y",
        "EXYU| y",
        "LAT:",
        "MULTI - x",
        "HDR: x",
        "UHD:UHD: x",
        "[UK]",
        "[UK] ",
        "| VIP: Film",
        ":x",
        "- x",
        " x",
        "x ",
        "(1080P) x",
        "(HD)x",
        "[4K]|x",
        "[A-B] x",
        "[\u00C9T\u00C9] x",
        "|UK|\u00A0x",
        "|\tUK\n| x",
    };
    // Random names over the marks, words and spaces the pattern cares about.
    static const char16_t *const tokens[] = {u"UK", u"US", u"EXYU", u"4K", u"HD", u"UHD", u"VIP",  u"LA",
                                             u"|",  u"[",  u"]",    u"(",  u")",  u":",   u"-",    u"\u2013",
                                             u" ",  u"  ", u"\t",   u"A",  u"b",  u"1",   u"Film", u"\u00A0"};
    // Seed 5 fixes the 20000 random names.
    std::uint64_t state = 5;
    for (int i = 0; i < 20000; ++i) {
        // Half of them start the way tags do.
        static const char16_t *const starts[] = {u"|", u"[", u"(", u"UK", u"VIP", u"EXYU", u"4K", u"UHD"};
        // Even i values start with a tag-like prefix chosen from bits 20 upward of the current
        // state. Odd values start empty.
        QString name = i % 2 ? QString() : QString::fromUtf16(starts[(state >> 20) % 8]);
        // Each name gets 1 to 9 tokens after its prefix.
        const int count = 1 + int((state >> 40) % 9);
        for (int t = 0; t < count; ++t) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            name += QStringView(tokens[(state >> 33) % (sizeof tokens / sizeof *tokens)]);
        }
        names.append(name);
    }
    int matched = 0;
    for (const QString &name : std::as_const(names)) {
        const QRegularExpressionMatch match = classifier.titlePattern().match(name);
        matched += match.hasMatch();
        // capturedLength() with no argument is the length of the whole match. The hand scan must
        // return that length, or 0 when the pattern does not match.
        ASSERT_EQ(M3uClassifier::titleTagsLength(name), match.hasMatch() ? match.capturedLength() : 0)
            << name.toStdString();
        // The title after tags are removed must equal what stripPattern gives with the same
        // pattern.
        ASSERT_EQ(classifier.title(name), stripPattern(name, classifier.titlePattern())) << name.toStdString();
    }
    // At least one name in sixteen must match, or the random names never reached the pattern and
    // the comparison proved little.
    EXPECT_GT(matched, int(names.size()) / 16) << "the random names must reach the pattern";
}

TEST(M3uParser, HandMatchedEpisodeNumbersAgreeWithTheEpisodePattern)
{
    // Compiled case-insensitive to match the hand matcher, which accepts "s01e02" as well.
    const QRegularExpression pattern(m3utext::episodePattern(), QRegularExpression::CaseInsensitiveOption);
    // Edge titles: three-digit seasons, four-digit episodes, Season/Episode wordings, separators,
    // line breaks, a non-ASCII digit, the long s, and an empty string.
    QStringList titles = {
        "Show S01E02", "Show - S01 E02 Title", "Show|S1E2", "Show : s01e002x", "Show \u2022 S01E02",
        "S01E02", " S01E02", "Show S123E4", "Show S12E1234", "Show S1 2E3", "Show S01E", "Show SE01",
        "Show Season 1 Episode 2", "Show Season1Ep.3", "Show season 10 ep 4", "Show Season 1 Epi 2",
        "Show Season 123 Episode 1", "Show Season 1 Ep. x", "Show \u017F01E02", "Show \u017Feason 2 Episode 3",
        "Show -- S01E02", "Show - - S01E02", "Show -S01E02", "A S1 B S02E03", "Show Season 1 Ep S01E02",
        "Show S01\tE02", "Show S01E02\nmore", "Show S01E02\u2028", "Show \u00A0S01E02", "Show S\u0661E2",
        "Show S01E02 \U0001F600", "Show Sea\u017Fon 1 Episode 2", "Show SEASON 01 EPISODE 02", "Show S01e02",
        "Show s01E02 (2020)", "Show Season 1 Episode", "Show Season 1 2", "",
    };
    // Random titles over the letters, digits, marks and spaces the pattern looks at.
    static const char16_t *const tokens[] = {u"S",    u"s",     u"S1",      u"S01",  u"s123", u"E",  u"e2",
                                             u"E12",  u"E1234", u"1",       u"23",   u"Season", u"Season 1",
                                             u"Episode", u"Episode 4", u"Ep", u"Ep.",  u"Ep 5", u" ", u"\t", u"-",
                                             u"|",    u":",     u"\u2022",  u"x",    u"son",  u"\u017F", u"\u00A0"};
    // Seed 7 fixes the 20000 random titles.
    std::uint64_t state = 7;
    for (int i = 0; i < 20000; ++i) {
        QString title;
        // Each title is 1 to 7 tokens long.
        const int count = 1 + int((state >> 40) % 7);
        for (int t = 0; t < count; ++t) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            title += QStringView(tokens[(state >> 33) % (sizeof tokens / sizeof *tokens)]);
        }
        titles.append(title);
    }
    int matched = 0;
    for (const QString &title : std::as_const(titles)) {
        const m3utext::EpisodeNumbers numbers = m3utext::matchEpisodeNumbers(title);
        // Inputs the matcher marks unsure are left out of the comparison. The last check below
        // shows a title with a line break inside falls in this group.
        if (numbers.unsure)
            continue;
        const QRegularExpressionMatch match = pattern.match(title);
        ASSERT_EQ(numbers.matched, match.hasMatch()) << title.toStdString();
        if (!match.hasMatch())
            continue;
        ++matched;
        // The pattern has two alternatives: one fills groups 2 and 3, the other groups 4 and 5.
        // Whichever group of a pair holds digits gives the number.
        const auto number = [&match](int first, int second) {
            QStringView digits = match.capturedView(first);
            return (digits.isEmpty() ? match.capturedView(second) : digits).toInt();
        };
        // Group 1 is the title before the marker, and the hand matcher must report the same
        // length.
        ASSERT_EQ(numbers.titleLength, match.capturedLength(1)) << title.toStdString();
        ASSERT_EQ(numbers.season, number(2, 4)) << title.toStdString();
        ASSERT_EQ(numbers.episode, number(3, 5)) << title.toStdString();
    }
    EXPECT_GT(matched, 500) << "the random titles must reach the pattern";
    EXPECT_TRUE(m3utext::matchEpisodeNumbers(u"Show S01E02\nmore").unsure);
}

namespace {

// Every field of every entry in file order, then the series with their seasons: the whole
// reading of a playlist as one text, so a change of storage can be held to the same result.
QByteArray libraryText(const PlaylistLibrary &library)
{
    QByteArray out;
    // An absent number is written as "-".
    const auto number = [](const std::optional<qint64> &value) {
        return value ? QByteArray::number(*value) : QByteArray("-");
    };
    for (const PlaylistEntry &e : inFileOrder(library)) {
        // Every text field in a fixed order, each followed by a tab, so a changed or reordered
        // field changes the output.
        for (const QString *text : {&e.id, &e.name, &e.title, &e.url, &e.alternateUrl, &e.logoUrl, &e.group,
                                    &e.regionCode, &e.regionName, &e.epgChannelId, &e.epgName, &e.quality, &e.year,
                                    &e.genreTag})
            out += text->toUtf8() + '\t';
        // The kind by name, then the adult and offline flags as the digits 0 or 1, then both
        // optional ids.
        out += mediaKindName(e.kind).toUtf8() + '\t' + char('0' + e.isAdult) + char('0' + e.isOffline) + '\t' +
               number(e.streamId) + '\t' + number(e.tmdbId) + '\n';
    }
    for (const SeriesEntry &s : library.series) {
        // One line per series, in library order, with its fields tab-separated.
        out += s.id.toUtf8() + '\t' + s.title.toUtf8() + '\t' + s.coverUrl.toUtf8() + '\t' + s.group.toUtf8() + '\t' +
               s.regionCode.toUtf8() + '\t' + s.regionName.toUtf8() + '\t' + s.quality.toUtf8() + '\t' +
               QByteArray::number(s.episodeCount);
        // Each episode is written as season/episode=entry id, in the seasons' stored order.
        for (const auto &[season, episodes] : s.seasons)
            for (const SeriesEpisode &episode : episodes)
                out += ' ' + QByteArray::number(season) + '/' + QByteArray::number(episode.episode) + '=' +
                       episode.entry.id.toUtf8();
        out += '\n';
    }
    // The guide URL closes the text, or "-" when there is none.
    out += library.epgUrl.value_or(QStringLiteral("-")).toUtf8();
    return out;
}

} // namespace

TEST(M3uParser, TheGeneratedPlaylistReadsAsItAlwaysHas)
{
    // The benchmark's playlist, pinned: how entries are stored may change, what they hold may not.
    const PlaylistLibrary library = parseM3uText(zelvani::bench::M3uGenerator().playlist(20000));
    // All 20000 generated rows must become entries.
    ASSERT_EQ(library.entryCount(), 20000);
    const QByteArray text = libraryText(library);
    // Any change to any field, to the order of entries, series or episodes, or to the guide URL
    // changes this digest.
    EXPECT_EQ(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().toStdString(),
              "7005754197c8a488537f51d0f9359008837faf285868a81faf0d7c4762163590");
}
