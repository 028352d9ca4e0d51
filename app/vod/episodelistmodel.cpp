/*
 * Implements the episode tiles' text helpers and the list model that gives them to the view by
 * role. Tiles are only ever replaced as a whole through setTiles. When the new list holds the same
 * episodes in the same order, setTiles refreshes every row in place with dataChanged; otherwise it
 * resets the model. countChanged follows only a reset that changed the number of rows.
 */
#include "episodelistmodel.h"

#include "vodformat.h"

#include <algorithm>

namespace zelvani {

std::optional<PlaylistEntry> EpisodeTile::playable() const
{
    // An own entry wins. Without one, the first other version's entry is returned, so a tile that
    // only other versions hold can still be played.
    if (ownEntry)
        return ownEntry;
    if (!otherChoices.isEmpty())
        return otherChoices.first().entry;
    return std::nullopt;
}

QString EpisodeTile::title() const
{
    if (!episode.name.isEmpty())
        return QString::number(episode.episodeNumber) + QStringLiteral(". ") + episode.name;
    return QStringLiteral("Episode ") + QString::number(episode.episodeNumber);
}

QString EpisodeTile::availability() const
{
    if (ownEntry)
        return QStringLiteral("PLAY");
    if (otherChoices.isEmpty())
        return {};
    QStringList languages;
    // mid(0, 2) takes at most two choices: versions EN, FR, DE give "In EN, FR", and a single EN
    // gives "In EN".
    for (const VersionChoice &choice : otherChoices.mid(0, 2))
        languages.append(choice.label.language);
    return QStringLiteral("In ") + languages.join(QStringLiteral(", "));
}

EpisodeListModel::EpisodeListModel(QObject *parent) : QAbstractListModel(parent) {}

void EpisodeListModel::setTiles(QList<EpisodeTile> tiles)
{
    // Identical tiles emit nothing. Two empty lists also stop here, so the in-place path below
    // never sees an empty list.
    if (tiles == m_tiles)
        return;
    // The same episodes for another version: the tiles stay (and the focus on them); only what
    // they show changes.
    const bool sameEpisodes = std::equal(tiles.cbegin(), tiles.cend(), m_tiles.cbegin(), m_tiles.cend(),
                                         [](const EpisodeTile &a, const EpisodeTile &b) { return a.episode == b.episode; });
    // std::equal over both ranges is false when the lengths differ, so this path always keeps the
    // row count and needs no countChanged.
    if (sameEpisodes) {
        m_tiles = std::move(tiles);
        Q_EMIT dataChanged(index(0), index(int(m_tiles.size()) - 1));
        return;
    }
    // Compared before m_tiles is replaced, because the old size is needed for the comparison.
    const bool countChange = tiles.size() != m_tiles.size();
    beginResetModel();
    m_tiles = std::move(tiles);
    endResetModel();
    if (countChange)
        Q_EMIT countChanged();
}

int EpisodeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant EpisodeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tiles.size())
        return {};
    const EpisodeTile &tile = m_tiles.at(index.row());
    const MetadataEpisode &episode = tile.episode;
    switch (role) {
    case TitleRole: return tile.title();
    // Zero-padded to at least two digits: episode 5 gives "E05", and episode 123 gives "E123", not
    // truncated.
    case CodeRole: return QStringLiteral("E%1").arg(episode.episodeNumber, 2, 10, QLatin1Char('0'));
    case HasOwnEntryRole: return tile.ownEntry.has_value();
    case AvailabilityRole: return tile.availability();
    case AirDateRole: return episode.airDate;
    case RuntimeTextRole: return episode.runtime > 0 ? QString::number(episode.runtime) + QStringLiteral(" min") : QString();
    case RatingTextRole: return formatRating(episode.rating);
    case OverviewRole: return episode.overview;
    case StillUrlRole: return episode.stillUrl;
    default: return {};
    }
}

QHash<int, QByteArray> EpisodeListModel::roleNames() const
{
    return {{TitleRole, "title"},           {CodeRole, "code"},
            {HasOwnEntryRole, "hasOwnEntry"}, {AvailabilityRole, "availability"},
            {AirDateRole, "airDate"},       {RuntimeTextRole, "runtimeText"},
            {RatingTextRole, "ratingText"}, {OverviewRole, "overview"},
            {StillUrlRole, "stillUrl"}};
}

} // namespace zelvani
