/*
 * Tests the XMLTV guide reader end to end: parseXmltvGuide on plain and gzip files,
 * XmltvGuideBuilder fed whole or in pieces, and the helpers parseXmltvTime and channelMatchKey.
 * Helpers build a small pretty-printed guide, with programmes out of order and on both sides of
 * the window, and derive other layouts from it. XmltvParserTest writes each document into its own
 * temporary directory before parsing with kNow. Each layout, compression, chunk size or truncation
 * is compared, through expectSameGuide, with the guide read from the plain document.
 */
#include "guidetestsupport.h"
#include "testhttpserver.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace zelvani;
using namespace guidetest;

namespace {

// All test times fall in May 2024, in UTC.
QDateTime utc(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute, second), Qt::UTC);
}

// XMLTV time stamp: fourteen digits in UTC followed by an explicit +0000 offset.
QByteArray xmltvTime(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000";
}

// Every programme carries lang attributes and a category element that the reader has to skip. desc
// is left out when empty.
QByteArray programmeXml(const QByteArray &channel, const QDateTime &start, const QDateTime &stop, const QByteArray &title,
                        const QByteArray &desc = {})
{
    QByteArray xml = "  <programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(stop) + "\" channel=\"" + channel
        + "\">\n    <title lang=\"en\">" + title + "</title>\n";
    if (!desc.isEmpty())
        xml += "    <desc lang=\"en\">" + desc + "</desc>\n";
    return xml + "    <category>Misc</category>\n  </programme>\n";
}

// A pretty-printed guide: two channels, programmes out of order, some outside the window.
QByteArray prettyGuide()
{
    // Sky News's second display name, with "(Backup)", reduces to the same key as the first, so
    // only the first counts.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"x\">\n"
                     "  <channel id=\"BBC1.uk\">\n    <display-name>UK: BBC One HD</display-name>\n"
                     "    <icon src=\"http://logo/bbc.png\"/>\n  </channel>\n"
                     "  <channel id=\"sky.news\">\n    <display-name lang=\"en\">Sky News</display-name>\n"
                     "    <display-name>Sky News (Backup)</display-name>\n  </channel>\n";
    // Afternoon comes before Midday in the file, so the expected order shows sorting by start. Its
    // description holds an entity and two character references.
    xml += programmeXml("bbc1.uk", utc(10, 13, 0), utc(10, 14, 0), "Afternoon", "Tom &amp; Jerry &#65;&#66;");
    xml += programmeXml("bbc1.uk", utc(10, 12, 0), utc(10, 13, 0), "Midday");
    // Long ago stops on the 9th, before the window, and Too far starts on the 12th, after it.
    // Headlines, 11:30 to 12:30 on the 10th, is kept.
    xml += programmeXml("bbc1.uk", utc(9, 8, 0), utc(9, 9, 0), "Long ago");
    xml += programmeXml("sky.news", utc(10, 11, 30), utc(10, 12, 30), "Headlines", "World");
    xml += programmeXml("sky.news", utc(12, 8, 0), utc(12, 9, 0), "Too far");
    return xml + "</tv>\n";
}

// The same document without any line breaks between elements.
QByteArray minified(const QByteArray &pretty)
{
    // Each line is trimmed and joined with nothing. This removes only the white space between
    // elements, because no text in prettyGuide spans lines or starts or ends with a space.
    QByteArray out;
    for (QByteArray line : pretty.split('\n'))
        out += line.trimmed();
    return out;
}

// One long line per channel block and per channel's programmes, as some guide editors write.
QByteArray linePerBlock(const QByteArray &pretty)
{
    // Lines are trimmed and joined, with a break kept only after the declaration, the <tv> start
    // tag and each </channel>, so all programmes share one long line.
    QByteArray out;
    for (QByteArray line : pretty.split('\n')) {
        line = line.trimmed();
        out += line;
        if (line == "</channel>" || line.startsWith("<?xml") || line.startsWith("<tv"))
            out += '\n';
    }
    return out;
}

