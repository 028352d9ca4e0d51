/*
 * Turns numbers into the short texts the video-on-demand screens show; each helper takes plain
 * numbers and returns a QString, empty where there is nothing to show.
 */
#include "vodformat.h"

namespace zelvani {

QString formatRating(double rating)
{
    // Qt rounds a tie away from zero (7.25 -> 7.3), where printf would give 7.2.
    return rating > 0 ? QString::number(rating, 'f', 1) : QString();
}

QString formatRuntime(qint64 minutes)
{
    // Zero and negative runtimes give an empty string, so a card shows no runtime at all.
    if (minutes < 1)
        return {};
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    // 125 minutes gives 125 / 60 = 2 and 125 % 60 = 5, so "2h 5m"; exactly 120 gives "2h 0m".
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + u'm';
}

QString episodeCode(qint64 season, qint64 episode)
{
    // A field width of 2 pads with '0' but never cuts, so 5 becomes "05" and 112 stays "112".
    const auto twoDigits = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return u'S' + twoDigits(season) + u'E' + twoDigits(episode);
}

QString episodeNotAvailableText(qint64 season, qint64 episode)
{
    return QStringLiteral("S%1E%2 is not available in your playlist.").arg(season).arg(episode);
}

QString seasonCountText(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" Season") : QStringLiteral(" Seasons"));
}

} // namespace zelvani
