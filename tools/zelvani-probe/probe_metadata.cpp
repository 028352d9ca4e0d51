// zelvani-probe metadata: asks the companion service and prints the records it read.
// zelvani-probe match: matches one metadata item against an M3U library and prints the versions.
#include "probecommands.h"

#include "apperror.h"
#include "m3uparser.h"
#include "metadataclient.h"
#include "titleindex.h"
#include "versionlabels.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace zelvani;

namespace {

using Json = nlohmann::ordered_json;

// Each value goes through text(), the same conversion the other JSON fields use.
Json textList(const QStringList &values)
{
    Json list = Json::array();
    for (const QString &value : values)
        list.push_back(text(value));
    return list;
}

Json itemJson(const MetadataItem &item)
{
    return {{"id", item.id},
            {"mediaType", text(item.mediaType)},
            {"isSeries", item.isSeries()},
            {"title", text(item.title)},
            {"overview", text(item.overview)},
            {"posterUrl", text(item.posterUrl)},
            {"posterLargeUrl", text(item.posterLargeUrl)},
            {"backdropUrl", text(item.backdropUrl)},
            {"year", text(item.year)},
            {"rating", item.rating}};
}

Json itemsJson(const QList<MetadataItem> &items)
{
    Json list = Json::array();
    for (const MetadataItem &item : items)
        list.push_back(itemJson(item));
    return list;
}

Json episodeJson(const MetadataEpisode &episode)
{
    return {{"episodeNumber", episode.episodeNumber},
            {"seasonNumber", episode.seasonNumber},
            {"name", text(episode.name)},
            {"overview", text(episode.overview)},
            {"stillUrl", text(episode.stillUrl)},
            {"airDate", text(episode.airDate)},
            {"runtime", episode.runtime},
            {"rating", episode.rating}};
}

Json detailsJson(const MetadataDetails &details)
{
    Json cast = Json::array();
    for (const CastMember &member : details.cast)
        cast.push_back({{"name", text(member.name)}, {"character", text(member.character)}, {"profileUrl", text(member.profileUrl)}});
    Json seasons = Json::array();
    for (const MetadataSeason &season : details.seasons)
        seasons.push_back({{"seasonNumber", season.seasonNumber}, {"name", text(season.name)}});
    return {{"item", itemJson(details.item)},
            {"tagline", text(details.tagline)},
            {"runtime", details.runtime},
            {"numberOfSeasons", details.numberOfSeasons},
            {"genres", textList(details.genres)},
            {"cast", cast},
            {"seasons", seasons},
            {"trailerKey", text(details.trailerKey)},
            {"similar", itemsJson(details.similar)}};
}

// Runs the event loop until the future is done; prints its failure and gives none then.
template <typename T>
std::optional<T> await(QFuture<T> future)
{
    // The event loop is built only when the result is not ready yet; a finished future goes
    // straight to result().
    if (!future.isFinished()) {
        QFutureWatcher<T> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        // The future is checked again after the watcher is attached, so one that finished in
        // between does not start a loop. Otherwise the watcher's finished signal quits the loop.
        if (!future.isFinished())
            loop.exec();
    }
    // result() rethrows the task's exception. AppError and std::exception are printed to stderr
    // and turned into nullopt, so callers only see that there is no value; other exception types
    // propagate.
    try {
        return future.result();
    } catch (const AppError &error) {
        std::fprintf(stderr, "failed: %s\n", error.message().toUtf8().constData());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
    }
    return std::nullopt;
}

template <typename T, typename ToJson>
int printResult(QFuture<T> future, ToJson toJson)
{
    // The failure message has already been printed by await, so this only sets exit status 1.
    const std::optional<T> result = await(std::move(future));
    if (!result)
        return 1;
    // The result is printed with an indent of 2, so it comes out over several lines.
    printJson(toJson(*result), 2);
    return 0;
}

int metadataCommand(const QStringList &args)
{
    // The server text is passed unchanged to every fetch below, including when --server is absent.
    const QString server = optionValue(args, "--server");
    // words[0] is the action and the rest are its arguments. The values of --server, --type and
    // --page are kept out of this list.
    const QStringList words = positionalArgs(args, {"--server", "--type", "--page"});
    const QString action = words.value(0);
    // The lambda parses words[at] into out and reports success. A missing word is read as empty
    // text and fails, and out is still overwritten.
    const auto number = [&words](qsizetype at, qint64 &out) {
        bool ok = false;
        out = words.value(at).toLongLong(&ok);
        return ok;
    };
    // discover takes no arguments beyond the action itself.
    if (action == "discover" && words.size() == 1) {
        return printResult(fetchDiscover(server), [](const DiscoverResult &result) {
            return Json{{"trendingMovies", itemsJson(result.trendingMovies)},
                        {"nowPlaying", itemsJson(result.nowPlaying)},
                        {"trendingSeries", itemsJson(result.trendingSeries)},
                        {"onTheAir", itemsJson(result.onTheAir)}};
        });
    }
    if (action == "search" && words.size() == 2) {
        // --type defaults to "all" and --page to 1. "--page 0" and "--page x" both give the usage
        // error.
        const QString type = optionValue(args, "--type").isEmpty() ? QStringLiteral("all") : optionValue(args, "--type");
        bool pageOk = true;
        const int page = optionValue(args, "--page").isEmpty() ? 1 : optionValue(args, "--page").toInt(&pageOk);
        if (!pageOk || page < 1)
            return usageError("metadata", QStringLiteral("--page: not a page number"));
        return printResult(searchMetadata(server, words.at(1), type, page), [](const MetadataSearchPage &result) {
            return Json{{"page", result.page}, {"totalPages", result.totalPages}, {"results", itemsJson(result.results)}};
        });
    }
    qint64 id = 0;
    qint64 season = 0;
    // "details movie 603" passes "movie" as the type text and 603 as the id; a non-numeric id
    // falls through to the usage error.
    if (action == "details" && words.size() == 3 && number(2, id))
        return printResult(fetchMetadataDetails(server, words.at(1), id), detailsJson);
    // "season ID N": words[1] is the series id and words[2] is the season number, which is
    // narrowed to int.
    if (action == "season" && words.size() == 3 && number(1, id) && number(2, season)) {
        return printResult(fetchSeasonEpisodes(server, id, int(season)), [](const QList<MetadataEpisode> &episodes) {
            Json list = Json::array();
            for (const MetadataEpisode &episode : episodes)
                list.push_back(episodeJson(episode));
            return list;
        });
    }
    // Any other action, or a known action with the wrong number of arguments, ends here.
    return usageError("metadata", QStringLiteral("an action with its arguments is needed"));
}

Json labelJson(const VersionLabel &label)
{
    return {{"language", text(label.language)}, {"tag", text(label.tag)}, {"subtitle", text(label.subtitle)}};
}

int matchCommand(const QStringList &args)
{
    const QString path = optionValue(args, "--library");
    QString itemText = optionValue(args, "--item");
    if (path.isEmpty() || itemText.isEmpty()) {
        return usageError("match", QStringLiteral("--library and --item are needed"));
    }
    // "--item @path" reads the item JSON from that file instead of from the argument.
    if (itemText.startsWith(u'@')) {
        QFile file(itemText.mid(1));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(itemText.mid(1)));
            return 1;
        }
        itemText = QString::fromUtf8(file.readAll());
    }
    // With no callback and exceptions turned off, malformed text yields a discarded value that is
    // not an object. Malformed JSON and valid non-object JSON therefore give the same usage error.
    const nlohmann::json itemJsonValue = nlohmann::json::parse(itemText.toStdString(), nullptr, false);
    if (!itemJsonValue.is_object()) {
        return usageError("match", QStringLiteral("--item is not a JSON object"));
    }
    // The library path is checked after the item is parsed; a missing path or a directory exits 1.
    if (!QFileInfo(path).isFile()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const MetadataItem item = metadataItemFromJson(itemJsonValue);
    const auto library = std::make_shared<const PlaylistLibrary>(parseM3uPlaylist(path, false, QFileInfo(path).size()));
    const TitleIndexPtr index = buildTitleIndex(library);

    Json matches = Json::array();
    // Series items are matched against series entries and all other items against movie entries.
    // The labels are computed over the whole match list and read at the same position as each
    // match.
    if (item.isSeries()) {
        const QList<SeriesEntry> found = index->matchSeries(item);
        const QList<VersionLabel> labels = labelSeriesVersions(found);
        for (qsizetype i = 0; i < found.size(); ++i)
            matches.push_back({{"id", text(found[i].id)},
                               {"title", text(found[i].title)},
                               {"group", text(found[i].group)},
                               {"regionCode", text(found[i].regionCode)},
                               {"quality", text(found[i].quality)},
                               {"episodeCount", found[i].episodeCount},
                               {"titleKey", text(titleKey(found[i].title))},
                               {"label", labelJson(labels[i])}});
    } else {
        const QList<PlaylistEntry> found = index->matchMovies(item);
        const QList<VersionLabel> labels = labelMovieVersions(found);
        for (qsizetype i = 0; i < found.size(); ++i)
            matches.push_back({{"id", text(found[i].id)},
                               {"name", text(found[i].name)},
                               {"title", text(found[i].title)},
                               {"group", text(found[i].group)},
                               {"regionCode", text(found[i].regionCode)},
                               {"quality", text(found[i].quality)},
                               {"year", text(found[i].year)},
                               {"url", text(found[i].url)},
                               {"titleKey", text(titleKey(found[i].title))},
                               {"label", labelJson(labels[i])}});
    }
    // "posterKey" is null when posterFileKey finds no key in the poster URL.
    const std::optional<QString> posterKey = posterFileKey(item.posterUrl);
    printJson(Json{{"item", itemJson(item)},
                   {"titleKey", text(titleKey(item.title))},
                   {"posterKey", posterKey ? Json(text(*posterKey)) : Json(nullptr)},
                   {"libraryMovies", library->movies.size()},
                   {"librarySeries", library->series.size()},
                   {"matches", matches}},
              2);
    return 0;
}

// Both registrations are namespace-scope objects constructed during static initialization.
const ProbeCommandRegistration metadataRegistration{
    {"metadata", "[--server URL] discover | search Q [--type T --page N] | details TYPE ID | season ID N", metadataCommand}};
const ProbeCommandRegistration matchRegistration{{"match", "--library FILE.m3u --item JSON|@FILE", matchCommand}};

} // namespace
