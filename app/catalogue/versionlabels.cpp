/*
 * Builds display labels for the several versions of one title. Each movie entry or series is
 * reduced to a language, a release word found in its name and group, its quality and its group,
 * and its label is made from these. Versions that share language, release word and quality get a
 * tag to tell them apart, taken from the group or numbered.
 */
#include "versionlabels.h"

#include "textclassify.h"

#include <QHash>
#include <QRegularExpression>

namespace zelvani {

namespace {

const QRegularExpression &versionTagPattern()
{
    // Compiled once on first use. The \b at both ends keeps a word inside a longer one from
    // counting, such as CAM inside HDCAM.
    static const QRegularExpression pattern = [] {
        QRegularExpression expression(
            QStringLiteral(R"(\b(VOSTFR|TRUEFRENCH|VFF|VFQ|MULTI|SUB(?:BED)?|DUB(?:BED)?|IMAX|EXTENDED|UNCUT|)"
                           R"(REMASTERED|DIRECTOR(?:S|\x27S)?\s*CUT|CAM|HDCAM|TS)\b)"),
            QRegularExpression::CaseInsensitiveOption);
        expression.optimize();
        return expression;
    }();
    return pattern;
}

// What one version contributes to its label.
struct VersionFacts {
    QString language;
    QString release;
    QString quality;
    QString group;

    QString key() const { return language + u'|' + release + u'|' + quality; }
};

// Two passes: the first counts how often each key occurs, and the second numbers the repeats in
// input order. Example: two FR FHD versions without a group get #1 and #2, while a lone EN HD
// version gets no tag. A group longer than 24 characters also falls back to the number.
QList<VersionLabel> label(const QList<VersionFacts> &versions)
{
    QHash<QString, int> counts;
    QList<QString> keys;
    keys.reserve(versions.size());
    for (const VersionFacts &version : versions) {
        keys.append(version.key());
        ++counts[keys.last()];
    }

    static const QString separator = QStringLiteral(" \u00B7 ");
    QHash<QString, int> running;
    QList<VersionLabel> labels;
    labels.reserve(versions.size());
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const VersionFacts &version = versions.at(i);
        VersionLabel result;
        result.language = version.language;
        if (counts.value(keys.at(i)) > 1) {
            const int number = ++running[keys.at(i)];
            const QString group = stripBracketPrefix(version.group).trimmed();
            result.tag = group.isEmpty() || group.size() > 24 ? QStringLiteral("#%1").arg(number) : group;
        }
        QStringList parts{version.language};
        // The release word is left out when it equals the language, so no word appears twice.
        if (!version.release.isEmpty() && version.release != version.language)
            parts.append(version.release);
        if (!version.quality.isEmpty())
            parts.append(version.quality);
        result.subtitle = parts.join(separator);
        labels.append(std::move(result));
    }
    return labels;
}

QString languageOf(const QString &regionCode)
{
    return regionCode.isEmpty() ? QStringLiteral("INT") : regionCode.toUpper();
}

// A movie's release tag comes from its raw name, a series' from its title.
VersionFacts factsOf(const PlaylistEntry &entry)
{
    return {languageOf(entry.regionCode), releaseTag(entry.name, entry.group), entry.quality, entry.group};
}

VersionFacts factsOf(const SeriesEntry &series)
{
    return {languageOf(series.regionCode), releaseTag(series.title, series.group), series.quality, series.group};
}

template <typename Item>
QList<VersionLabel> labelVersions(const QList<Item> &items)
{
    QList<VersionFacts> versions;
    versions.reserve(items.size());
    for (const Item &item : items)
        versions.append(factsOf(item));
    return label(versions);
}

} // namespace

QString releaseTag(const QString &name, const QString &group)
{
    // The first match in name, a space, then group counts. Runs of white space become one space,
    // and SUBBED, DUBBED and HDCAM are cut down, so "Heat Subbed" gives "SUB".
    const QRegularExpressionMatch match = versionTagPattern().match(name + u' ' + group);
    if (!match.hasMatch())
        return {};
    static const QRegularExpression whiteSpace(QStringLiteral(R"(\s+)"));
    const QString word = match.captured(1).toUpper().replace(whiteSpace, QStringLiteral(" "));
    if (word == QLatin1String("SUBBED"))
        return QStringLiteral("SUB");
    if (word == QLatin1String("DUBBED"))
        return QStringLiteral("DUB");
    if (word == QLatin1String("HDCAM"))
        return QStringLiteral("CAM");
    return word;
}

QList<VersionLabel> labelMovieVersions(const QList<PlaylistEntry> &entries)
{
    return labelVersions(entries);
}

QList<VersionLabel> labelSeriesVersions(const QList<SeriesEntry> &series)
{
    return labelVersions(series);
}

} // namespace zelvani
