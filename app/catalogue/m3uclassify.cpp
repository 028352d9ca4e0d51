#include "m3uclassify.h"

#include "m3utext.h"
#include "textscan.h"

#include <array>
#include <string_view>

namespace zelvani {

M3uClassifier::M3uClassifier()
    : m_titlePattern(QStringLiteral("^(?:[\\|\\[\\(]\\s*[A-Z0-9\\-\\s]{2,10}\\s*[\\|\\]\\)]\\s*|(?:US|UK|EN|FR|DE|AR|"
                                    "ES|IT|NL|BE|PT|TR|CA|AU|BR|MX|"
                                    "IN|PK|RU|UA|PL|RO|SE|NO|DK|FI|GR|CH|AT|IE|AF|AL|BG|CZ|HR|HU|JP|KR|CN|LAT|EXYU|VIP|"
                                    "PPV|4K|UHD|FHD|HD|SD|MULTI|"
                                    "VOD|TOP)\\s*[:\\|\\-\u2013\u2014]\\s*)+"))
{
}

QString M3uClassifier::decodeEntities(const QString &text) const
{
    return decodeHtmlEntities(text);
}

const M3uClassifier::Region &M3uClassifier::region(const RegionGroup &group, const QString &name,
                                                    const QString &countryCode) const
{
    return detectLanguageRegion(group, name, countryCode);
}

HlsVariantForm M3uClassifier::hlsVariantForm(QStringView url, MediaKind kind) const
{
    return zelvani::hlsVariantForm(url, kind);
}

NameClasses M3uClassifier::nameClasses(const QString &name, const GroupWords &group, MediaKind kind) const
{
    return classifyName(name, group, kind);
}

namespace {

qsizetype skipPatternSpace(QStringView text, qsizetype at)
{
    while (at < text.size() && textscan::isAsciiSpace(text[at].unicode()))
        ++at;
    return at;
}

bool isTagClassChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || textscan::isAsciiSpace(c);
}

// "[\|\[\(]\s*[A-Z0-9\-\s]{2,10}\s*[\|\]\)]\s*" at `at`: its length, or 0. The closing mark is
// not a class character, so it must end the run of class characters; the run then matches when
// its spaces at both ends can take up all but 2..10 of its characters.
qsizetype bracketTagAt(QStringView text, qsizetype at)
{
    const char16_t open = text[at].unicode();
    if (open != u'|' && open != u'[' && open != u'(')
        return 0;
    const qsizetype runStart = at + 1;
    qsizetype runEnd = runStart;
    while (runEnd < text.size() && isTagClassChar(text[runEnd].unicode()))
        ++runEnd;
    if (runEnd >= text.size())
        return 0;
    const char16_t close = text[runEnd].unicode();
    if (close != u'|' && close != u']' && close != u')')
        return 0;
    const qsizetype run = runEnd - runStart;
    const qsizetype leading = skipPatternSpace(text.first(runEnd), runStart) - runStart;
    qsizetype trailing = 0;
    while (trailing < run - leading && textscan::isAsciiSpace(text[runEnd - 1 - trailing].unicode()))
        ++trailing;
    if (run < 2 || run - leading - trailing > 10)
        return 0;
    return skipPatternSpace(text, runEnd + 1) - at;
}

// The words of the pattern's second alternative, and for each first character the range of
// those that start with it.
struct TagWords {
    static constexpr std::u16string_view words[] = {
        u"4K",  u"AF",  u"AL",  u"AR",   u"AT",    u"AU",  u"BE",  u"BG",  u"BR",  u"CA",  u"CH",  u"CN", u"CZ",
        u"DE",  u"DK",  u"EN",  u"ES",   u"EXYU",  u"FHD", u"FI",  u"FR",  u"GR",  u"HD",  u"HR",  u"HU", u"IE",
        u"IN",  u"IT",  u"JP",  u"KR",   u"LAT",   u"MULTI", u"MX", u"NL", u"NO",  u"PK",  u"PL",  u"PPV", u"PT",
        u"RO",  u"RU",  u"SD",  u"SE",   u"TOP",   u"TR",  u"UA",  u"UHD", u"UK",  u"US",  u"VIP", u"VOD"};
    std::array<quint8, 129> begin{};

    TagWords()
    {
        for (char16_t c = 0; c <= 128; ++c) {
            quint8 at = 0;
            while (at < std::size(words) && words[at].front() < c)
                ++at;
            begin[c] = at;
        }
    }
};

// "(?:US|UK|...|TOP)\s*[:\|\-–—]\s*" at `at`: its length, or 0. No word is the start of another,
// so at most one can match here.
qsizetype wordTagAt(QStringView text, qsizetype at)
{
    static const TagWords tagWords;
    const QStringView rest = text.sliced(at);
    if (rest.size() < 2 || rest.front().unicode() >= 128)
        return 0;
    const char16_t first = rest.front().unicode();
    const auto startsWithWord = [&rest](std::u16string_view word) {
        if (rest.size() < qsizetype(word.size()))
            return false;
        for (size_t i = 1; i < word.size(); ++i)
            if (rest[qsizetype(i)] != word[i])
                return false;
        return true;
    };
    for (quint8 i = tagWords.begin[first]; i < tagWords.begin[first + 1]; ++i) {
        const std::u16string_view word = TagWords::words[i];
        if (!startsWithWord(word))
            continue;
        const qsizetype mark = skipPatternSpace(text, at + qsizetype(word.size()));
        if (mark >= text.size())
            return 0;
        const char16_t c = text[mark].unicode();
        if (c != u':' && c != u'|' && c != u'-' && c != u'\u2013' && c != u'\u2014')
            return 0;
        return skipPatternSpace(text, mark + 1) - at;
    }
    return 0;
}

} // namespace

qsizetype M3uClassifier::titleTagsLength(QStringView name)
{
    qsizetype at = 0;
    while (at < name.size()) {
        qsizetype length = bracketTagAt(name, at);
        if (length == 0)
            length = wordTagAt(name, at);
        if (length == 0)
            break;
        at += length;
    }
    return at;
}

QString M3uClassifier::title(const QString &name) const
{
    // What stripPattern(name, titlePattern()) gives, with the pattern matched by hand: it runs
    // for every entry and the regular expression was the parser's largest single cost. The
    // tests hold the two to the same results.
    QStringView rest = textscan::trimmedView(QStringView(name).sliced(titleTagsLength(name)));
    if (!rest.isEmpty() && (rest.front() == u'|' || rest.front() == u'-' || rest.front() == u':'))
        rest = textscan::trimmedView(rest.sliced(1));
    if (rest.isEmpty() || rest.size() == name.size())
        return name;
    return m3utext::sharedSuffix(name, rest);
}

bool M3uClassifier::isOfflineName(const QString &name) const
{
    return zelvani::isOfflineName(name);
}

QString M3uClassifier::displayGroup(const QString &title, const Region &region, bool isAdult, MediaKind kind,
                                    const QString &name, const QString &year) const
{
    return zelvani::displayGroup(title, region, isAdult, kind, name, year);
}

} // namespace zelvani
