#include "m3uclassify.h"

namespace zelvani {

M3uClassifier::M3uClassifier()
    : m_titlePattern(QStringLiteral(
          "^(?:[\\|\\[\\(]\\s*[A-Z0-9\\-\\s]{2,10}\\s*[\\|\\]\\)]\\s*|(?:US|UK|EN|FR|DE|AR|ES|IT|NL|BE|PT|TR|CA|AU|BR|MX|"
          "IN|PK|RU|UA|PL|RO|SE|NO|DK|FI|GR|CH|AT|IE|AF|AL|BG|CZ|HR|HU|JP|KR|CN|LAT|EXYU|VIP|PPV|4K|UHD|FHD|HD|SD|MULTI|"
          "VOD|TOP)\\s*[:\\|\\-\u2013\u2014]\\s*)+"))
{
}

// ---- Stand-ins until the shared text classifiers are in the tree (wired there 1:1). ----

QString M3uClassifier::decodeEntities(const QString &text) const
{
    return text;
}

M3uClassifier::Region M3uClassifier::region(const QString &group, const QString &name, const QString &countryCode) const
{
    return detectLanguageRegion(group, name, countryCode);
}

QString M3uClassifier::hlsVariantUrl(const QString &url, MediaKind) const
{
    return url;
}

QString M3uClassifier::qualityTag(const QString &, const QString &) const
{
    return {};
}

QString M3uClassifier::title(const QString &name) const
{
    const QRegularExpressionMatch match = m_titlePattern.match(name);
    if (!match.hasMatch())
        return name;
    const QString rest = trimmed(name.mid(match.capturedEnd()));
    return rest.isEmpty() ? name : rest;
}

bool M3uClassifier::isAdultName(const QString &, const QString &) const
{
    return false;
}

bool M3uClassifier::isOfflineName(const QString &) const
{
    return false;
}

QString M3uClassifier::genreTag(const QString &, const QString &, MediaKind) const
{
    return {};
}

QString M3uClassifier::displayGroup(const QString &, const Region &, bool, MediaKind kind, const QString &,
                                    const QString &) const
{
    return kind == MediaKind::Live ? QStringLiteral("Live TV") : QStringLiteral("Other");
}

} // namespace zelvani
