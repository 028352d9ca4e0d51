/*
 * Builds the plain QVariantMap a guide sheet shows for one channel. It also reduces a logo URL to
 * a fully encoded http(s) URL with a host, or to "" otherwise.
 */
#include "livesheets.h"

#include <QUrl>

namespace zelvani {

QVariantMap guideSheetValue(const PlaylistEntry &channel, const QList<EpgProgramme> &programmes,
                            const QString &emptyText, const QDateTime &now)
{
    QVariantList rows;
    rows.reserve(programmes.size());
    for (const EpgProgramme &p : programmes)
        rows.append(QVariantMap{{QStringLiteral("timeRange"), p.timeRangeText()},
                                {QStringLiteral("title"), p.title},
                                {QStringLiteral("description"), p.description},
                                {QStringLiteral("running"), p.isRunningAt(now)}});
    return {{QStringLiteral("regionCode"), channel.regionCode},
            {QStringLiteral("title"), channel.title + QStringLiteral(" · TV Guide")},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("emptyText"), emptyText}};
}

QString displayLogoUrl(const QString &logoUrl)
{
    // The text is trimmed and parsed in tolerant mode, which accepts loosely written URLs.
    const QUrl url(logoUrl.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return {};
    // FullyEncoded percent-encodes the URL, for example a space becomes %20.
    return url.toString(QUrl::FullyEncoded);
}

} // namespace zelvani
