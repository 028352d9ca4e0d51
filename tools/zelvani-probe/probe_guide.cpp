// Guide diagnostics: parse an XMLTV file and look up a channel's programmes.
#include "probecommands.h"

#include "xmltvparser.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <optional>

using namespace zelvani;

namespace {

// "--now" replaces the clock (old guide files can be checked); a time without offset is UTC.
std::optional<QDateTime> nowFrom(const QStringList &args)
{
    // An absent or empty --now keeps the real clock. Any other text must parse as ISO-8601,
    // otherwise the caller gets nullopt and reports a usage error.
    const QString text = optionValue(args, QStringLiteral("--now"));
    if (text.isEmpty())
        return QDateTime::currentDateTimeUtc();
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    // Qt reads an ISO time written without an offset as LocalTime. Relabelling it UTC keeps the
    // written clock values instead of shifting them by the machine's zone, and toUTC then
    // normalizes times that carry an offset such as +02:00.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toUTC();
}

std::string iso(const QDateTime &time)
{
    // Every printed time is converted to UTC first, so the output does not depend on the zone of
    // the machine running the probe.
    return time.toUTC().toString(Qt::ISODate).toStdString();
}

nlohmann::ordered_json programmeJson(const std::optional<EpgProgramme> &programme)
{
    // A missing programme becomes JSON null, so the "current" and "next" keys stay present even
    // when the guide has nothing for that slot.
    if (!programme)
        return nullptr;
    return {{"title", programme->title.toStdString()},
            {"description", programme->description.toStdString()},
            {"start", iso(programme->start)},
            {"stop", iso(programme->stop)},
            {"timeRange", programme->timeRangeText().toStdString()}};
}

int parseXmltv(const QStringList &args)
{
    const QStringList files = positionalArgs(args, {QStringLiteral("--now")});
    const auto now = nowFrom(args);
    // The file count is checked before the --now result, so a wrong argument count is reported
    // first even when --now is also bad.
    if (files.size() != 1)
        return usageError("parse-xmltv", QStringLiteral("one guide file is needed"));
    if (!now)
        return usageError("parse-xmltv", QStringLiteral("--now: not an ISO-8601 time"));
    if (!QFileInfo::exists(files.first()))
        return usageError("parse-xmltv", QStringLiteral("file not found"));
    // Only the guide parse is timed; building and printing the JSON afterwards are not part of
    // "seconds".
    QElapsedTimer timer;
    timer.start();
    const EpgGuide guide = parseXmltvGuide(files.first(), *now);
    // nsecsElapsed is in nanoseconds, so dividing by 1e9 gives seconds: 250000000 ns becomes 0.25.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    nlohmann::ordered_json out{{"channels", guide.programmesByChannel.size()},
                               {"programmes", guide.programmeCount},
                               {"keys", guide.channelIdByKey.size()},
                               {"now", iso(*now)},
                               {"seconds", seconds}};
    // An indent of -1 gives one compact line. ensure_ascii false keeps non-ASCII text as UTF-8,
    // and the replace handler writes U+FFFD for invalid UTF-8 instead of throwing.
    printLine(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return 0;
}

int guideLookup(const QStringList &args)
{
    const QStringList files = positionalArgs(args, {QStringLiteral("--now"), QStringLiteral("--channel")});
    const QString channel = optionValue(args, QStringLiteral("--channel"));
    const auto now = nowFrom(args);
    if (files.size() != 1 || channel.isEmpty())
        return usageError("guide", QStringLiteral("one guide file and --channel are needed"));
    if (!now)
        return usageError("guide", QStringLiteral("--now: not an ISO-8601 time"));
    if (!QFileInfo::exists(files.first()))
        return usageError("guide", QStringLiteral("file not found"));
    const EpgGuide guide = parseXmltvGuide(files.first(), *now);
    // Looked up as a playlist entry would be: by guide id first, then by name.
    PlaylistEntry entry;
    entry.id = QStringLiteral("probe");
    // The same text goes into the guide id, the title and the name, so the lookup finds the
    // channel whether the argument is its XMLTV id or its display name.
    entry.epgChannelId = channel;
    entry.title = channel;
    entry.name = channel;
    nlohmann::ordered_json upcoming = nlohmann::ordered_json::array();
    for (const EpgProgramme &programme : guide.upcomingProgrammes(entry, *now))
        upcoming.push_back(programmeJson(programme));
    nlohmann::ordered_json out{{"channel", channel.toStdString()},
                               {"now", iso(*now)},
                               {"programmes", guide.programmesFor(entry).size()},
                               {"current", programmeJson(guide.currentProgramme(entry, *now))},
                               {"next", programmeJson(guide.nextProgramme(entry, *now))},
                               {"upcoming", std::move(upcoming)}};
    printLine(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return 0;
}

// This is a namespace-scope object, so it is constructed during static initialization; it pairs
// the command name and its usage text with the handler.
const ProbeCommandRegistration parseRegistration{
    {"parse-xmltv", "FILE [--now ISO-8601]   count the channels and programmes an XMLTV guide (or .gz) keeps",
     parseXmltv}};
const ProbeCommandRegistration guideRegistration{
    {"guide", "FILE --channel ID [--now ISO-8601]   current, next and upcoming programmes of a channel", guideLookup}};

} // namespace
