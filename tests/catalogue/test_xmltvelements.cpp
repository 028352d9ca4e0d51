// The guide reader reads elements, not lines: the same guide in any layout gives the same guide,
// and on a well-formed guide that is what an XML parser (expat) gives for the fields it reads.
#include "guidetestsupport.h"
#include "xmltvscanner.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <expat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace zelvani;
using namespace guidetest;

namespace {

// Reads a whole document with one feed call, windowed on the shared kNow like every read in these
// tests.
EpgGuide read(const QByteArray &xml)
{
    XmltvGuideBuilder builder(kNow);
    builder.feed(xml);
    return builder.finish();
}

// Titles of one channel in stored order; a channel the guide lacks gives an empty list.
QStringList titles(const EpgGuide &guide, const QString &channel = QStringLiteral("c"))
{
    QStringList result;
    for (const EpgProgramme &p : guide.programmesByChannel.value(channel))
        result.append(p.title);
    return result;
}

// ---- the reference: an expat pass that keeps the same fields under the same rules ----

class ExpatGuide
{
public:
    // Parses the whole document in one final XML_Parse call. A parse error fails the test, but the
    // guide gathered so far is still returned. Each channel's list is then sorted by start.
    // m_guide is moved out, so an instance serves a single parse, and every call site builds a
    // fresh ExpatGuide.
    EpgGuide parse(const QByteArray &xml)
    {
        XML_Parser parser = XML_ParserCreate(nullptr); // in the encoding the document declares
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &ExpatGuide::onStart, &ExpatGuide::onEnd);
        XML_SetCharacterDataHandler(parser, &ExpatGuide::onText);
        const bool ok = XML_Parse(parser, xml.constData(), int(xml.size()), 1) == XML_STATUS_OK;
        EXPECT_TRUE(ok) << XML_ErrorString(XML_GetErrorCode(parser)) << " at line " << XML_GetCurrentLineNumber(parser);
        XML_ParserFree(parser);
        for (auto &list : m_guide.programmesByChannel)
            std::sort(list.begin(), list.end(), [](const EpgProgramme &a, const EpgProgramme &b) { return a.start < b.start; });
        return std::move(m_guide);
    }

private:
    // Which text element is being gathered; None means character data is ignored.
    enum class Field { None, DisplayName, Title, Description };

    // Expat passes attributes as a null-terminated array of name and value pairs, so names sit at
    // even indexes. A missing attribute gives an empty string.
    static QString attribute(const XML_Char **atts, const char *name)
    {
        for (int i = 0; atts[i]; i += 2)
            if (qstrcmp(atts[i], name) == 0)
                return QString::fromUtf8(atts[i + 1]);
        return {};
    }

    // The first channel to produce a key keeps it, and a name that reduces to an empty key adds
    // nothing.
    void addKey(const QString &key, const QString &id)
    {
        if (!key.isEmpty() && !m_guide.channelIdByKey.contains(key))
            m_guide.channelIdByKey.insert(key, id);
    }

    // Checks run in a fixed order. Inside a field, every start tag only deepens m_fieldDepth, so
    // markup nested in a description still adds its text. After that come channel, display-name
    // inside an open channel, programme, and then title or desc of a kept programme. "channel" and
    // "programme" match case-sensitively; the field names match in any case.
    static void onStart(void *self, const XML_Char *name, const XML_Char **atts)
    {
        auto &g = *static_cast<ExpatGuide *>(self);
        const QByteArray element(name);
        if (g.m_field != Field::None) {
            ++g.m_fieldDepth;
            return;
        }
        if (element == "channel") {
            // Ids are trimmed and lower-cased, and the id's own key goes in before any display
            // name can claim it.
            g.m_channel = attribute(atts, "id").trimmed().toLower();
            if (!g.m_channel.isEmpty())
                g.addKey(channelMatchKey(g.m_channel), g.m_channel);
        } else if (!g.m_channel.isEmpty()) {
            if (element.toLower() == "display-name")
                g.startField(Field::DisplayName);
        } else if (element == "programme") {
            g.m_collecting = false;
            g.m_title.clear();
            g.m_desc.clear();
            const auto start = parseXmltvTime(attribute(atts, "start"));
            const auto stop = parseXmltvTime(attribute(atts, "stop"));
            g.m_programmeChannel = attribute(atts, "channel").trimmed().toLower();
            // A programme is kept only when both times are readable, it has a channel, its stop is
            // no earlier than two hours before kNow and its start no later than 28 hours after it.
            // Both edges are inclusive, so a programme stopping exactly two hours before kNow is
            // kept.
            g.m_collecting = start && stop && !g.m_programmeChannel.isEmpty() && *stop >= kNow.addSecs(-2 * 3600)
                          && *start <= kNow.addSecs(28 * 3600);
            if (g.m_collecting) {
                g.m_start = *start;
                g.m_stop = *stop;
            }
        } else if (g.m_collecting && g.m_title.isEmpty() && element.toLower() == "title") {
            g.startField(Field::Title);
        } else if (g.m_collecting && g.m_desc.isEmpty() && element.toLower() == "desc") {
            g.startField(Field::Description);
        }
    }

