#include "m3uclassify.h"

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

M3uClassifier::Region M3uClassifier::region(const QString &group, const QString &name, const QString &countryCode) const
{
    return detectLanguageRegion(group, name, countryCode);
}

QString M3uClassifier::hlsVariantUrl(const QString &url, MediaKind kind) const
{
    return zelvani::hlsVariantUrl(url, kind);
}

NameClasses M3uClassifier::nameClasses(const QString &name, const QString &group, MediaKind kind) const
{
    return classifyName(name, group, kind);
}

// The title pattern matches only from an opening mark or a tag word followed by a separator;
// names without either (most titles) skip the regular expression.
bool M3uClassifier::titlePatternMayMatch(QStringView name)
{
    if (name.isEmpty())
        return false;
    const char16_t first = name.front().unicode();
    if (first == u'|' || first == u'[' || first == u'(')
        return true;
    if (!((first >= u'A' && first <= u'Z') || first == u'4'))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u':' || u == u'|' || u == u'-' || u == u'\u2013' || u == u'\u2014')
            return true;
    }
    return false;
}

QString M3uClassifier::title(const QString &name) const
{
    // Without a match the title is the trimmed name, less one leading "|", "-" or ":".
    if (!titlePatternMayMatch(name) && !name.isEmpty() && !isSpace(name.front().unicode()) &&
        !isSpace(name.back().unicode()) && name.front() != u'-' && name.front() != u':')
        return name;
    return stripPattern(name, m_titlePattern);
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
