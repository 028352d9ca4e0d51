/*
 * Finds a playlist entry's guide programmes. It tries the entry's guide channel id (trimmed and
 * lowercased), then the match key of that id, then match keys of its title, guide name and name.
 * Each entry's answer is cached by entry id, even when it is empty. The current, next and upcoming
 * queries all walk that list, relying on its start order.
 */
#include "epgguide.h"

#include "xmltvparser.h"

namespace zelvani {

QString EpgProgramme::timeRangeText() const
{
    const QString format = QStringLiteral("HH:mm");
    // Shows both ends in local time, for example "20:00 – 21:30" with an en dash between them.
    return start.toLocalTime().toString(format) + QStringLiteral(" \u2013 ") + stop.toLocalTime().toString(format);
}

const QList<EpgProgramme> *EpgGuide::channelWithProgrammes(const QString &channelId) const
{
    const auto it = programmesByChannel.constFind(channelId);
    // A channel with an empty list counts as missing, so the lookup falls through to the next
    // candidate.
    return it == programmesByChannel.cend() || it->isEmpty() ? nullptr : &*it;
}

QList<EpgProgramme> EpgGuide::programmesFor(const PlaylistEntry &entry) const
{
    if (programmesByChannel.isEmpty())
        return {};
    // A cached empty list also short-circuits, so an entry with no guide is not searched again.
    if (const auto cached = lookupCache.constFind(entry.id); cached != lookupCache.cend())
        return *cached;

    QList<EpgProgramme> result;
    const QString id = entry.epgChannelId.trimmed().toLower();
    if (!id.isEmpty()) {
        if (const auto it = programmesByChannel.constFind(id); it != programmesByChannel.cend()) {
            result = *it;
        } else {
            const auto key = channelIdByKey.constFind(channelMatchKey(id));
            if (key != channelIdByKey.cend())
                if (const auto *list = channelWithProgrammes(*key))
                    result = *list;
        }
    }
    if (result.isEmpty()) {
        // Title is tried first. For each name, the channel id mapped from its key wins over the
        // key used directly as a channel id.
        for (const QString *name : {&entry.title, &entry.epgName, &entry.name}) {
            const QString key = channelMatchKey(*name);
            if (key.isEmpty())
                continue;
            const auto mapped = channelIdByKey.constFind(key);
            const QList<EpgProgramme> *list = mapped != channelIdByKey.cend() ? channelWithProgrammes(*mapped) : nullptr;
            if (!list)
                list = channelWithProgrammes(key);
            if (list) {
                result = *list;
                break;
            }
        }
    }
    lookupCache.insert(entry.id, result);
    return result;
}

std::optional<EpgProgramme> EpgGuide::currentProgramme(const PlaylistEntry &entry, const QDateTime &at) const
{
    const QDateTime time = at.toUTC();
    for (const EpgProgramme &programme : programmesFor(entry)) {
        // Stops at the first programme starting after the time, because no later one can be
        // running.
        if (programme.start > time)
            break; // the list is in start order
        if (programme.isRunningAt(time))
            return programme;
    }
    return std::nullopt;
}

std::optional<EpgProgramme> EpgGuide::nextProgramme(const PlaylistEntry &entry, const QDateTime &now) const
{
    for (const EpgProgramme &programme : programmesFor(entry))
        if (programme.start > now)
            return programme;
    return std::nullopt;
}

QList<EpgProgramme> EpgGuide::upcomingProgrammes(const PlaylistEntry &entry, const QDateTime &now) const
{
    QList<EpgProgramme> result;
    for (const EpgProgramme &programme : programmesFor(entry)) {
        if (programme.stop > now)
            result.append(programme);
        // Programmes that already ended are skipped, while one still running counts. The list
        // stops once it holds maxUpcoming.
        if (result.size() == maxUpcoming)
            break;
    }
    return result;
}

GuidePtr emptyGuide()
{
    // Created once; every caller shares the same empty guide.
    static const GuidePtr guide = std::make_shared<const EpgGuide>();
    return guide;
}

} // namespace zelvani