QByteArray gzip(const QByteArray &data)
{
    return TestHttpServer::gzipBytes(data);
}

QStringList titles(const EpgGuide &guide, const QString &channel)
{
    QStringList result;
    for (const EpgProgramme &p : guide.programmesByChannel.value(channel))
        result.append(p.title);
    return result;
}

class XmltvParserTest : public ::testing::Test
{
protected:
    // Each call rewrites name in the fixture's directory; parse always uses guide.xml.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("guide.xml")) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    EpgGuide parse(const QByteArray &bytes) const { return parseXmltvGuide(write(bytes), kNow); }

    QTemporaryDir m_dir;
};

TEST_F(XmltvParserTest, ReadsChannelsKeysAndWindowedProgrammesInStartOrder)
{
    const EpgGuide guide = parse(prettyGuide());
    // Three of the five programmes fall in the window: Midday, Afternoon and Headlines.
    EXPECT_EQ(guide.programmeCount, 3);
    EXPECT_EQ(titles(guide, QStringLiteral("bbc1.uk")), (QStringList{QStringLiteral("Midday"), QStringLiteral("Afternoon")}));
    EXPECT_EQ(titles(guide, QStringLiteral("sky.news")), QStringList{QStringLiteral("Headlines")});
    const EpgProgramme afternoon = guide.programmesByChannel.value(QStringLiteral("bbc1.uk")).last();
    // &amp; and the references &#65;&#66; are each decoded once.
    EXPECT_EQ(afternoon.description, QStringLiteral("Tom & Jerry AB"));
    EXPECT_EQ(afternoon.start, utc(10, 13, 0));
    EXPECT_EQ(afternoon.stop, utc(10, 14, 0));
    // bbc1 comes from the id bbc1.uk and bbcone from "UK: BBC One HD". Sky News adds only skynews,
    // its Backup name included.
    const QHash<QString, QString> keys{{QStringLiteral("bbc1"), QStringLiteral("bbc1.uk")},
                                       {QStringLiteral("bbcone"), QStringLiteral("bbc1.uk")},
                                       {QStringLiteral("skynews"), QStringLiteral("sky.news")}};
    EXPECT_EQ(guide.channelIdByKey, keys);
}

TEST_F(XmltvParserTest, LayoutAndChunkingDoNotChangeTheGuide)
{
    const QByteArray pretty = prettyGuide();
    const EpgGuide expected = parse(pretty);
    QByteArray crlf = pretty;
    crlf.replace("\n", "\r\n");
    // CR-only line ends are read as well as CRLF.
    QByteArray cr = pretty;
    cr.replace("\n", "\r");
    expectSameGuide(parse(minified(pretty)), expected, "minified");
    expectSameGuide(parse(linePerBlock(pretty)), expected, "line per block");
    expectSameGuide(parse(crlf), expected, "crlf");
    expectSameGuide(parse(cr), expected, "cr only");
    expectSameGuide(parseXmltvGuide(write(gzip(minified(pretty)), QStringLiteral("g.xml.gz")), kNow), expected, "gzip");
    // Two gzip members, split at byte 900 of the plain text and concatenated, must read as one
    // stream.
    expectSameGuide(parseXmltvGuide(write(gzip(pretty.left(900)) + gzip(pretty.mid(900)), QStringLiteral("m.gz")), kNow),
                    expected, "two gzip members");
    // Chunked reading covers both the indented and the minified layout, with sizes from 1 byte up.
    for (const QByteArray &layout : {pretty, minified(pretty)})
        for (qsizetype chunk : {1, 3, 7, 64})
            expectSameGuide(readInPieces(layout, chunk), expected, "chunked");
}

