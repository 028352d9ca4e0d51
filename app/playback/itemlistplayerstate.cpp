/*
 * Tracks which entry of a flat list is playing on the item-list player page. Both setters go
 * through clampStart, which keeps the index inside the list and emits changed, so entries and
 * start index can be set in either order. stepEntry moves the index and reports the entry it lands
 * on. The readers guard the empty list.
 */
#include "itemlistplayerstate.h"

#include <algorithm>

namespace zelvani {

ItemListPlayerState::ItemListPlayerState(QObject *parent) : QObject(parent) {}

void ItemListPlayerState::setEntriesValue(const QVariant &value)
{
    using Shared = std::shared_ptr<const QList<PlaylistEntry>>;
    // A null shared pointer or any unknown type ends as an empty list.
    if (value.metaType() == QMetaType::fromType<Shared>())
        setEntries(value.value<Shared>() ? *value.value<Shared>() : QList<PlaylistEntry>());
    else if (value.metaType() == QMetaType::fromType<QList<PlaylistEntry>>())
        setEntries(value.value<QList<PlaylistEntry>>());
    else if (value.metaType() == QMetaType::fromType<PlaylistEntry>())
        setEntries({value.value<PlaylistEntry>()});
    else
        setEntries({});
}

void ItemListPlayerState::setEntries(QList<PlaylistEntry> entries)
{
    m_entries = std::move(entries);
    clampStart();
}

void ItemListPlayerState::setStartIndex(int index)
{
    m_startIndex = index;
    clampStart();
}

void ItemListPlayerState::clampStart()
{
    // Example: startIndex 5 with three entries plays index 2, and a negative start gives 0. An
    // empty list keeps 0, which the readers guard.
    m_currentIndex = m_entries.isEmpty() ? 0 : std::clamp(m_startIndex, 0, int(m_entries.size()) - 1);
    Q_EMIT changed();
}

void ItemListPlayerState::setFavouriteIds(const StringListHandle &ids)
{
    m_favouriteIds = ids.ptr;
    Q_EMIT changed();
}

QVariant ItemListPlayerState::currentEntryValue() const
{
    if (m_entries.isEmpty())
        return {};
    return QVariant::fromValue(m_entries.at(m_currentIndex));
}

QString ItemListPlayerState::subtitle() const
{
    if (m_entries.isEmpty())
        return {};
    const QString &group = m_entries.at(m_currentIndex).group;
    if (m_entries.size() == 1)
        return group;
    // For example, group "News" at index 0 of four entries gives "News · Ep 1/4".
    return group + QStringLiteral(" · Ep %1/%2").arg(m_currentIndex + 1).arg(m_entries.size());
}

bool ItemListPlayerState::isFavourite() const
{
    return !m_entries.isEmpty() && m_favouriteIds && m_favouriteIds->contains(m_entries.at(m_currentIndex).id);
}

void ItemListPlayerState::stepEntry(int delta)
{
    const int target = m_currentIndex + delta;
    // A step that would leave the list is ignored, so a delta of 2 from the last-but-one entry
    // does nothing.
    if (target < 0 || target >= m_entries.size())
        return;
    m_currentIndex = target;
    Q_EMIT changed();
    // played is emitted only from steps, never for the start index.
    Q_EMIT played(m_entries.at(target).id);
}

void ItemListPlayerState::toggleFavourite()
{
    if (!m_entries.isEmpty())
        Q_EMIT toggleFavouriteRequested(m_entries.at(m_currentIndex).id);
}

} // namespace zelvani
