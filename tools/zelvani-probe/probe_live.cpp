// live-filter: what the Live TV tab's filters make of a playlist file, as one JSON object.
#include "probecommands.h"

#include "apperror.h"
#include "livefilters.h"
#include "probelibrary.h"

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace zelvani;

namespace {

using Json = nlohmann::ordered_json;

// These options take a value and are handed to positionalArgs, so their values are not mistaken
// for the playlist path. Flags such as --show-adult and --show-offline take no value and are not
// listed.
const QStringList valueOptions = {"--region", "--category", "--quality", "--genre", "--search", "--custom-category",
                                  "--custom-keyword", "--pin", "--first"};

// Every value of a repeatable option, in order.
QStringList optionValues(const QStringList &args, const QString &option)
{
    QStringList values;
    // The bound i + 1 < size means a trailing option with no value is ignored, and ++i skips the
    // value so it is not read as an option. For example, "--pin A --pin B" gives [A, B].
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args.at(i) == option)
            values << args.at(++i);
    return values;
}

QString choice(const QStringList &args, const QString &option)
{
    // An option that is absent maps to allFilter, which leaves that filter open.
    return args.contains(option) ? optionValue(args, option) : allFilter;
}

int liveFilterCommand(const QStringList &args)
{
    const QStringList files = positionalArgs(args, valueOptions);
    bool firstOk = true;
    // Without --first, 20 names are listed. A non-number clears firstOk, a negative count is
    // refused below, and 0 means every filtered entry.
    const int first = args.contains(QStringLiteral("--first")) ? optionValue(args, QStringLiteral("--first")).toInt(&firstOk) : 20;
    if (files.size() != 1 || !firstOk || first < 0) {
        // When both checks fail, the wrong file count is the error that is reported.
        return usageError("live-filter", files.size() != 1 ? QStringLiteral("one playlist file is needed")
                                                            : QStringLiteral("--first: not a count"));
    }
    // The library is shared with the filter index built from it below, and it is read again
    // afterwards for the live channel count.
    auto library = std::make_shared<PlaylistLibrary>();
    try {
        *library = loadM3uFile(files.first());
    } catch (const AppError &error) {
        // A load failure goes to stderr with exit status 1, rather than being printed as JSON.
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }

    LiveFilterInputs inputs;
    inputs.index = buildLiveFilterIndex(library);
    inputs.choices.regionFilter = choice(args, QStringLiteral("--region"));
    inputs.choices.categoryFilter = choice(args, QStringLiteral("--category"));
    inputs.choices.qualityFilter = choice(args, QStringLiteral("--quality"));
    inputs.choices.genreFilter = choice(args, QStringLiteral("--genre"));
    inputs.choices.searchText = optionValue(args, QStringLiteral("--search"));
    // Adult and offline channels are hidden unless the matching --show flag is given.
    inputs.hideAdult = !hasFlag(args, QStringLiteral("--show-adult"));
    inputs.hideOffline = !hasFlag(args, QStringLiteral("--show-offline"));
    inputs.pinnedCategories = std::make_shared<const QStringList>(optionValues(args, QStringLiteral("--pin")));
    const QStringList customCategories = optionValues(args, QStringLiteral("--custom-category"));
    // A custom filter is built only when --custom-category or --custom-keyword is present. It is
    // never stored and is selected through customFilterId so that applyLiveFilters uses it.
    if (!customCategories.isEmpty() || args.contains(QStringLiteral("--custom-keyword"))) {
        const CustomFilter unsaved{QStringLiteral("cf_probe"), QStringLiteral("Probe"), customCategories,
                                   optionValue(args, QStringLiteral("--custom-keyword"))};
        inputs.customFilters = std::make_shared<const QList<CustomFilter>>(QList<CustomFilter>{unsaved});
        inputs.choices.customFilterId = unsaved.id;
    }
    const LiveFilterResult result = applyLiveFilters(inputs);

    Json regions = Json::array();
    for (const CountryFilterOption &o : result.regionOptions)
        regions.push_back({{"code", o.code.toStdString()}, {"name", o.name.toStdString()}, {"count", o.count}});
    Json categories = Json::array();
    for (const CategoryCount &c : result.categoryCounts())
        categories.push_back({{"name", c.name.toStdString()}, {"count", c.count}});
    Json names = Json::array();
    // For example, --first 5 with 12 filtered entries lists 5 names, --first 0 lists all 12, and
    // --first 30 also lists 12.
    const qsizetype shown = first == 0 ? result.filteredCount() : std::min<qsizetype>(first, result.filteredCount());
    for (qsizetype i = 0; i < shown; ++i)
        names.push_back(result.filteredEntry(i).name.toStdString());
    // "channels" counts the library's live entries before any filtering; "visible" and "filtered"
    // come from the filter result.
    const Json summary = {{"channels", library->live.size()},
                          {"visible", result.visibleCount},
                          {"region", result.regionFilter.toStdString()},
                          {"category", result.categoryFilter.toStdString()},
                          {"regions", regions},
                          {"categories", categories},
                          {"filtered", result.filteredCount()},
                          {"names", names}};
    printLine(summary.dump(-1, ' ', false, Json::error_handler_t::replace));
    return 0;
}

ProbeCommandRegistration liveFilter{
    {"live-filter",
     "PLAYLIST [--region C] [--category G] [--quality Q] [--genre G] [--search T] [--custom-category G]... "
     "[--custom-keyword K] [--pin G]... [--show-adult] [--show-offline] [--first N]",
     liveFilterCommand}};

} // namespace
