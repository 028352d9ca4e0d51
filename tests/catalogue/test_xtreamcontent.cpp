// test-labels: unit
// The library built from a fixed, generated panel account (the benchmark's generator, smaller):
// every field of every entry, series and the account, as the reader gave them before its texts
// moved into shared blocks.
#include "xtreamgenerator.h"

#include "xtreamlibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// Checks that a library built from a generated panel account, with odd items appended to three of
// its lists, keeps fixed counts, account fields and a fixed SHA-256 digest over every field. It
// also checks that copies of entries and series stay readable and independent after their library
// is destroyed. FieldHash feeds each field into one running hash with a separator and a record
// end, so any change in a value, the field order or the entry order changes the digest.
// appendItems splices raw JSON into the generated files before buildXtreamLibrary reads them.
class FieldHash
{
public:
    void add(const QString &text)
    {
        // The UTF-8 bytes are followed by the 0x1f separator, so "ab","c" and "a","bc" hash
        // differently.
        const QByteArray bytes = text.toUtf8();
        m_hash.addData(bytes);
        m_hash.addData(QByteArrayView("\x1f", 1));
        // The count includes the separator, so "abc" adds 4 bytes.
        m_bytes += bytes.size() + 1;
    }
    // An empty optional hashes as the text "none", and 5 hashes as "5".
    void add(std::optional<qint64> value) { add(value ? QString::number(*value) : QStringLiteral("none")); }
    void add(bool flag) { add(flag ? QStringLiteral("1") : QStringLiteral("0")); }
    // The record end is hashed but not counted in m_bytes, so bytes() sums only field lengths plus
    // separators.
    void endRecord() { m_hash.addData(QByteArrayView("\n", 1)); }

    std::string hex() const { return m_hash.result().toHex().toStdString(); }
    qint64 bytes() const { return m_bytes; }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_bytes = 0;
};

void addEntry(FieldHash &hash, const PlaylistEntry &e)
{
    // The digest depends on this field order, so reordering fields changes the expected hex even
    // when no value changed.
    for (const QString *text : {&e.id, &e.name, &e.title, &e.url, &e.alternateUrl, &e.logoUrl, &e.group,
                                &e.regionCode, &e.regionName, &e.epgChannelId, &e.epgName})
        hash.add(*text);
    // The kind is hashed by its name, so renaming a kind changes the digest.
    hash.add(mediaKindName(e.kind));
    hash.add(e.quality);
    hash.add(e.year);
    hash.add(e.isAdult);
    hash.add(e.isOffline);
    hash.add(e.genreTag);
    hash.add(e.streamId);
    hash.add(e.tmdbId);
    hash.endRecord();
}

// Odd shapes panels send, added at the end of the generated lists: white space that is not a
// blank at either end, entities, numbers where texts belong, ids as text and fractions, tags only.
const char *const kOddLive = R"J(,
 {"name":"\u00a0 UK: Odd &amp; Spaced \u2003","stream_id":"  7001 ","stream_icon":" \thttp://l/x.png\u00a0","epg_channel_id":null,"category_id":" 5 "},
 {"name":12345,"stream_id":7002.9,"stream_icon":77,"epg_channel_id":"  e.id  ","category_id":5},
 {"name":"[4K] |FR| Tags Only","stream_id":7003,"category_id":"nope"},
 {"name":"| AR | \u0642\u0646\u0627\u0629","stream_id":-7004},
 {"name":"&nbsp;Entity Edge&nbsp;","stream_id":7005},
 {"name":"####  ####","stream_id":7006},
 {"name":"Caf\u00e9 \ud83d\ude00 Emoji","stream_id":"7007","stream_icon":""},
 {"name":"NoTrim\r\n","stream_id":7008,"epg_channel_id":true}])J";
// Like the live items, this text starts with a comma and ends with "]". It continues the generated
// array and restores the bracket that appendItems overwrites.
const char *const kOddMovies = R"J(,
 {"name":"  EN - The Film (2010) 2011 ","stream_id":"8001","container_extension":" mkv ","tmdb_id":"55"},
 {"name":"Old 1899 Film 2040","stream_id":8002,"container_extension":null,"tmdb":null,"tmdb_id":9},
 {"name":"\u3000Wide Space 1999\u3000","stream_id":8003,"container_extension":"","tmdb":"abc"}])J";