    // Starts a field with no open nested elements and empty text.
    void startField(Field field)
    {
        m_field = field;
        m_fieldDepth = 0;
        m_text.clear();
    }

    // Expat can deliver one text in several calls, so the pieces are appended. Text inside nested
    // elements lands here too.
    static void onText(void *self, const XML_Char *text, int length)
    {
        auto &g = *static_cast<ExpatGuide *>(self);
        if (g.m_field != Field::None)
            g.m_text.append(text, std::size_t(length));
    }

    static void onEnd(void *self, const XML_Char *name)
    {
        auto &g = *static_cast<ExpatGuide *>(self);
        const QByteArray element(name);
        if (g.m_field != Field::None) {
            // Post-decrement: a positive depth means this end tag closes a nested element; at zero
            // it is the field's own end tag.
            if (g.m_fieldDepth-- > 0)
                return;
            // Display names are keyed from their raw text. Titles and descriptions go through
            // xmltvFieldText, which folds line breaks and trims.
            if (g.m_field == Field::DisplayName)
                g.addKey(channelMatchKey(QString::fromStdString(g.m_text)), g.m_channel);
            else if (g.m_field == Field::Title)
                g.m_title = xmltvFieldText(g.m_text);
            else
                g.m_desc = xmltvFieldText(g.m_text);
            g.m_field = Field::None;
            return;
        }
        if (element == "channel") {
            // Clearing the open channel stops later elements from being taken as its display
            // names.
            g.m_channel.clear();
        } else if (element == "programme" && g.m_collecting) {
            // A programme whose title stayed empty is dropped and not counted.
            if (!g.m_title.isEmpty()) {
                g.m_guide.programmesByChannel[g.m_programmeChannel].append({g.m_title, g.m_desc, g.m_start, g.m_stop});
                ++g.m_guide.programmeCount;
            }
            g.m_collecting = false;
        }
    }

    EpgGuide m_guide;
    QString m_channel;
    // True while the current programme has passed the checks in onStart; its title and desc are
    // gathered only then.
    bool m_collecting = false;
    QString m_programmeChannel;
    QDateTime m_start, m_stop;
    QString m_title, m_desc;
    Field m_field = Field::None;
    // Elements opened inside the current field and not yet closed.
    int m_fieldDepth = 0;
    std::string m_text; // UTF-8, as expat gives it
};

// ---- layouts ----

// The document as markup items and the text between them.
QList<QByteArray> tokens(const QByteArray &xml)
{
    QList<QByteArray> list;
    qsizetype at = 0;
    // Alternates text runs, each reaching to the next '<' or to the end, with markup items.
    while (at < xml.size()) {
        if (xml[at] != '<') {
            const qsizetype lt = xml.indexOf('<', at);
            const qsizetype stop = lt < 0 ? xml.size() : lt;
            list.append(xml.mid(at, stop - at));
            at = stop;
            continue;
        }
        // Comments and CDATA sections end at their own terminators, because the tricky guide puts
        // tags inside them; any other item ends at the next '>'.
        const char *terminator = xml.mid(at, 4) == "<!--" ? "-->" : xml.mid(at, 9) == "<![CDATA[" ? "]]>" : ">";
        qsizetype stop = xml.indexOf(terminator, at);
        // A DOCTYPE with an internal subset ends at "]>". stop is set one past the ']', so adding
        // the length of ">" lands just after it. The subset here holds an entity whose value is
        // "<programme>", which a plain '>' search would cut short.
        if (xml.mid(at, 9) == "<!DOCTYPE")
            stop = xml.indexOf("]>", at) + 1;
        list.append(xml.mid(at, stop + qsizetype(strlen(terminator)) - at));
        at = stop + qsizetype(strlen(terminator));
    }
    return list;
}

