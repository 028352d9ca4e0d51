// zelvani-probe vod-rows: the Movies & Series tab as it would show: featured title and rows, or
// the search grid, each card with its badge, rating and in-library mark.
// zelvani-probe details: one title's details page: versions and labels, Play's label, target and
// choices, the initial season and each episode's own entry and "In ..." badge.
#include "probecommands.h"

#include "httpclient.h"
#include "moviesseriescontroller.h"
#include "probelibrary.h"
#include "titledetailscontroller.h"
#include "xtreamclient.h"

#include <QDeadlineTimer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>

using namespace zelvani;

namespace {

using Json = nlohmann::ordered_json;

// Runs the event loop until `done` holds (or a minute has passed).
bool spinUntil(const std::function<bool()> &done)
{
    // 60000 ms is the one-minute cap. On timeout it returns false, and the commands here go on to
    // print whatever state the controller has reached.
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Each pass handles pending events for at most 20 ms, then sleeps 500 µs so the wait does
        // not spin the CPU when nothing is queued.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(500);
    }
    return true;
}

// Result of libraryFrom: a non-empty error means nothing was loaded, and client is set only for an
// Xtream library.
struct Library {
    LibraryPtr library;
    std::shared_ptr<XtreamClient> client;
    QString error;
};

Library libraryFrom(const QStringList &args)
{
    // A --library file takes priority; the callers have already made sure exactly one of the two
    // options is given.
    const QString file = optionValue(args, "--library");
    const QString source = optionValue(args, "--source");
    if (!file.isEmpty())
        return {std::make_shared<const PlaylistLibrary>(loadM3uFile(file)), {}, {}};
    // Loaded without forcing a reload, with an empty cache directory and no progress callback.
    auto loaded = loadSource(source, false, {}, {});
    if (const QString *error = std::get_if<QString>(&loaded))
        return {{}, {}, *error};
    auto library = std::make_shared<const PlaylistLibrary>(std::get<PlaylistLibrary>(std::move(loaded)));
    // The client comes from the same source URL and is handed on to the details page; vod-rows
    // does not use it.
    return {library, library->isXtream ? xtreamClientFromUrl(source) : nullptr, {}};
}

// Id and title come from the item itself, badge, rating and subtitle from the model's display
// roles, and inLibrary from its mark for that row, so each card carries what the view would show.
Json cardsJson(const PosterListModel &model)
{
    Json cards = Json::array();
    for (int row = 0; row < model.count(); ++row) {
        const QModelIndex at = model.index(row);
        cards.push_back({{"id", model.itemAt(row).id},
                         {"title", text(model.itemAt(row).title)},
                         {"badge", text(at.data(PosterListModel::KindBadgeRole).toString())},
                         {"rating", text(at.data(PosterListModel::RatingTextRole).toString())},
                         {"subtitle", text(at.data(PosterListModel::SubtitleRole).toString())},
                         {"inLibrary", model.markAt(row)}});
    }
    return cards;
}

int vodRowsCommand(const QStringList &args)
{
    const QString server = optionValue(args, "--server");
    // The equality is true when both or neither of --library and --source are set, so exactly one
    // must be given. With both set, false == false rejects the call.
    if (server.isEmpty() || (optionValue(args, "--library").isEmpty() == optionValue(args, "--source").isEmpty())) {
        return usageError("vod-rows", QStringLiteral("--server and one of --library or --source are needed"));
    }
    const Library loaded = libraryFrom(args);
    if (!loaded.error.isEmpty()) {
        printLine(Json{{"error", text(loaded.error)}}.dump(2));
        return 1;
    }
    MoviesSeriesController tab;
    tab.setServerUrl(server);
    tab.setLibrary(loaded.library);
    tab.start();
    // The kind filter and the search are applied only after the initial rows and the title index
    // have settled.
    spinUntil([&] { return !tab.rowsLoading() && !tab.indexBuilding(); });
    const QString type = optionValue(args, "--type");
    if (!type.isEmpty())
        tab.setKindFilter(type);
    Json out{{"kindFilter", text(tab.kindFilter())}};
    const QString query = optionValue(args, "--search");
    if (!query.isEmpty()) {
        tab.submitSearch(query);
        // With --search the result grid is printed and the command returns here, without the rows
        // or the featured title.
        spinUntil([&] { return !tab.searching(); });
        // On a search error the heading is blank and error carries the message; the page numbers
        // and cards are printed either way.
        out["search"] = {{"heading", text(tab.hasSearchError() ? QString() : tab.resultsHeading())},
                         {"error", tab.hasSearchError() ? Json(text(tab.searchError())) : Json(nullptr)},
                         {"page", tab.page()},
                         {"totalPages", tab.totalPages()},
                         {"columnsAt1000", MoviesSeriesController::gridColumns(1000, 24)},
                         {"cards", cardsJson(*tab.results())}};
        printLine(out.dump(2, ' ', false, Json::error_handler_t::replace));
        // The JSON is printed even on failure; only the exit code tells a search error apart.
        return tab.hasSearchError() ? 1 : 0;
    }
    if (tab.hasRowsError()) {
        out["error"] = text(tab.rowsError());
        printLine(out.dump(2));
        return 1;
    }
    const QVariantMap featured = tab.featuredItem();
    // An empty map means there is no featured title, printed as null.
    out["featured"] = featured.isEmpty() ? Json(nullptr)
                                         : Json{{"title", text(featured.value("title").toString())},
                                                {"badge", text(featured.value("badge").toString())},
                                                {"year", text(featured.value("year").toString())},
                                                {"rating", text(featured.value("ratingText").toString())}};
    struct Row {
        const char *title;
        PosterListModel *model;
        bool shown;
    };
    // Rows keep this order. shown comes from allowsMovies or allowsSeries, so a row hidden by the
    // kind filter is left out, along with any empty row.
    const Row rows[] = {{"Trending Movies", tab.trendingMovies(), tab.allowsMovies()},
                        {"Trending Series", tab.trendingSeries(), tab.allowsSeries()},
                        {"New Movie Releases", tab.nowPlaying(), tab.allowsMovies()},
                        {"New Episodes On Air", tab.onTheAir(), tab.allowsSeries()}};
    out["rows"] = Json::array();
    for (const Row &row : rows)
        if (row.shown && row.model->count() > 0)
            out["rows"].push_back({{"title", row.title}, {"cards", cardsJson(*row.model)}});
    printLine(out.dump(2, ' ', false, Json::error_handler_t::replace));
    return 0;
}