const char *const kOddSeries = R"J(,
 {"name":" |EN| Show &amp; Tell ","series_id":"9001","cover":" http://c/1.jpg ","tmdb":" 42 "},
 {"name":"Show Two","series_id":9002.5,"cover":null}])J";

// The file's last byte must be its array's "]". A trailing newline or other byte would leave the
// array unclosed. On a failed open or seek, ASSERT_TRUE returns from this void function, and the
// test records the failure.
void appendItems(const QString &path, const char *items)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(file.size() - 1)); // over the closing bracket
    file.write(items);
}

} // namespace

TEST(XtreamContent, LibraryOfTheGeneratedAccountIsUnchanged)
{
    QTemporaryDir dir;
    // The counts are 40000 live, 10000 movies and 2000 series, matching the size checks below.
    bench::XtreamGenerator().writeAccount(dir.path(), 40000, 10000, 2000); // several read windows
    QHash<QString, QString> paths;
    // Each key maps to "<dir>/<key>.json".
    for (const char *name : {"auth", "live_cats", "live_streams", "vod_cats", "vod_streams", "series_cats", "series"})
        paths.insert(QString::fromLatin1(name), QDir(dir.path()).filePath(QString::fromLatin1(name) + ".json"));
    appendItems(paths["live_streams"], kOddLive);
    appendItems(paths["vod_streams"], kOddMovies);
    appendItems(paths["series"], kOddSeries);
    const PlaylistLibrary library = buildXtreamLibrary(QStringLiteral("http://line.example.net:8080"), true,
                                                       QStringLiteral("k29x"), paths, QStringLiteral("u7781"),
                                                       QStringLiteral("http://line.example.net:8080/xmltv.php"));

    // Eight odd live items are appended but only seven are expected, so exactly one of them must
    // be dropped. All three movies and both series are kept.
    ASSERT_EQ(library.live.size(), 40000 + 7);
    ASSERT_EQ(library.movies.size(), 10000 + 3);
    ASSERT_EQ(library.series.size(), 2000 + 2);
    // 50010 is 40007 live plus 10003 movies, so series are not counted as entries.
    ASSERT_EQ(library.entryCount(), 50010);
    EXPECT_TRUE(library.isXtream);
    EXPECT_TRUE(library.fromCache);
    EXPECT_EQ(library.epgUrl, QStringLiteral("http://line.example.net:8080/xmltv.php"));
    EXPECT_EQ(library.sizeBytes, 18063163);
    ASSERT_TRUE(library.account);
    EXPECT_EQ(library.account->status, "Active");
    EXPECT_EQ(library.account->expiresAt, QDateTime::fromSecsSinceEpoch(1893456000, Qt::UTC));
    EXPECT_EQ(library.account->activeConnections, 0);
    EXPECT_EQ(library.account->maxConnections, 2);

    // A few entries spelled out, so that a change shows what moved.
    const PlaylistEntry &live = library.live.first();
    EXPECT_EQ(live.id, "xt_live_100000");
    // The two URLs show that the user and the key go into the path in that order, and that the
    // stream id picks the .ts and .m3u8 forms.
    EXPECT_EQ(live.url, "http://line.example.net:8080/live/u7781/k29x/100000.ts");
    EXPECT_EQ(live.alternateUrl, "http://line.example.net:8080/live/u7781/k29x/100000.m3u8");
    EXPECT_EQ(library.movies.first().id, "xt_vod_500000");

    FieldHash entries;
    for (const PlaylistEntry &e : library.live) {
        addEntry(entries, e);
        // entryById must return the address of this exact element in the list, not of a copy.
        EXPECT_EQ(library.entryById(e.id), &e) << e.id.toStdString();
    }
    for (const PlaylistEntry &e : library.movies) {
        addEntry(entries, e);
        EXPECT_EQ(library.entryById(e.id), &e) << e.id.toStdString();
    }
    FieldHash series;
    for (const SeriesEntry &s : library.series) {
        // A series record is seven texts followed by two optionals, so it differs in shape from an
        // entry record.
        for (const QString *text : {&s.id, &s.title, &s.coverUrl, &s.group, &s.regionCode, &s.regionName, &s.quality})
            series.add(*text);
        EXPECT_TRUE(s.seasons.isEmpty());
        EXPECT_EQ(s.episodeCount, 0);
        series.add(s.seriesId);
        series.add(s.tmdbId);
        series.endRecord();
    }
    // Checking the byte total separately shows whether a digest change came with a change of
    // length.
    EXPECT_EQ(entries.bytes(), 15054966);
    EXPECT_EQ(entries.hex(), "bb1a261d01b7789f5afd231b5b5daa64e91b1541e044e5aa7df100b7dcefec15");
    EXPECT_EQ(series.bytes(), 293010);
    EXPECT_EQ(series.hex(), "85f47b41d0386de7a89fcd5b68ef4ffbf7c74df4c3cafc15964f74888ae11045");
}

