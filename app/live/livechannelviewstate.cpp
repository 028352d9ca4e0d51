/*
 * Holds the live channel page's current channel and moves it through a shared ChannelList, either
 * by stepping or through the quick switch model. The QML inputs only store their value and signal
 * inputsChanged. start, run once from componentComplete, makes the input channel current and loads
 * its short guide. After that, switchChannel changes m_current: it reports played, moves the quick
 * switch highlight, signals currentChanged and requests the short guide. currentChanged also fires
 * every 30 seconds and whenever the cache updates for the current id, so programme readers query
 * again.
 */
#include "livechannelviewstate.h"

#include "liveprogrammes.h"
#include "livesheets.h"
#include "playerviewstate.h"
#include "textclassify.h"

namespace zelvani {

LiveChannelViewState::LiveChannelViewState(QObject *parent)
    : QObject(parent), m_channels(std::make_shared<const ChannelList>()), m_guide(emptyGuide()),
      m_quickSwitch(new QuickSwitchModel(this))
{
    // Cache updates for any other channel are ignored.
    connect(&m_shortGuides, &ShortGuideLoader::cacheChanged, this, [this](const QString &id) {
        if (m_current && m_current->id == id)
            Q_EMIT currentChanged();
    });
    // The programme line moves on with the clock.
    m_programmeClock.setInterval(30000);
    connect(&m_programmeClock, &QTimer::timeout, this, &LiveChannelViewState::currentChanged);
    m_programmeClock.start();
}

void LiveChannelViewState::setChannel(const PlaylistEntry &entry)
{
    // An entry without an id is none (the QML default).
    m_channel = entry.id.isEmpty() ? std::nullopt : std::optional<PlaylistEntry>(entry);
    Q_EMIT inputsChanged();
}

void LiveChannelViewState::setChannels(const ChannelListHandle &channels)
{
    // A null handle becomes an empty list, so m_channels is never null; stepChannel, start and
    // canStep dereference it.
    m_channels = channels.ptr ? channels.ptr : std::make_shared<const ChannelList>();
    m_quickSwitch->setChannels(m_channels);
    Q_EMIT inputsChanged();
}

void LiveChannelViewState::setGuide(const GuideHandle &guide)
{
    m_guide = guide.ptr ? guide.ptr : emptyGuide();
    Q_EMIT inputsChanged();
    Q_EMIT currentChanged();
}

void LiveChannelViewState::setXtreamClient(const XtreamClientHandle &client)
{
    m_shortGuides.setClient(client.ptr);
    Q_EMIT inputsChanged();
}

void LiveChannelViewState::setFavouriteIds(const StringListHandle &handle)
{
    const StringListPtr &ids = handle.ptr;
    // Compared by pointer: handing over the same shared list again neither rebuilds the set nor
    // signals.
    if (ids == m_favouriteIds)
        return;
    m_favouriteIds = ids;
    m_favourites = ids ? QSet<QString>(ids->begin(), ids->end()) : QSet<QString>();
    Q_EMIT inputsChanged();
    Q_EMIT currentChanged();
}

void LiveChannelViewState::start()
{
    // One-shot, and it needs a channel; without one, currentChannel stays an empty entry.
    if (m_started || !m_channel)
        return;
    m_started = true;
    // Opened from an empty list the page still has its own channel.
    if (m_channels->isEmpty())
        setChannels(ChannelListPtr(std::make_shared<const ChannelList>(*m_channel)));
    m_current = m_channel;
    m_quickSwitch->setCurrentId(m_current->id);
    m_shortGuides.load(*m_current);
    Q_EMIT currentChanged();
}


QString LiveChannelViewState::subtitle() const
{
    return m_current ? stripBracketPrefix(m_current->group) : QString();
}

QVariant LiveChannelViewState::currentProgramme() const
{
    // Before start there is no current channel and nullptr is passed.
    const auto programme = currentProgrammeOrCached(*m_guide, m_shortGuides.cache(), m_current ? &*m_current : nullptr);
    return programme ? QVariant::fromValue(*programme) : QVariant();
}

void LiveChannelViewState::stepChannel(int step)
{
    if (!m_current || m_channels->isEmpty())
        return;
    // If the current id has left the list, indexOfId gives -1 and stepPosition gives 0, so the
    // step lands on the first entry; for example, row 4 of 5 with step 1 wraps to 0.
    const qsizetype target = stepPosition(m_channels->indexOfId(m_current->id), step, m_channels->size());
    switchChannel(m_channels->at(target));
}

void LiveChannelViewState::switchToQuickSwitchRow(int row)
{
    if (row >= 0 && row < m_quickSwitch->rowCount())
        switchChannel(m_quickSwitch->entryAt(row));
}

void LiveChannelViewState::switchChannel(const PlaylistEntry &entry)
{
    // Choosing the current channel again does nothing, so played is not reported twice.
    if (m_current && m_current->id == entry.id)
        return;
    Q_EMIT played(entry.id);
    m_current = entry;
    m_quickSwitch->setCurrentId(entry.id);
    Q_EMIT currentChanged();
    m_shortGuides.load(entry);
}

void LiveChannelViewState::toggleFavourite()
{
    if (m_current)
        Q_EMIT favouriteToggled(m_current->id);
}

QVariantMap LiveChannelViewState::guideSheet() const
{
    if (!m_current)
        return {};
    return guideSheetValue(*m_current, channelPageProgrammes(*m_guide, m_shortGuides.cache(), *m_current), noListingsText);
}

} // namespace zelvani
