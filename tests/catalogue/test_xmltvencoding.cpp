// Guides in the encoding their XML declaration or byte-order mark names, and references decoded
// once: what the guide shows is what the document says.
#include "guidetestsupport.h"
#include "testhttpserver.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelvani;
using namespace guidetest;

namespace {

// One channel and one programme in the window; `declaration` is the whole first line.
QByteArray oneProgramme(const QByteArray &declaration, const QByteArray &name, const QByteArray &title, const QByteArray &desc)
{
    // A line break follows the declaration even when it is empty, so the no-declaration case
    // starts with a blank line. The programme runs 12:00 to 13:00 on 10 May, and each test expects
    // it inside kNow's window.
    return declaration + "\n<tv>\n<channel id=\"c\"><display-name>" + name + "</display-name></channel>\n"
        "<programme start=\"20240510120000 +0000\" stop=\"20240510130000 +0000\" channel=\"c\">\n"
        "  <title>" + title + "</title>\n  <desc>" + desc + "</desc>\n</programme>\n</tv>\n";
}

// Encodes with a byte-order mark in the chosen byte order.
QByteArray utf16(const QString &text, bool littleEndian)
{
    return QStringEncoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom)
        .encode(text);
}

class XmltvEncodingTest : public ::testing::Test
{
protected:
    // Writes the bytes under name in the fixture's temporary directory, replacing any earlier file
    // of that name. The QFile closes as it goes out of scope, before the caller parses the path.
    QString write(const QByteArray &bytes, const QString &name) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(XmltvEncodingTest, TextsInTheDeclaredEncoding)
{
    struct Case {
        const char *name;
        QByteArray xml;
        const char *title; // UTF-8
        const char *desc;
        const char *needs = nullptr; // an encoding the platform's converter must know
    };
    // The cases cover declared single-byte encodings with double or single quotes and in lower or
    // upper case. An unknown name falls back to UTF-8 with malformed bytes replaced. Bytes are
    // read by their label even when they look like UTF-8. A UTF-8 byte-order mark beats the
    // declaration, and no declaration means UTF-8.
    const Case cases[] = {
        {"ISO-8859-1", oneProgramme("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Caf\xE9 TV", "caf\xE9 \xFC" "ber",
                                    "\xA3" "5 \xBD price"),
         "café über", "£5 ½ price"},
        {"latin1 in single quotes, lower case", oneProgramme("<?xml version='1.0' encoding='latin1' ?>", "C", "Gr\xFC\xDF" "e", ""),
         "Grüße", ""},
        {"Windows-1252", oneProgramme("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "C",
                                      "\x93Quoted\x94 \x96 \x80" "5", "It\x92s caf\xE9 \x85 \x99"),
         "“Quoted” – €5", "It’s café … ™"},
        {"cp1252", oneProgramme("<?xml version=\"1.0\" encoding=\"CP1252\"?>", "C", "\x84" "Gut\x93", ""), "„Gut“", ""},
        {"another single-byte encoding", oneProgramme("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "C",
                                                      "\xcd\xee\xe2\xee\xf1\xf2\xe8", ""),
         "Новости", "", "windows-1251"},
        {"unknown encoding: UTF-8, malformed bytes replaced",
         oneProgramme("<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?>", "C", "caf\xC3\xA9", "bad \xFF byte"), "café",
         "bad \xEF\xBF\xBD byte"},
        {"labelled ISO-8859-1, holding UTF-8: read as labelled",
         oneProgramme("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "C", "caf\xC3\xA9", ""), "caf\xC3\x83\xC2\xA9", ""},
        {"a UTF-8 mark outweighs the declaration",
         "\xEF\xBB\xBF" + oneProgramme("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "C", "caf\xC3\xA9", ""), "café", ""},
        {"no declaration: UTF-8", oneProgramme("", "C", "caf\xC3\xA9", ""), "café", ""},
    };
    for (const Case &c : cases) {
        // QStringDecoder reports a name it cannot convert as invalid; such a case is skipped
        // rather than failed.
        if (c.needs && !QStringDecoder(c.needs).isValid())
            continue; // a platform converter without it
        // Every case expects exactly one programme, with the case's title and description and the
        // fixed 12:00 to 13:00 times.
        const QList<EpgProgramme> expected{{QString::fromUtf8(c.title), QString::fromUtf8(c.desc),
                                            QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC),
                                            QDateTime(QDate(2024, 5, 10), QTime(13, 0), Qt::UTC)}};
        const EpgGuide guide = parseXmltvGuide(write(c.xml, QStringLiteral("guide.xml")), kNow);
        EXPECT_EQ(guide.programmesByChannel.value(QStringLiteral("c")), expected) << c.name;
        // The encoding found at the start holds for every later block, however the bytes come.
        const EpgGuide zipped = parseXmltvGuide(write(TestHttpServer::gzipBytes(c.xml), QStringLiteral("guide.xml.gz")), kNow);
        expectSameGuide(zipped, guide, std::string(c.name) + ", gzip");
        // One- and two-byte pieces split multi-byte characters, and the declaration itself, across
        // feeds.
        for (qsizetype piece : {1, 2, 5, 38})
            expectSameGuide(readInPieces(c.xml, piece), guide, std::string(c.name) + ", pieces of " + std::to_string(piece));
    }
    // The channel's name in Latin-1 gives the key its UTF-8 twin gives.
    const EpgGuide latin1 = parseXmltvGuide(write(cases[0].xml, QStringLiteral("guide.xml")), kNow);
    EXPECT_EQ(latin1.channelIdByKey.value(QStringLiteral("caftv")), QStringLiteral("c"));
}

TEST_F(XmltvEncodingTest, Utf16WithAByteOrderMark)
{
    // One channel, four programmes, three in the window; a title beyond the 16-bit range, so the
    // two halves of its pair are cut apart by some of the pieces below.
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<tv>\n"
        "<channel id=\"Kino.de\"><display-name>DE: Kino Gr\u00FC\u00DFe HD</display-name></channel>\n"
        "<programme start=\"20240510110000 +0000\" stop=\"20240510120000 +0000\" channel=\"kino.de\"><title>\U0001F3AC Film</title>"
        "<desc>Caf\u00E9 &amp; more</desc></programme>\n"
        "<programme start=\"20240510120000 +0000\" stop=\"20240510130000 +0000\" channel=\"kino.de\"><title>Zw\u00F6lf</title></programme>\n"
        "<programme start=\"20240510130000 +0000\" stop=\"20240510140000 +0000\" channel=\"kino.de\"><title>\u20AC uro</title></programme>\n"
        "<programme start=\"20240601130000 +0000\" stop=\"20240601140000 +0000\" channel=\"kino.de\"><title>Later</title></programme>\n"
        "</tv>\n");
    // utf16 writes a mark in both byte orders, so the reader must take the byte order from it.
    for (const bool littleEndian : {true, false}) {
        const std::string name = littleEndian ? "UTF-16 LE" : "UTF-16 BE";
        const QByteArray xml = utf16(text, littleEndian);
        const EpgGuide guide = parseXmltvGuide(write(xml, QStringLiteral("guide.xml")), kNow);
        EXPECT_EQ(guide.programmesByChannel.size(), 1) << name;
        // The June programme is outside the window, so three of the four remain, all on kino.de.
        EXPECT_EQ(guide.programmeCount, 3) << name;
        const QList<EpgProgramme> kino = guide.programmesByChannel.value(QStringLiteral("kino.de"));
        ASSERT_EQ(kino.size(), 3) << name;
        EXPECT_EQ(kino[0].title, QStringLiteral("\U0001F3AC Film")) << name;
        // &amp; is decoded once the UTF-16 text is read.
        EXPECT_EQ(kino[0].description, QStringLiteral("Caf\u00E9 & more")) << name;
        EXPECT_EQ(kino[1].title, QStringLiteral("Zw\u00F6lf")) << name;
        EXPECT_EQ(kino[2].title, QStringLiteral("\u20AC uro")) << name;
        // The display name is keyed after decoding; the expected key has lost the region prefix
        // and the HD suffix.
        EXPECT_EQ(guide.channelIdByKey.value(QStringLiteral("kinogre")), QStringLiteral("kino.de")) << name;
        expectSameGuide(parseXmltvGuide(write(TestHttpServer::gzipBytes(xml), QStringLiteral("guide.gz")), kNow), guide,
                        name + ", gzip");
        // 1, 3 and 7 are odd sizes, so they split 16-bit units between feeds.
        for (qsizetype piece : {1, 3, 7, 64})
            expectSameGuide(readInPieces(xml, piece), guide, name + ", pieces of " + std::to_string(piece));
    }
}

TEST_F(XmltvEncodingTest, ReferencesAreDecodedOnceAndNeverInCdata)
{
    struct Case {
        const char *name;
        QByteArray title;
        const char *expected;
    };
    // Each title passes through the XML reader once. &amp;amp; becomes &amp; and stays so,
    // references inside CDATA stay literal, and entities XML does not define are left as written.
    const Case cases[] = {
        {"escaped twice", "Tom &amp;amp; Jerry", "Tom &amp; Jerry"},
        {"escaped reference", "&amp;lt;b&amp;gt; &amp;#65;", "&lt;b&gt; &#65;"},
        {"CDATA holds no references", "<![CDATA[Walt &amp; Jesse]]>", "Walt &amp; Jesse"},
        {"text and CDATA", "A &amp; B <![CDATA[&lt;C&gt;]]> &lt;D&gt;", "A & B &lt;C&gt; <D>"},
        {"what XML does not define stays", "Caf&eacute;&nbsp;Bar", "Caf&eacute;&nbsp;Bar"},
    };
    for (const Case &c : cases) {
        const QByteArray xml = oneProgramme("<?xml version=\"1.0\"?>", "C", c.title, "");
        XmltvGuideBuilder builder(kNow);
        builder.feed(xml);
        const EpgGuide guide = builder.finish();
        // ASSERT ends the test before first() could run on an empty list.
        ASSERT_EQ(guide.programmeCount, 1) << c.name;
        EXPECT_EQ(guide.programmesByChannel.value(QStringLiteral("c")).first().title, QString::fromUtf8(c.expected)) << c.name;
    }
    // Match keys still come from the names as XML gives them: "A &amp; B" escaped twice keys as
    // the playlist's "A &amp; B" does.
    XmltvGuideBuilder builder(kNow);
    // The name is decoded once to "Walt &amp; Jesse" before keying, and the next line shows that
    // text reduces to the same key.
    builder.feed(oneProgramme("", "Walt &amp;amp; Jesse", "T", ""));
    EXPECT_EQ(builder.finish().channelIdByKey.value(QStringLiteral("waltjesse")), QStringLiteral("c"));
    EXPECT_EQ(channelMatchKey(QStringLiteral("Walt &amp; Jesse")), QStringLiteral("waltjesse"));
}

} // namespace