TEST_F(XmltvParserTest, WindowEdgesAreInclusive)
{
    // Window: 10:00 today to 16:00 tomorrow.
    QByteArray xml = "<tv>\n";
    // Both edges are inclusive: a stop exactly at the window start and a start exactly at its end
    // are kept, and one second further out is dropped.
    xml += programmeXml("c", utc(10, 9, 0), utc(10, 10, 0), "stops at window start");
    xml += programmeXml("c", utc(10, 9, 0), utc(10, 9, 59, 59), "stops a second earlier");
    xml += programmeXml("c", utc(11, 16, 0), utc(11, 17, 0), "starts at window end");
    xml += programmeXml("c", utc(11, 16, 0, 1), utc(11, 17, 0), "starts a second later");
    const EpgGuide guide = parse(xml + "</tv>\n");
    EXPECT_EQ(titles(guide, QStringLiteral("c")),
              (QStringList{QStringLiteral("stops at window start"), QStringLiteral("starts at window end")}));
}

TEST_F(XmltvParserTest, SkipsProgrammesItCannotRead)
{
    struct Case { const char *name; QByteArray xml; QStringList titles; };
    // Times without an offset are read, and the channel is lower-cased, so 'C' lands on c. A blank
    // title, a ten-digit start or a missing channel drops the programme. The first title wins
    // whatever its case. A programme opened before the previous one closes replaces it. A
    // programme inside a channel that never closes is not read, while a self-closing channel
    // closes at once. References naming no allowed character stay as written, and &amp;lt; still
    // decodes once.
    const Case cases[] = {

        {"single quotes", "<programme start='20240510120000' stop='20240510130000' channel='C'>\n<title>Q</title>\n</programme>\n",
         {QStringLiteral("Q")}},
        {"empty title", "<programme start=\"20240510120000\" stop=\"20240510130000\" channel=\"c\">\n<title>  </title>\n</programme>\n", {}},
        {"unreadable start", "<programme start=\"2024051012\" stop=\"20240510130000\" channel=\"c\">\n<title>T</title>\n</programme>\n", {}},
        {"no channel", "<programme start=\"20240510120000\" stop=\"20240510130000\">\n<title>T</title>\n</programme>\n", {}},
        {"first title wins", "<programme start=\"20240510120000\" stop=\"20240510130000\" channel=\"c\"><TITLE>A</TITLE>"
                             "<title>B</title></programme>", {QStringLiteral("A")}},
        {"unfinished programme replaced", "<programme start=\"20240510120000\" stop=\"20240510130000\" channel=\"c\">\n"
                                          "<title>Lost</title>\n<programme start=\"20240510130000\" stop=\"20240510140000\" "
                                          "channel=\"c\">\n<title>Kept</title>\n</programme>\n", {QStringLiteral("Kept")}},
        {"programme inside an unclosed channel", "<channel id=\"c\">\n<programme start=\"20240510120000\" "
                                                 "stop=\"20240510130000\" channel=\"c\">\n<title>T</title>\n</programme>\n", {}},
        {"empty channel element", "<channel id=\"c\"/>\n<programme start=\"20240510120000\" stop=\"20240510130000\" "
                                  "channel=\"c\">\n<title>T</title>\n</programme>\n", {QStringLiteral("T")}},
        {"surrogate entity kept", "<programme start=\"20240510120000\" stop=\"20240510130000\" channel=\"c\">"
                                  "<title>A &#55357; &#0; &amp;lt;</title></programme>", {QStringLiteral("A &#55357; &#0; &lt;")}},
    };
    // Each case is wrapped in a <tv> root, and only channel c is inspected.
    for (const Case &c : cases)
        EXPECT_EQ(titles(parse("<tv>\n" + c.xml + "</tv>\n"), QStringLiteral("c")), c.titles) << c.name;
}

