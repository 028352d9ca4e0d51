// load: a playlist source loaded as the program loads it (Xtream first for an Xtream account, the
// M3U road otherwise or when that fails), every progress report, the guide, then the summary.
#include "probecommands.h"

#include "futureutil.h"
#include "httpclient.h"
#include "librarysummary.h"
#include "probelibrary.h"
#include "libraryloader.h"
#include "xtreamclient.h"

#include <QCoreApplication>
#include <QThread>

#include <nlohmann/json.hpp>

#include <variant>

using namespace zelvani;

namespace {

using Json = nlohmann::ordered_json;

// Each progress report becomes one JSON line, and a missing fraction is printed as null.
void printReport(const LoadProgress &p)
{
    printJson({{"stage", p.stage.toStdString()},
               {"message", p.message.toStdString()},
               {"fraction", p.fraction ? Json(*p.fraction) : Json(nullptr)}});
}

// Reports first, then the library or the failure's message.
std::variant<PlaylistLibrary, QString> loadReported(const QString &url, bool force, const QString &cacheDir)
{
    // A first report is printed before any work starts: "downloading" when --force asks for a
    // refresh, "cached" otherwise. loadSource then reports through the same printer, so all
    // progress comes out in one format.
    printReport(force ? LoadProgress{QStringLiteral("downloading"), QStringLiteral("Refreshing library..."), {}}
                      : LoadProgress{QStringLiteral("cached"), QStringLiteral("Opening library..."), {}});
    return loadSource(url, force, cacheDir, printReport);
}

int loadCommand(const QStringList &args)
{
    // --guide and --cache-dir take values, while --force is a flag, so only the source URL is left
    // as a positional word.
    const QStringList urls = positionalArgs(args, {QStringLiteral("--guide"), QStringLiteral("--cache-dir")});
    if (urls.size() != 1) {
        return usageError("load", QStringLiteral("one URL is needed"));
    }
    const QString url = urls.first();
    const bool force = hasFlag(args, QStringLiteral("--force"));
    const QString cacheDir = optionValue(args, QStringLiteral("--cache-dir"));

    auto loaded = loadReported(url, force, cacheDir);
    // A load failure prints {"error": ...} and exits 1 without trying the guide.
    if (const QString *error = std::get_if<QString>(&loaded)) {
        printJson({{"error", error->toStdString()}});
        return 1;
    }
    const PlaylistLibrary &library = std::get<PlaylistLibrary>(loaded);

    // The guide URL comes from --guide first, then the playlist's own epgUrl, then one derived
    // from the source URL. If all three are empty, the guide stays null in the summary.
    QString guideUrl = optionValue(args, QStringLiteral("--guide"));
    if (guideUrl.isEmpty() && library.epgUrl)
        guideUrl = *library.epgUrl;
    if (guideUrl.isEmpty())
        guideUrl = deriveXmltvUrl(url);
    Json guide = nullptr;
    if (!guideUrl.isEmpty()) {
        QFuture<GuidePtr> fetched = fetchGuide(guideUrl, force, cacheDir);
        // waitFor blocks until the fetch is done, and result() then rethrows the fetch's AppError,
        // which is caught below.
        waitFor(fetched);
        try {
            const GuidePtr epg = fetched.result();
            // Guide URLs are always printed through redactUrl, both on success and on failure.
            guide = {{"url", redactUrl(guideUrl).toStdString()},
                     {"channels", epg->programmesByChannel.size()},
                     {"programmes", epg->programmeCount}};
        } catch (const AppError &error) {
            // A guide failure is recorded in the summary but leaves the exit status at 0.
            guide = {{"url", redactUrl(guideUrl).toStdString()}, {"error", error.message().toStdString()}};
        }
    }

    Json summary = librarySummaryJson(library);
    if (library.epgUrl)
        summary["epgUrl"] = redactUrl(*library.epgUrl).toStdString();
    summary["fromCache"] = library.fromCache;
    summary["isXtream"] = library.isXtream;
    summary["sizeBytes"] = library.sizeBytes;
    // Account fields appear only when the library carries an account, and a missing expiry is
    // printed as null.
    if (library.account) {
        summary["account"] = {{"status", library.account->status.toStdString()},
                              {"expiresAt", library.account->expiresAt
                                                ? Json(library.account->expiresAt->toString(Qt::ISODate).toStdString())
                                                : Json(nullptr)},
                              {"activeConnections", library.account->activeConnections},
                              {"maxConnections", library.account->maxConnections}};
    }
    summary["guide"] = guide;
    printJson(summary);
    return 0;
}

ProbeCommandRegistration load{{"load", "URL [--guide URL] [--force] [--cache-dir D]", loadCommand}};

} // namespace