Json entryJson(const PlaylistEntry &entry)
{
    return {{"id", text(entry.id)}, {"name", text(entry.name)}, {"url", text(redactUrl(entry.url))}};
}

Json labelJson(const VersionLabel &label)
{
    return {{"language", text(label.language)}, {"tag", text(label.tag)}, {"subtitle", text(label.subtitle)}};
}

int detailsCommand(const QStringList &args)
{
    const QString server = optionValue(args, "--server");
    // The options listed here take a value, so their values are not counted as words: words[0] is
    // the type and words[1] the id.
    const QStringList words = positionalArgs(args, {"--server", "--library", "--source", "--version"});
    bool idOk = false;
    // value(1) gives an empty string when there is no second word, which fails toLongLong and
    // clears idOk.
    const qint64 id = words.value(1).toLongLong(&idOk);
    if (server.isEmpty() || words.size() != 2 || !idOk
        || (optionValue(args, "--library").isEmpty() == optionValue(args, "--source").isEmpty())) {
        return usageError("details", QStringLiteral("--server, one of --library or --source, a type and a numeric id are needed"));
    }
    const Library loaded = libraryFrom(args);
    if (!loaded.error.isEmpty()) {
        printLine(Json{{"error", text(loaded.error)}}.dump(2));
        return 1;
    }
    setTrailerPrefetchHook({}); // the probe stays with the metadata service
    MetadataItem item;
    item.id = id;
    // The type is kept as typed. Later only the exact string movie selects movie versions;
    // anything else is treated as a series.
    item.mediaType = words.at(0);
    TitleDetailsController page;
    page.setItem(item);
    page.setServerUrl(server);
    page.setTitleIndex(buildTitleIndex(loaded.library));
    page.setXtreamClient(loaded.client);
    page.start();
    // Reused after a version change, since selecting a version can start new loads.
    const auto settled = [&] { return !page.detailsLoading() && !page.seriesInfoLoading() && !page.seasonLoading(); };
    spinUntil(settled);
    if (page.hasError()) {
        printLine(Json{{"error", text(page.error())}}.dump(2));
        return 1;
    }
    if (const QString version = optionValue(args, "--version"); !version.isEmpty()) {
        // toInt gives 0 for text that is not a number, so a bad --version selects version 0.
        page.selectVersion(version.toInt());
        spinUntil(settled);
    }

    Json versions = Json::array();
    // One entry per version label; the entry or series part is added only when the matching list
    // has that index. For example, three labels and two movie versions leave the third version
    // with a label alone.
    for (qsizetype i = 0; i < page.versionLabels().size(); ++i) {
        Json version{{"label", labelJson(page.versionLabels().at(i))}};
        if (i < page.movieVersions().size() && item.mediaType == QLatin1String("movie"))
            version["entry"] = entryJson(page.movieVersions().at(i));
        if (i < page.seriesVersions().size() && item.mediaType != QLatin1String("movie"))
            version["series"] = {{"id", text(page.seriesVersions().at(i).id)},
                                 {"episodeCount", page.seriesVersions().at(i).episodeCount}};
        versions.push_back(version);
    }
    Json episodes = Json::array();
    // ownEntry is the id of the episode's own playlist entry, or null when it has none.
    for (const EpisodeTile &tile : page.episodes()->tiles())
        episodes.push_back({{"episode", tile.episode.episodeNumber},
                            {"title", text(tile.title())},
                            {"ownEntry", tile.ownEntry ? Json(text(tile.ownEntry->id)) : Json(nullptr)},
                            {"badge", text(tile.availability())}});
    Json choices = Json::array();
    for (const VersionChoice &choice : page.primaryChoices())
        choices.push_back({{"position", choice.position},
                           {"entry", entryJson(choice.entry)},
                           {"label", labelJson(choice.label)},
                           {"entries", choice.entries.size()}});
    // With no play target, both the Play label and the target print as null.
    const std::optional<PlaylistEntry> target = page.playTarget();
    const Json out{{"title", text(page.displayItem().title)},
                   {"versions", versions},
                   {"selectedVersion", page.selectedVersion()},
                   {"primaryLabel", target ? Json(text(page.primaryButtonLabel())) : Json(nullptr)},
                   {"playTarget", target ? entryJson(*target) : Json(nullptr)},
                   {"availability", text(page.header().value("availabilityText").toString())},
                   {"season", page.selectedSeason()},
                   {"episodes", episodes},
                   {"playChoices", choices}};
    printLine(out.dump(2, ' ', false, Json::error_handler_t::replace));
    return 0;
}

const ProbeCommandRegistration vodRowsRegistration{
    {"vod-rows", "--server URL (--library FILE | --source URL) [--type T] [--search Q]", vodRowsCommand}};
const ProbeCommandRegistration detailsRegistration{
    {"details", "--server URL (--library FILE | --source URL) TYPE ID [--version K]", detailsCommand}};

} // namespace
