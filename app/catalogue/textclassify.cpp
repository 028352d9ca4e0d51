#include "textclassify.h"

#include "textscan.h"

#include <algorithm>
#include <bit>
#include <utility>

// The classifiers run for every entry of very large playlists: each prepares one upper- or
// lower-cased text in a per-thread buffer and finds all the words of its lists in one pass
// (textscan::NeedleSet); the earliest list that has a hit decides, as the word order asks.

namespace zelvani {

namespace {

using textscan::NeedleSet;

// Groups of nameWords(): quality steps, genre steps, adult words.
enum NameGroup {
    Quality8K = 0,
    Quality4K,
    QualityFhd,
    QualityHd,
    QualitySd,
    GenrePpv = 8,
    GenreSports,
    Genre247,
    GenreNews,
    GenreKids,
    GenreCinema,
    AdultWord = 16,
};

constexpr quint64 qualityMask = 0x1F;
constexpr quint64 genreMask = quint64(0x3F) << GenrePpv;

const NeedleSet &nameWords()
{
    static const NeedleSet words{
        {u"8K", Quality8K},
        {u"4K", Quality4K},
        {u"UHD", Quality4K},
        {u"2160", Quality4K},
        {u"3840", Quality4K},
        {u"FHD", QualityFhd},
        {u"1080", QualityFhd},
        {u"HD", QualityHd},
        {u"720", QualityHd},
        {u" SD", QualitySd},

        {u"PPV", GenrePpv},
        {u"UFC", GenrePpv},
        {u"FIGHT", GenrePpv},
        {u"GLORY", GenrePpv},
        {u"BOXING", GenrePpv},
        {u"SPORT", GenreSports},
        {u"DAZN", GenreSports},
        {u"BEIN", GenreSports},
        {u"ESPN", GenreSports},
        {u"TUDN", GenreSports},
        {u"ZIGGO", GenreSports},
        {u"FOOT", GenreSports},
        {u"FUTBOL", GenreSports},
        {u"GOL TV", GenreSports},
        {u"CAMPEONES", GenreSports},
        {u"UEFA", GenreSports},
        {u"EPL", GenreSports},
        {u"BUNDESLIGA", GenreSports},
        {u"LAL LIGA", GenreSports},
        {u"LA LIGA", GenreSports},
        {u"SERIA ", GenreSports},
        {u"SERIE A", GenreSports},
        {u"F1", GenreSports},
        {u"TSN", GenreSports},
        {u"NBA", GenreSports},
        {u"NFL", GenreSports},
        {u"NHL", GenreSports},
        {u"MLB", GenreSports},
        {u"TNT SPORT", GenreSports},
        {u"SKY SPORT", GenreSports},
        {u"CANAL+ LIVE", GenreSports},
        {u" VS ", GenreSports},
        {u"24/7", Genre247},
        {u"NEWS", GenreNews},
        {u"INFORMATIONS", GenreNews},
        {u"CNN", GenreNews},
        {u"BBC NEWS", GenreNews},
        {u"FOX NEWS", GenreNews},
        {u"KIDS", GenreKids},
        {u"KINDER", GenreKids},
        {u"ENFANTS", GenreKids},
        {u"DISNEY", GenreKids},
        {u"CARTOON", GenreKids},
        {u"NICK", GenreKids},
        {u"CINEMA", GenreCinema},
        {u"MOVIE", GenreCinema},
        {u"FILM", GenreCinema},
        {u"HBO", GenreCinema},
        {u"SHOWTIME", GenreCinema},

        {u"|XXX|", AdultWord},
        {u" XXX ", AdultWord},
        {u"ADULT", AdultWord},
        {u"18+", AdultWord},
        {u"PORN", AdultWord},
        {u"EROTIC", AdultWord},
    };
    return words;
}

// What the upper-cased "name group" text holds, as groups of nameWords().
struct NameFacts {
    quint64 groups = 0;
    bool endsWithSd = false;
    bool startsWithXxx = false;
};

NameFacts nameFacts(QStringView name, QStringView group)
{
    static thread_local QString buffer;
    const QStringView text = textscan::upperJoinedInto(name, group, buffer);
    return {nameWords().groupsIn(text), text.endsWith(u"SD"), text.startsWith(u"XXX ")};
}

QString qualityOf(const NameFacts &facts)
{
    const quint64 steps = facts.groups & qualityMask;
    if (steps & (quint64(1) << Quality8K))
        return QStringLiteral("8K");
    if (steps & (quint64(1) << Quality4K))
        return QStringLiteral("4K");
    if (steps & (quint64(1) << QualityFhd))
        return QStringLiteral("FHD");
    if (steps & (quint64(1) << QualityHd))
        return QStringLiteral("HD");
    if ((steps & (quint64(1) << QualitySd)) || facts.endsWithSd)
        return QStringLiteral("SD");
    return {};
}

QString genreOf(const NameFacts &facts, MediaKind kind)
{
    const quint64 steps = facts.groups & genreMask;
    if (kind != MediaKind::Live || !steps)
        return {};
    switch (std::countr_zero(steps)) {
    case GenrePpv:
        return QStringLiteral("ppv");
    case GenreSports:
        return QStringLiteral("sports");
    case Genre247:
        return QStringLiteral("247");
    case GenreNews:
        return QStringLiteral("news");
    case GenreKids:
        return QStringLiteral("kids");
    default:
        return QStringLiteral("cinema");
    }
}

bool adultOf(const NameFacts &facts)
{
    return (facts.groups & (quint64(1) << AdultWord)) || facts.startsWithXxx;
}

// "&#(\d{2,5});" becomes the character of that code point, unless it is 0 or a surrogate:
// those stay as written so that the result is always valid text.
QString decodeNumericEntities(const QString &text)
{
    QString result;
    qsizetype copied = 0;
    const qsizetype n = text.size();
    qsizetype at = text.indexOf(u"&#");
    while (at >= 0) {
        qsizetype end = at + 2;
        while (end < n && textscan::isAsciiDigit(text[end].unicode()))
            ++end;
        const qsizetype digits = end - (at + 2);
        if (digits < 2 || digits > 5 || end >= n || text[end] != u';') {
            at = text.indexOf(u"&#", at + 1);
            continue;
        }
        char32_t codePoint = 0;
        for (qsizetype i = at + 2; i < end; ++i)
            codePoint = codePoint * 10 + char32_t(text[i].unicode() - u'0');
        if (codePoint > 0 && !(codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            if (result.isEmpty())
                result.reserve(n);
            result.append(QStringView(text).sliced(copied, at - copied));
            result.append(QString::fromUcs4(&codePoint, 1));
            copied = end + 1;
        }
        at = text.indexOf(u"&#", end + 1);
    }
    if (copied == 0)
        return text;
    result.append(QStringView(text).sliced(copied));
    return result;
}

const NeedleSet &offlineWords()
{
    static const NeedleSet words{
        {u"no scheduled event", 0}, {u"no event scheduled", 0}, {u"(sin señal)", 0},
        {u"(sin senal)", 0},        {u"no signal", 0},          {u"(offline)", 0},
    };
    return words;
}

// The live display group's own, shorter sports list.
const NeedleSet &liveGroupWords()
{
    static const NeedleSet words{
        {u"SPORT", 0},  {u"DAZN", 0},   {u"BEIN", 0},      {u"TUDN", 0},        {u"ZIGGO", 0},
        {u"FUTBOL", 0}, {u"GOL TV", 0}, {u"CAMPEONES", 0}, {u"CANAL+ LIVE", 0}, {u"(VIX)", 1},
    };
    return words;
}

QString movieGroup(QStringView title, QStringView yearText)
{
    bool ok = false;
    const int year = yearText.isEmpty() ? 0 : yearText.toInt(&ok);
    if (ok && year >= 2026)
        return QStringLiteral("New Releases (2026+)");
    if (ok && year == 2025)
        return QStringLiteral("2025 Releases");
    if (ok && year >= 2020)
        return QStringLiteral("2020\u20132024 Releases");
    if (ok && year >= 1900)
        return QStringLiteral("Classic & Archive");
    return QStringLiteral("Movies ") + alphabetBucket(title);
}

QString liveGroup(const LanguageRegion &region, QStringView name)
{
    static thread_local QString buffer;
    const QStringView upper = textscan::upperInto(name, buffer);
    if (upper.startsWith(u"|RX|"))
        return QStringLiteral("Relax 4K");
    if (upper.startsWith(u"|XMAS|"))
        return QStringLiteral("Holiday TV");
    const quint64 groups = liveGroupWords().groupsIn(upper);
    const bool international = region.code == u"INT";
    if (groups & 1)
        return international ? QStringLiteral("Sports") : region.tag + QStringLiteral(" Sports");
    if (groups & 2)
        return region.tag + QStringLiteral(" ViX");
    return international ? QStringLiteral("Live TV") : region.tag + QLatin1Char(' ') + region.name;
}

} // namespace

QString decodeHtmlEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    // One replacement after the other over the whole text: "&amp;lt;" ends as "<".
    static const std::pair<QLatin1String, QLatin1String> named[] = {
        {QLatin1String("&#039;"), QLatin1String("'")},  {QLatin1String("&#39;"), QLatin1String("'")},
        {QLatin1String("&apos;"), QLatin1String("'")},  {QLatin1String("&amp;"), QLatin1String("&")},
        {QLatin1String("&quot;"), QLatin1String("\"")}, {QLatin1String("&lt;"), QLatin1String("<")},
        {QLatin1String("&gt;"), QLatin1String(">")},    {QLatin1String("&nbsp;"), QLatin1String(" ")},
    };
    QString result = text;
    for (const auto &[entity, replacement] : named)
        if (result.contains(entity))
            result.replace(entity, replacement);
    if (result.contains(u"&#"))
        result = decodeNumericEntities(result);
    return result;
}

QString qualityTag(QStringView name, QStringView group)
{
    return qualityOf(nameFacts(name, group));
}

QString genreTag(QStringView name, QStringView group, MediaKind kind)
{
    if (kind != MediaKind::Live)
        return {};
    return genreOf(nameFacts(name, group), kind);
}

bool isAdultName(QStringView name, QStringView group)
{
    return adultOf(nameFacts(name, group));
}

NameClasses classifyName(QStringView name, QStringView group, MediaKind kind)
{
    const NameFacts facts = nameFacts(name, group);
    return {qualityOf(facts), genreOf(facts, kind), adultOf(facts)};
}

namespace {

// Whether the lower-cased name could hold an offline mark: every mark starts with "(s", "(o" or
// "no" ("no signal"), or is the word "offline" at the end. Lower-casing makes these ASCII letters
// only of themselves in either case (the Kelvin sign becomes a "k", the dotted capital I an "i"
// with a combining dot), so a test of the name itself, ASCII letters in either case, says the same.
bool mayBeOfflineName(QStringView name)
{
    char16_t previous = 0;
    for (const QChar c : name) {
        const char16_t next = textscan::asciiLower(c.unicode());
        if ((previous == u'(' && (next == u's' || next == u'o')) || (previous == u'n' && next == u'o'))
            return true;
        previous = next;
    }
    return name.size() >= 8 && textscan::endsWithAsciiLower(name, u" offline");
}

} // namespace

GroupWords::GroupWords(QStringView group) : m_upper(group.toString().toUpper())
{
    m_groups = nameWords().groupsIn(m_upper);
    // The joined text ends with the group's last two characters, or with a space and less.
    m_endsWithSd = m_upper.size() >= 2 && m_upper.endsWith(u"SD");
}

NameClasses classifyName(QStringView name, const GroupWords &group, MediaKind kind)
{
    // The joined text "name group" holds a word either within the group (known already) or
    // starting before the group, which ends within the group's first characters but the last.
    static thread_local QString buffer;
    const qsizetype head = std::min(group.m_upper.size(), nameWords().longestNeedle() - 1);
    const QStringView text = textscan::upperThenTailInto(name, QStringView(group.m_upper).first(head), buffer);
    const qsizetype groupStart = text.size() - head;
    NameFacts facts;
    facts.groups = nameWords().groupsIn(text, groupStart) | group.m_groups;
    facts.endsWithSd = group.m_endsWithSd;
    // Its first four characters are those of this text (or all of it).
    facts.startsWithXxx = text.startsWith(u"XXX ");
    return {qualityOf(facts), genreOf(facts, kind), adultOf(facts)};
}

bool isOfflineName(QStringView name)
{
    if (!mayBeOfflineName(name))
        return false;
    static thread_local QString buffer;
    const QStringView lower = textscan::lowerInto(name, buffer);
    return lower.endsWith(u" offline") || offlineWords().groupsIn(lower) != 0;
}

QString stripPattern(const QString &name, const QRegularExpression &leadingTags)
{
    // The callers' leading-tag patterns nest white-space runs, which backtrack quadratically on a
    // hostile name (a bar and a million spaces). Tag runs are short, and any white space cut off
    // here is trimmed below anyway, so anchored patterns only look at the head of the name.
    constexpr qsizetype leadingWindow = 512;
    QStringView subject = name;
    if (leadingTags.pattern().startsWith(u'^') && subject.size() > leadingWindow)
        subject = subject.first(leadingWindow);
    const QRegularExpressionMatch match = leadingTags.match(subject);
    QString joined;
    QStringView rest = name;
    if (match.hasMatch() && match.capturedLength() > 0) {
        if (match.capturedStart() == 0) {
            rest = rest.sliced(match.capturedEnd());
        } else {
            joined = name.left(match.capturedStart()) + name.sliced(match.capturedEnd());
            rest = joined;
        }
    }
    rest = textscan::trimmedView(rest);
    if (!rest.isEmpty() && (rest[0] == u'|' || rest[0] == u'-' || rest[0] == u':'))
        rest = textscan::trimmedView(rest.sliced(1));
    if (rest.isEmpty() || rest.size() == name.size())
        return name;
    return rest.toString();
}

QString stripBracketPrefix(const QString &name)
{
    const QStringView rest = textscan::trimmedView(QStringView(name).sliced(textscan::leadingTagsLength(name, textscan::isTextSpace)));
    if (rest.isEmpty() || rest.size() == name.size())
        return name;
    return rest.toString();
}

QString displayGroup(QStringView title, const LanguageRegion &region, bool isAdult, MediaKind kind, QStringView name,
                     QStringView year)
{
    if (isAdult)
        return QStringLiteral("Adult (18+)");
    switch (kind) {
    case MediaKind::Movie:
        return movieGroup(title, year);
    case MediaKind::Series:
        return QStringLiteral("Series ") + alphabetBucket(title);
    case MediaKind::Live:
        break;
    }
    return liveGroup(region, name);
}

QString alphabetBucket(QStringView title)
{
    qsizetype at = 0;
    while (at < title.size() && textscan::isTextSpace(title[at].unicode()))
        ++at;
    if (at == title.size())
        return QStringLiteral("0\u20139 & Symbols");
    char16_t first = title[at].unicode();
    if (first >= 128) {
        // Full upper-casing: "ß" becomes "SS", a ligature its letters.
        const qsizetype length = QChar::isHighSurrogate(first) && at + 1 < title.size() ? 2 : 1;
        first = title.sliced(at, length).toString().toUpper().at(0).unicode();
    }
    const char16_t letter = textscan::asciiUpper(first);
    if (letter < u'A' || letter > u'Z')
        return QStringLiteral("0\u20139 & Symbols");
    // Three letters a bucket; the last one takes the five from V.
    static const QString buckets[] = {
        QStringLiteral("A\u2013C"), QStringLiteral("D\u2013F"), QStringLiteral("G\u2013I"), QStringLiteral("J\u2013L"),
        QStringLiteral("M\u2013O"), QStringLiteral("P\u2013R"), QStringLiteral("S\u2013U"), QStringLiteral("V\u2013Z"),
    };
    return buckets[std::min((letter - u'A') / 3, 7)];
}

HlsVariantForm hlsVariantForm(QStringView url, MediaKind kind)
{
    if (kind != MediaKind::Live)
        return {};
    // Lower-casing can only produce these ASCII needles from ASCII letters, so an ASCII-only
    // case-insensitive test equals a test on the lower-cased URL.
    const qsizetype n = url.size();
    for (qsizetype at = 0; at + 5 <= n; ++at)
        if (url[at] == u'.' && textscan::endsWithAsciiLower(url.sliced(at, 5), u".m3u8"))
            return {};
    if (textscan::endsWithAsciiLower(url, u".ts"))
        return {true, n - 3, n};
    const qsizetype query = url.indexOf(u'?');
    if (query >= 1 && textscan::endsWithAsciiLower(url.first(query), u".ts"))
        return {true, query - 3, query};
    return {};
}

QString hlsVariantUrl(const QString &url, MediaKind kind)
{
    const HlsVariantForm form = hlsVariantForm(url, kind);
    if (!form.changed)
        return url;
    QString variant;
    variant.reserve(form.cut + 5 + url.size() - form.resume);
    variant.append(QStringView(url).first(form.cut));
    variant.append(u".m3u8");
    variant.append(QStringView(url).sliced(form.resume));
    return variant;
}

} // namespace zelvani