TEST_F(XmltvParserTest, FirstChannelOwnsASharedKeyAndIdAndNameKeysBothCount)
{
    const EpgGuide guide = parse("<tv>\n<channel id=\"x\"><display-name>X HD</display-name></channel>\n"
                                 "<channel id=\"x.backup\"><display-name>X (Backup)</display-name></channel>\n</tv>\n");
    EXPECT_EQ(guide.channelIdByKey.value(QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(guide.channelIdByKey.size(), 1); // "x.backup" and "X (Backup)" reduce to "x" as well
    // Channels without programmes still leave the guide counted as empty.
    EXPECT_TRUE(guide.isGuideEmpty());
}

TEST_F(XmltvParserTest, TruncatedOrMissingFilesGiveWhatWasRead)
{
    // A missing file gives an empty guide rather than an error.
    EXPECT_TRUE(parseXmltvGuide(m_dir.filePath(QStringLiteral("missing.xml")), kNow).isGuideEmpty());
    const QByteArray pretty = prettyGuide();
    // Cut inside the last programme in the window: the earlier ones stay, sorted.
    const qsizetype cut = pretty.indexOf("Headlines");
    const EpgGuide plain = parse(pretty.left(cut));
    EXPECT_EQ(titles(plain, QStringLiteral("bbc1.uk")), (QStringList{QStringLiteral("Midday"), QStringLiteral("Afternoon")}));
    EXPECT_TRUE(titles(plain, QStringLiteral("sky.news")).isEmpty());
    const QByteArray packed = gzip(pretty);
    // Dropping the last 30 bytes of the gzip stream still gives the programmes decompressed before
    // the cut.
    const EpgGuide zipped = parseXmltvGuide(write(packed.left(packed.size() - 30), QStringLiteral("t.gz")), kNow);
    EXPECT_EQ(titles(zipped, QStringLiteral("bbc1.uk")), (QStringList{QStringLiteral("Midday"), QStringLiteral("Afternoon")}));
    // A file that starts with the gzip magic bytes but holds garbage gives an empty guide.
    EXPECT_TRUE(parseXmltvGuide(write("\x1f\x8bgarbage", QStringLiteral("bad.gz")), kNow).isGuideEmpty());
}

TEST_F(XmltvParserTest, BlocksBeyondTheReadBufferAndOverlongLines)
{
    // Several MB: lines straddle the read blocks; one description longer than a kept line.
    QByteArray xml = "<tv>\n";
    // 40,000 programmes over 50 channels, each one minute long and starting between 12:00 and
    // 21:59 on the 10th ((i % 600) minutes after 12:00), all inside the window.
    for (int i = 0; i < 40000; ++i)
        xml += programmeXml("ch" + QByteArray::number(i % 50), utc(10, 12, 0).addSecs(i % 600 * 60),
                            utc(10, 12, 0).addSecs(i % 600 * 60 + 60), "T" + QByteArray::number(i), "d");
    // A 3 MiB description (3 << 20 bytes) follows. The reader keeps its title Big, drops the
    // description, and still reads After.
    xml += "<programme start=\"20240510120000\" stop=\"20240510130000\" channel=\"long\"><title>Big</title><desc>"
        + QByteArray(3 << 20, 'x') + "</desc></programme><programme start=\"20240510130000\" stop=\"20240510140000\" "
        "channel=\"long\"><title>After</title></programme>\n</tv>\n";
    const EpgGuide fromFile = parse(xml);
    XmltvGuideBuilder builder(kNow);
    builder.feed(xml);
    // The file reader, which reads in blocks, must match a single feed of the whole document.
    expectSameGuide(fromFile, builder.finish(), "file vs whole");
    EXPECT_EQ(titles(fromFile, QStringLiteral("long")), (QStringList{QStringLiteral("Big"), QStringLiteral("After")}));
    EXPECT_TRUE(fromFile.programmesByChannel.value(QStringLiteral("long")).first().description.isEmpty());
    // The 40,000 generated programmes plus Big and After.
    EXPECT_EQ(fromFile.programmeCount, 40002);
}

TEST(XmltvGuideBuilder, AnyChunkingOfJumbledInputGivesTheSameGuide)
{
    // Fragments glued in random order, with random breaks: the scanner must cut lines the same
    // way wherever the block boundaries fall.
    const QByteArray pieces[] = {"<channel id=\"a\">", "<display-name>A One</display-name>", "</channel>",
                                 "<programme start=\"20240510120000\" stop=\"20240510130000\" channel=\"a\">",
                                 "<programme start='20240510110000 +0100' stop='20240510140000' channel='B'>",
                                 "<title>T &amp; U</title>", "<desc>D</desc>", "</programme>", "\n", "\r\n", "\r", "  ",
                                 "<programme", "</chan", "<title>", "</title>", "x", "<", ">"};
    // Fixed seed, so a failing document can be rebuilt; it is also printed as the failure message.
    // Fragments such as "<programme", "</chan" and a lone "<" or ">" make broken and unfinished
    // markup on purpose.
    std::mt19937 random(7);
    qsizetype programmes = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray doc;
        for (int i = 0; i < 80; ++i)
            doc += pieces[random() % std::size(pieces)];
        XmltvGuideBuilder whole(kNow);
        whole.feed(doc);
        const EpgGuide expected = whole.finish();
        programmes += expected.programmeCount;
        XmltvGuideBuilder chunked(kNow);
        for (qsizetype at = 0; at < doc.size();) {
            // Chunks of 1 to 20 bytes, the last cut to what remains.
            const qsizetype length = qMin(qsizetype(1 + random() % 20), doc.size() - at);
            chunked.feed(QByteArrayView(doc).sliced(at, length));
            at += length;
        }
        expectSameGuide(chunked.finish(), expected, doc.constData());
    }
    EXPECT_GT(programmes, 50); // the rounds did build guides
}

TEST(XmltvTime, ReadsDigitsAndOffset)
{
    struct Case { const char *text; std::optional<QDateTime> time; };
    // Offsets are subtracted to reach UTC, so 12:00 +0130 is 10:30 and 12:00 -0200 is 14:00.
    // Surrounding space and a missing space before the offset are accepted. Seconds may be absent,
    // and a lone thirteenth digit and trailing text are ignored. Ten digits, month 13, a letter
    // among the digits or empty text give no time.
    const Case cases[] = {
        {"20240510120000 +0130", utc(10, 10, 30)},
        {"20240510120000 -0200", utc(10, 14, 0)},
        {"  20240510120000+0000  ", utc(10, 12, 0)},
        {"202405101200", utc(10, 12, 0)},
        {"2024051012005", utc(10, 12, 0)},
        {"20240510120000 Z trailing", utc(10, 12, 0)},
        {"2024051012", std::nullopt},
        {"20241310120000", std::nullopt},
        {"2024O510120000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseXmltvTime(QString::fromUtf8(c.text)), c.time) << c.text;
}

TEST(ChannelMatchKey, ReducesNamesToTheirCore)
{
    struct Case { const char *text; const char *key; };
    // The cases fix where a prefix counts as a region and where it is part of the name. "UK:" and
    // "|FR|" go, but "tv5:", "abcde:" and the long "|abcdefghijk|" stay, and "ab-cd" keeps only
    // cd. The suffixes .uk and .de are dropped, and a name made only of tags gives an empty key.
    const Case cases[] = {
        {"UK: BBC One HD", "bbcone"},   {"BBC ONE (Backup)", "bbcone"},   {"bbc1.uk", "bbc1"},
        {"[UK] | Sky Sports 1 FHD", "skysports1"}, {"|FR| TF1 4K", "tf1"}, {"Tom &amp; Jerry", "tomjerry"},
        {"DE – ZDF 1080p", "zdf"},      {"", ""},                         {"(HD)", ""},
        {"[ uk ]\t| 24-7 |bbc", "bbc"}, {"|abcdefghijk| bbc", "abcdefghijkbbc"},
        {"ab-cd", "cd"},                {"tv5: Monde", "tv5monde"},       {"abcde: x", "abcdex"},
        {".uk", ""},                    {"a.b.de", "ab"},                 {"(", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(channelMatchKey(QString::fromUtf8(c.text)), QString::fromUtf8(c.key)) << c.text;

    // A guide line can hold a million spaces after an opener; the leading tags are still found
    // in one pass (as a backtracking pattern this took hours).
    EXPECT_EQ(channelMatchKey("[UK] |" + QString(1000000, u' ') + "BBC One"), QStringLiteral("bbcone"));
}

} // namespace
