/*
 * Keeps the episode player page's playlist position and version choice. Inputs arrive through the
 * QVariant setters or setInputs and stay unused until start() copies them into the current list
 * and finds the starting index. Those setters emit nothing, so a page must call start() after
 * setting its inputs. The version choice is worked out again on every read from the playing entry,
 * and pickVersion replaces the current list with the picked version's episodes.
 */
#include "episodeplayerstate.h"

#include <algorithm>

namespace zelvani {

namespace {

// Accepts the three shapes QML may hand over. A single T becomes a one-item list, while a null
// shared pointer or any other type gives an empty list.
template <typename T>
QList<T> listFromVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<std::shared_ptr<const QList<T>>>()) {
        const auto list = value.value<std::shared_ptr<const QList<T>>>();
        return list ? *list : QList<T>();
    }
    if (value.metaType() == QMetaType::fromType<QList<T>>())
        return value.value<QList<T>>();
    if (value.metaType() == QMetaType::fromType<T>())
        return {value.value<T>()};
    return {};
}

} // namespace

EpisodePlayerState::EpisodePlayerState(QObject *parent) : QObject(parent) {}

void EpisodePlayerState::setEntriesValue(const QVariant &value)
{
    m_entries = listFromVariant<PlaylistEntry>(value);
}

void EpisodePlayerState::setVersionChoicesValue(const QVariant &value)
{
    m_choices = listFromVariant<VersionChoice>(value);
}

void EpisodePlayerState::setFavouriteIds(const StringListHandle &ids)
{
    // Only the pointer is stored, so isFavourite reads whatever the shared list holds at the time
    // of each read.
    m_favouriteIds = ids.ptr;
    Q_EMIT changed();
}

void EpisodePlayerState::setInputs(PlaylistEntry entry, QList<PlaylistEntry> entries, QList<VersionChoice> choices)
{
    m_entry = std::move(entry);
    m_entries = std::move(entries);
    m_choices = std::move(choices);
}

void EpisodePlayerState::start()
{
    // With no episode list the single entry is played alone, so the current list never starts
    // empty.
    m_currentEntries = m_entries.isEmpty() ? QList<PlaylistEntry>{m_entry} : m_entries;
    m_currentIndex = 0;
    // Matching is by id only; when no entry matches, the index stays 0 and playback starts at the
    // first episode.
    for (qsizetype i = 0; i < m_currentEntries.size(); ++i)
        if (m_currentEntries.at(i).id == m_entry.id) {
            m_currentIndex = int(i);
            break;
        }
    Q_EMIT changed();
}

PlaylistEntry EpisodePlayerState::currentEntry() const
{
    // Falls back to the input entry while the index is out of range, as before start() when the
    // current list is still empty.
    return m_currentEntries.value(m_currentIndex, m_entry);
}

QVariant EpisodePlayerState::currentEntryValue() const
{
    return QVariant::fromValue(currentEntry());
}

QString EpisodePlayerState::subtitle() const
{
    // A single entry needs no counter. For example, index 1 in a list of three gives "Episode 2 of
    // 3".
    if (m_currentEntries.size() < 2)
        return {};
    return QStringLiteral("Episode %1 of %2").arg(m_currentIndex + 1).arg(m_currentEntries.size());
}

bool EpisodePlayerState::isFavourite() const
{
    // A missing favourite set (null pointer) reads as not a favourite.
    return m_favouriteIds && m_favouriteIds->contains(currentEntry().id);
}

std::optional<VersionChoice> EpisodePlayerState::currentVersionChoice() const
{
    if (m_choices.isEmpty())
        return std::nullopt;
    // Each choice meets every test before the next choice is looked at: two versions that share
    // a URL or an id go to the earlier one.
    const PlaylistEntry playing = currentEntry();
    const auto holds = [&playing](const VersionChoice &choice) {
        if (choice.entry.url == playing.url || choice.entry.id == playing.id)
            return true;
        return std::any_of(choice.entries.begin(), choice.entries.end(), [&playing](const PlaylistEntry &entry) {
            return entry.url == playing.url || entry.id == playing.id;
        });
    };
    const auto found = std::find_if(m_choices.begin(), m_choices.end(), holds);
    // With no match the first choice stands in, so the result is empty only when there are no
    // choices at all.
    return found != m_choices.end() ? *found : m_choices.first();
}

QString EpisodePlayerState::chipLanguage() const
{
    const std::optional<VersionChoice> choice = currentVersionChoice();
    return choice ? choice->label.language : QString();
}

QString EpisodePlayerState::chipSubtitle() const
{
    const std::optional<VersionChoice> choice = currentVersionChoice();
    return choice ? choice->label.subtitle : QString();
}

QVariantList EpisodePlayerState::versionRows() const
{
    QVariantList rows;
    const std::optional<VersionChoice> current = currentVersionChoice();
    // Selection compares positions, so every row whose position equals the current choice's
    // position is marked as selected.
    for (const VersionChoice &choice : m_choices)
        rows.append(QVariantMap{{QStringLiteral("language"), choice.label.language},
                                {QStringLiteral("subtitle"), choice.label.subtitle},
                                {QStringLiteral("name"), choice.entry.name},
                                {QStringLiteral("position"), choice.position},
                                {QStringLiteral("selected"), current && current->position == choice.position}});
    return rows;
}

void EpisodePlayerState::previous()
{
    if (!hasPrevious())
        return;
    --m_currentIndex;
    Q_EMIT changed();
}

void EpisodePlayerState::next()
{
    if (!hasNext())
        return;
    ++m_currentIndex;
    Q_EMIT changed();
}

void EpisodePlayerState::pickVersion(int row)
{
    // Rows out of range are ignored rather than clamped.
    if (row < 0 || row >= m_choices.size())
        return;
    const VersionChoice picked = m_choices.at(row);
    const std::optional<VersionChoice> current = currentVersionChoice();
    // Picking the version that is already playing changes nothing and emits no signal.
    if (current && current->position == picked.position)
        return;
    // The new list is the version's episodes, or its single entry when it has none. Playback
    // starts at the first item matching the picked entry's URL or id, else at 0.
    QList<PlaylistEntry> list = picked.entries.isEmpty() ? QList<PlaylistEntry>{picked.entry} : picked.entries;
    int index = 0;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).url == picked.entry.url || list.at(i).id == picked.entry.id) {
            index = int(i);
            break;
        }
    m_currentEntries = std::move(list);
    m_currentIndex = index;
    // changed goes out before versionChanged, so handlers of versionChanged already read the new
    // current entry.
    Q_EMIT changed();
    Q_EMIT versionChanged(picked.position);
}

void EpisodePlayerState::toggleFavourite()
{
    // No state changes here; isFavourite reads the shared set, so it follows only once the home
    // shell's set changes.
    Q_EMIT toggleFavouriteRequested(currentEntry().id);
}

} // namespace zelvani