// Entries share blocks of text with the rest of their library: a copy kept after the library is
// gone (a favourite, the player's entry) keeps what it needs, and changing one copy leaves the
// others alone.
TEST(XtreamContent, CopiesOutliveTheirLibrary)
{
    QTemporaryDir dir;
    bench::XtreamGenerator().writeAccount(dir.path(), 3000, 1000, 100);
    QHash<QString, QString> paths;
    // No "auth" file is given, so this library is built without account data.
    for (const char *name : {"live_cats", "live_streams", "vod_cats", "vod_streams", "series_cats", "series"})
        paths.insert(QString::fromLatin1(name), QDir(dir.path()).filePath(QString::fromLatin1(name) + ".json"));
    // deep rebuilds each listed text from its own characters, so the expected copies share no
    // blocks with the library.
    const auto deep = [](const PlaylistEntry &e) {
        PlaylistEntry copy = e;
        for (QString *text : {&copy.id, &copy.name, &copy.title, &copy.url, &copy.alternateUrl, &copy.logoUrl,
                              &copy.epgChannelId, &copy.epgName})
            *text = QString(text->constData(), text->size()); // characters of its own
        return copy;
    };
    std::vector<PlaylistEntry> kept;
    std::vector<PlaylistEntry> expected;
    std::optional<SeriesEntry> series;
    QString title;
    // A text's size outlives its characters: what they must read is compared with own copies.
    QString expectedTitle, expectedSeriesId, expectedSeriesTitle;
    {
        // The library lives only inside this block and is destroyed before the comparisons below.
        // Those comparisons therefore read only what the copies kept.
        auto library = std::make_unique<PlaylistLibrary>(buildXtreamLibrary(
            QStringLiteral("http://h:8080"), true, QStringLiteral("p"), paths, QStringLiteral("u"), {}));
        ASSERT_EQ(library->live.size(), 3000);
        // The first, middle and last live entries are kept.
        for (qsizetype i : {qsizetype(0), qsizetype(1499), qsizetype(2999)}) {
            kept.push_back(library->live[i]);
            expected.push_back(deep(library->live[i]));
        }
        kept.push_back(library->movies.last());
        expected.push_back(deep(library->movies.last()));
        series = library->series.first();
        expectedSeriesId = QString(series->id.constData(), series->id.size());
        expectedSeriesTitle = QString(series->title.constData(), series->title.size());
        // The title shares its characters with the name, so only the copy taken next can be
        // trusted for comparison once the library is gone.
        title = library->live[7].title; // the end of its name: shares the name's characters
        expectedTitle = QString(title.constData(), title.size());
        // A title equal to the name would not prove that a shared tail survives.
        ASSERT_NE(title, library->live[7].name);
    }
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], expected[i]) << i;
    ASSERT_TRUE(series);
    EXPECT_TRUE(series->id.startsWith("xt_series_"));
    EXPECT_EQ(series->id, expectedSeriesId);
    EXPECT_FALSE(series->title.isEmpty());
    EXPECT_EQ(series->title, expectedSeriesTitle);
    EXPECT_FALSE(title.isEmpty());
    EXPECT_EQ(title, expectedTitle);
    // The copy is edited in both its name and its url. kept[1] must still equal its deep copy
    // afterwards, which shows the copies share no writable characters.
    PlaylistEntry changed = kept[1];
    changed.name.append(u'!');
    changed.url[0] = u'H';
    EXPECT_EQ(kept[1], expected[1]);
    EXPECT_EQ(changed.name, expected[1].name + u'!');
}