// Also true for empty text, since all_of over nothing is true.
bool isBlank(const QByteArray &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Element start, end and empty tags only. Comments, CDATA and DOCTYPE (all "<!") are excluded, as
// are the declaration and processing instructions ("<?").
bool isTag(const QByteArray &token)
{
    return token.startsWith('<') && !token.startsWith("<!") && !token.startsWith("<?");
}

// A break goes before every markup item except the first, so the XML declaration stays at the very
// start, where it must be. Breaks also land inside texts, for example before a title's CDATA
// section, and field text trimming has to absorb them.
QByteArray breakBeforeEveryTag(const QByteArray &xml)
{
    QByteArray out;
    for (const QByteArray &token : tokens(xml))
        out += (token.startsWith('<') && !out.isEmpty() ? "\n" : "") + token;
    return out;
}

// No white space between elements, and tags without line breaks: one line unless a text holds one.
QByteArray oneLine(const QByteArray &xml)
{
    QByteArray out;
    // Texts made only of white space are dropped. Other texts are kept whole, so line breaks
    // inside a title or a display name survive.
    for (QByteArray token : tokens(xml)) {
        if (!token.startsWith('<') && isBlank(token))
            continue;
        // Breaks and tabs inside tags become spaces. XML attribute-value normalisation reads them
        // as spaces anyway, so attribute values do not change. Comments and CDATA are not tags
        // here and stay untouched.
        if (isTag(token))
            token.replace('\n', ' ').replace('\r', ' ').replace('\t', ' ');
        out += token;
    }
    return out;
}

QByteArray prettyPrinted(const QByteArray &xml)
{
    QByteArray out;
    int depth = 0;
    bool afterText = false;
    for (const QByteArray &token : tokens(xml)) {
        if (!token.startsWith('<')) {
            if (!isBlank(token)) {
                out += token;
                afterText = true;
            }
            continue;
        }
        const bool closing = token.startsWith("</");
        if (closing)
            --depth;
        // Breaks and indentation go only where the previous item was markup, so no white space
        // enters a text. A closing tag lowers the depth before it is indented, so it lines up with
        // its start tag. std::max keeps a stray closing tag from asking for a negative width.
        if (!afterText && !out.isEmpty())
            out += '\n' + QByteArray(std::max(0, depth) * 2, ' ');
        out += token;
        afterText = false;
        // Only start tags that are not self-closing open a level; comments, CDATA and declarations
        // do not.
        if (isTag(token) && !closing && !token.endsWith("/>"))
            ++depth;
    }
    return out;
}

// A small guide with what real guides do: attributes and texts over several lines, white space
// after element names, comments, CDATA, entities, a ">" inside an attribute value, nested markup
// in a description, live-sport titles with line breaks and tabs.
QByteArray trickyGuide()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE tv [ <!ENTITY note \"<programme>\"> ]>\n"
           "<tv generator-info-name=\"test\">\n"
           "  <!-- <channel id=\"ghost\"><display-name>Ghost</display-name></channel> -->\n"
           "  <channel\n    id=\"SVT1.se\">\n    <display-name lang=\"sv\">SVT1\n      HD</display-name>\n"
           "    <display-name><![CDATA[SE: SVT 1 & more]]></display-name>\n  </channel>\n"
           "  <channel id='c&amp;d'><display-name>C &amp; D</display-name><icon src=\"http://logo/x.png\"/></channel>\n"
           "  <programme\tstart=\"20240510110000 +0000\"\n      stop=\"20240510120000 +0000\"\n      channel=\"svt1.se\">\n"
           "    <title lang=\"sv\">Sportnytt\n\t\tLIVE</title>\n"
           "    <title lang=\"en\">Sports news</title>\n"
           "    <desc lang=\"sv\">Resultat  och\n      <b>höjdpunkter</b> &#233;t&#xE9; &lt;3</desc>\n"
           "  </programme>\n"
           "  <programme start=\"20240510120000 +0000\" stop=\"20240510130000 +0000\" channel=\"SVT1.se\" x=\"a>b\">\n"
           "    <title><![CDATA[Tom & Jerry <3]]></title>\n"
           "    <!-- <title>Not this</title> -->\n"
           "    <category>Kids</category>\n"
           "  </programme>\n"
           "  <programme start=\"20240510130000 +0000\" stop=\"20240510140000 +0000\" channel=\"svt1.se\">\n"
           "    <title/>\n    <TITLE>Second title wins when the first is empty</TITLE>\n"
           "    <desc>Line&#10;break</desc>\n"
           "  </programme>\n"
           "  <programme start=\"20240510120000 +0000\" stop=\"20240510130000 +0000\" channel=\"c&amp;d\">"
           "<title>Double  space and\ttab stay</title><desc>\xC2\xA0 ends beyond ASCII\xC2\xA0</desc></programme>\n"
           "  <programme start=\"20240601120000 +0000\" stop=\"20240601130000 +0000\" channel=\"svt1.se\">"
           "<title>Outside the window</title></programme>\n"
           "  <?pi <programme> ?>\n"
           "</tv>\n";
}

// A larger generated guide in the usual provider shape, with some of the same oddities.
QByteArray generatedGuide()
{
    // Fixed seed, so every run builds the same guide.
    std::mt19937 random(11);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    // Every third channel (c % 3 == 0) puts a line break before FHD in its display name.
    for (int c = 0; c < 30; ++c)
        xml += "<channel id=\"ch" + QByteArray::number(c) + ".uk\"><display-name>UK: Channel " + QByteArray::number(c)
             + (c % 3 ? " HD" : "\n FHD") + "</display-name></channel>\n";
    for (int c = 0; c < 30; ++c) {
        QDateTime start = kNow.addSecs(-6 * 3600);
        for (int i = 0; i < 40; ++i) {
            // Each channel's 40 programmes run back to back from six hours before kNow, each 15 to
            // 104 minutes long (15 plus 0 to 89). Programmes on both sides of the window can
            // occur.
            const QDateTime stop = start.addSecs(60 * (15 + int(random() % 90)));
            const auto stamp = [](const QDateTime &t) { return t.toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
            // Every fifth programme moves its stop attribute to a new line, every seventh title
            // gains a line break, and every fourth description carries a CDATA section holding
            // markup characters.
            xml += "<programme start=\"" + stamp(start) + "\"" + (i % 5 ? " " : "\n ") + "stop=\"" + stamp(stop)
                 + "\" channel=\"ch" + QByteArray::number(c) + ".uk\"><title lang=\"en\">Show " + QByteArray::number(i)
                 + (i % 7 == 0 ? "\n  LIVE" : "") + "</title><sub-title>Part " + QByteArray::number(i)
                 + "</sub-title><desc>Story &amp; more " + QByteArray::number(random() % 1000)
                 + (i % 4 == 0 ? " <![CDATA[<raw> & text]]>" : "") + "</desc><icon src=\"http://i/" + QByteArray::number(i)
                 + ".jpg\"/></programme>\n";
            start = stop;
        }
    }
    return xml + "</tv>\n";
}

} // namespace

TEST(XmltvElements, FieldsAsXmlReadsThem)
{
    const EpgGuide guide = read(trickyGuide());
    // The first title wins and folds its break and tabs into one space. CDATA text is literal. The
    // empty <title/> lets the upper-case TITLE through. The commented-out title and the June
    // programme outside the window are not read.
    EXPECT_EQ(titles(guide, "svt1.se"), (QStringList{"Sportnytt LIVE", "Tom & Jerry <3", "Second title wins when the first is empty"}));
    const QList<EpgProgramme> svt = guide.programmesByChannel.value("svt1.se");
    ASSERT_EQ(svt.size(), 3);
    // The nested <b> text joins the description and character references are decoded. The double
    // space has no line break in it, so it stays, while the break and indent before <b> fold into
    // one space.
    EXPECT_EQ(svt[0].description, QString::fromUtf8("Resultat  och höjdpunkter été <3"));
    EXPECT_EQ(svt[0].start, QDateTime(QDate(2024, 5, 10), QTime(11, 0), Qt::UTC));
    // &#10; is decoded to a line break first and then folded into a space.
    EXPECT_EQ(svt[2].description, "Line break");
    EXPECT_EQ(titles(guide, "c&d"), QStringList{"Double  space and\ttab stay"});
    // Four are kept: three on svt1.se and one on c&d.
    EXPECT_EQ(guide.programmeCount, 4);
    // The SVT channel gets one key from its id and one from each display name, the CDATA name
    // included. The commented-out ghost channel gets none.
    const QHash<QString, QString> keys{{"svt1se", "svt1.se"}, {"svt1", "svt1.se"}, {"svt1more", "svt1.se"}, {"cd", "c&d"}};
    EXPECT_EQ(guide.channelIdByKey, keys);
}

TEST(XmltvElements, EveryLayoutGivesWhatAnXmlParserGives)
{
    // Each layout is first read by expat and checked against expat's reading of the original, so a
    // layout helper that changed the document's meaning fails there. The builder then reads the
    // layout whole and in 37-byte pieces.
    for (const auto &[name, guide] : {std::pair{"tricky", trickyGuide()}, std::pair{"generated", generatedGuide()}}) {
        const EpgGuide expected = ExpatGuide().parse(guide);
        EXPECT_GT(expected.programmeCount, 0) << name;
        const std::pair<const char *, QByteArray> layouts[] = {
            {"as written", guide},
            {"a line break before every tag", breakBeforeEveryTag(guide)},
            {"one line", oneLine(guide)},
            {"pretty-printed", prettyPrinted(guide)},
            {"CRLF", QByteArray(guide).replace("\n", "\r\n")},
        };
        for (const auto &[layoutName, xml] : layouts) {
            const std::string what = std::string(name) + ", " + layoutName;
            expectSameGuide(ExpatGuide().parse(xml), expected, what + " (expat)");
            expectSameGuide(read(xml), expected, what);
            // Cut anywhere, read the same.
            expectSameGuide(readInPieces(xml, 37), expected, what + " in chunks");
        }
    }
    // Confirms oneLine removed every break before a tag in the generated guide.
    EXPECT_FALSE(oneLine(generatedGuide()).contains("\n<"));
}

TEST(XmltvElements, EveryEncodingGivesWhatAnXmlParserGives)
{
    const QString text = QString::fromUtf8(trickyGuide());
    // Only the declaration's encoding name changes; the text stays the same.
    const auto declaring = [&text](const char *encoding) {
        return QString(text).replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"%1\"").arg(encoding));
    };
    const auto withMark = [](QStringConverter::Encoding encoding, const QString &xml) -> QByteArray {
        return QStringEncoder(encoding, QStringConverter::Flag::WriteBom).encode(xml);
    };
    const std::pair<const char *, QByteArray> encodings[] = {
        {"ISO-8859-1", declaring("ISO-8859-1").toLatin1()},
        {"UTF-16 LE", withMark(QStringConverter::Utf16LE, declaring("UTF-16"))},
        {"UTF-16 BE", withMark(QStringConverter::Utf16BE, declaring("UTF-16"))},
    };
    const EpgGuide original = read(trickyGuide());
    for (const auto &[name, xml] : encodings) {
        const EpgGuide expected = ExpatGuide().parse(xml);
        // Expat's reading of the re-encoded bytes is compared with the builder's reading of the
        // UTF-8 original, so the re-encoding must keep every character the guide reads.
        expectSameGuide(expected, original, std::string(name) + " (expat)");
        expectSameGuide(read(xml), expected, name);
        // One-byte pieces split every UTF-16 code unit across two feeds.
        for (qsizetype piece : {1, 3, 37})
            expectSameGuide(readInPieces(xml, piece), expected, std::string(name) + " in pieces of " + std::to_string(piece));
    }
}

TEST(XmltvElements, FieldText)
{
    struct Case {
        const char *in;
        const char *out;
    };
    // xmltvFieldText folds a line break and the white space around it into one space. It trims the
    // ends, including vertical tab, form feed and white space beyond ASCII. It keeps inner spaces
    // and tabs on a line with no break, and it leaves references as written.
    const Case cases[] = {
        {"Sportnytt\n\t\tLIVE", "Sportnytt LIVE"}, {"  a \r\n b  ", "a b"}, {"a  b\tc", "a  b\tc"},
        {"Tom &amp; Jerry", "Tom &amp; Jerry"},   {"x&#10;y", "x&#10;y"}, {"", ""}, // decoded already: not again
        {"\xC2\xA0 a\n b \xC2\xA0", "a b"},      {"\v\fa\f", "a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(xmltvFieldText(c.in), QString::fromUtf8(c.out)) << c.in;
}
