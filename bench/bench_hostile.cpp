// Hostile hosts against the loading roads: per case what the user is left with (the failure's
// text or the ready report), the peak memory of the load against the library the program holds
// when it ends, and whether the cache files were kept. The host runs in a child process of its
// own and every case in another, which first loads the good cache (the library held) and then
// runs the hostile load, forced, as "Reload Playlist" does.
//
//   build/bench/bench_hostile [--case NAME] [--entries 100000]
//
// Target: peak growth under 2x the finished library plus 150 MB, for every case.
#include "benchchild.h"
#include "benchhost.h"
#include "libraryloader.h"
#include "m3ugenerator.h"
#include "testhttpserver.h"
#include "xtreamclient.h"
#include "xtreamgenerator.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace zelvani;

namespace {

// Filled in inside the child and handed back whole. The kilobyte figures after baseKb are measured
// against it, the resident size when the case starts. seen is zero-filled, so the copy into it
// stays terminated.
struct Outcome {
    char seen[240] = {};
    long baseKb = 0;
    long libraryKb = 0; // held after the good cache was loaded
    long peakKb = 0;
    bool cacheKept = false;
};

// Selects the loader the hostile load goes through. Only Xtream also reads the held library from
// the Xtream cache; every other road holds the M3U cache. M3uAndGuide runs the playlist and guide
// downloads at the same time.
enum class Road { M3u, Guide, Xtream, M3uAndGuide };

// routes installs a case's responses on the host's server before it starts serving. main hands it
// to bench::startHost.
struct HostileCase {
    const char *name;
    Road road;
    const char *owner; // "": this road's own; else the change that bounds it
    std::function<void(TestHttpServer &)> routes;
};

// Concatenated gzip members still form one valid gzip stream. The request is rounded down to whole
// 64 MiB members: 2048 gives 32 members, 100 gives one, and anything under 64 gives an empty body.
QByteArray blanksGzip(qint64 mebibytes)
{
    // Gzip members follow each other: 64 MiB of blanks at a time, compressed once.
    static const QByteArray member = TestHttpServer::gzipBytes(QByteArray(64 << 20, ' '));
    QByteArray out;
    for (qint64 i = 0; i < mebibytes / 64; ++i)
        out += member;
    return out;
}

// A relative Location such as "/list.m3u" points back at the same route, which is how the loop
// cases are built.
TestHttpResponse redirect(const QByteArray &to)
{
    return TestHttpResponse::make(302, "moved").withHeader("Location", to);
}

// Serves as both the 2,000-entry body of the framing cases and the cached playlist of the chosen
// size.
QByteArray goodPlaylist(int entries)
{
    return bench::M3uGenerator(7).playlist(entries);
}

// panelData is the folder main fills with the generated account. The Xtream cases serve it through
// bench::servePanel and override only the list actions named in each case.
QList<HostileCase> hostileCases(const QString &panelData)
{
    const QByteArray playlist = goodPlaylist(2000);
    // The body must already be gzip data. The header makes the client inflate it as transfer
    // encoding, so the blanks cases decompress twice in effect.
    auto gzipEncoded = [](QByteArray body) {
        return TestHttpResponse::make(200, std::move(body), "application/json").withHeader("Content-Encoding", "gzip");
    };
    return {
        {"redirect loop", Road::M3u, "", [](TestHttpServer &s) { s.route("/list.m3u", redirect("/list.m3u")); }},
        {"redirect to file:", Road::M3u, "", [](TestHttpServer &s) { s.route("/list.m3u", redirect("file:///etc/passwd")); }},
        {"redirect to a refused host", Road::M3u, "",
         [](TestHttpServer &s) { s.route("/list.m3u", redirect(TestHttpServer::refusedUrl("/list.m3u").toUtf8())); }},
        {"Content-Length shorter than the body", Road::M3u, "",
         [playlist](TestHttpServer &s) {
             // Announces half the body, so the client must stop at the declared length and ignore
             // the rest.
             s.route("/list.m3u", TestHttpResponse::make(200, playlist).withHeader("Content-Length", QByteArray::number(playlist.size() / 2)));
         }},
        {"body ends before its Content-Length", Road::M3u, "",
         [playlist](TestHttpServer &s) {
             // Promises 999 bytes more than are sent, and closeAfter closes the connection, so the
             // body arrives short.
             TestHttpResponse r = TestHttpResponse::make(200, playlist).withHeader("Content-Length", QByteArray::number(playlist.size() + 999));
             r.closeAfter = true;
             s.route("/list.m3u", r);
         }},
        {"gzip with NUL padding", Road::M3u, "",
         [playlist](TestHttpServer &s) { s.route("/list.m3u", TestHttpResponse::make(200, TestHttpServer::gzipBytes(playlist) + QByteArray(65536, '\0'))); }},
        {"gzip with trailing garbage", Road::M3u, "",
         [playlist](TestHttpServer &s) { s.route("/list.m3u", TestHttpResponse::make(200, TestHttpServer::gzipBytes(playlist) + "<html>cached</html>")); }},
        {"2,000,000 #EXTINF lines, no URL", Road::M3u, "",
         [](TestHttpServer &s) {
             // Each line is 16 fixed bytes plus up to seven digits and a newline, at most 24
             // bytes. Two million lines come to about 48 MB, so the reserve avoids regrowing the
             // buffer.
             QByteArray names = "#EXTM3U\n";
             names.reserve(48 << 20);
             for (int i = 0; i < 2000000; ++i)
                 names += "#EXTINF:-1,Name " + QByteArray::number(i) + '\n';
             s.route("/list.m3u", TestHttpResponse::make(200, names));
         }},
        {"2 MB gzip of 2 GiB blanks", Road::M3u, "", [](TestHttpServer &s) { s.route("/list.m3u", TestHttpResponse::make(200, blanksGzip(2048))); }},
        {"playlist and guide at 2 bytes/s", Road::M3uAndGuide, "",
         [playlist](TestHttpServer &s) {
             // Two bytes per second; the same response serves both routes, so neither download can
             // finish in any reasonable time.
             TestHttpResponse trickle = TestHttpResponse::make(200, playlist);
             trickle.trickleMs = 1000;
             trickle.trickleBytes = 2;
             s.route("/list.m3u", trickle);
             s.route("/guide.xml", trickle);
         }},
        {"guide redirect loop", Road::Guide, "", [](TestHttpServer &s) { s.route("/guide.xml", redirect("/guide.xml")); }},
        {"endless Xtream lists", Road::Xtream, "",
         [panelData, gzipEncoded](TestHttpServer &s) {
             // An opening bracket and then 4352 MiB of blanks, 68 members. The array never closes,
             // and all three list actions get it.
             const TestHttpResponse endless = gzipEncoded(TestHttpServer::gzipBytes("[") + blanksGzip(4352));
             bench::servePanel(s, panelData, {{"get_live_streams", endless}, {"get_vod_streams", endless}, {"get_series", endless}});
         }},
        {"Xtream lists redirect to file:", Road::Xtream, "",
         [panelData](TestHttpServer &s) {
             // The account itself still loads; only the three list requests are sent away to
             // another scheme.
             const TestHttpResponse away = redirect("file:///etc/passwd");
             bench::servePanel(s, panelData, {{"get_live_streams", away}, {"get_vod_streams", away}, {"get_series", away}});
         }},
        {"2 MB gzip of 2 GiB blanks before a list", Road::Xtream, "",
         [panelData, gzipEncoded](TestHttpServer &s) {
             // The list only starts after 2 GiB of inflated whitespace, 32 members, so a reader
             // must get through all of it to reach the single entry.
             bench::servePanel(s, panelData, {{"get_live_streams", gzipEncoded(blanksGzip(2048) + TestHttpServer::gzipBytes(R"([{"stream_id":1,"name":"A"}])"))}});
         }},
        // The two below are bounded by the Xtream list reader's own rework (streamed lists,
        // capped fields): listed here so that its figures show in the same table.
        {"900 MB of blanks before a list", Road::Xtream, "list reader",
         [panelData, gzipEncoded](TestHttpServer &s) {
             // 896 MiB of blanks, 14 members.
             bench::servePanel(s, panelData, {{"get_live_streams", gzipEncoded(blanksGzip(896) + TestHttpServer::gzipBytes(R"([{"stream_id":1,"name":"A"}])"))}});
         }},
        {"one 256 MB name in a list", Road::Xtream, "list reader",
         [panelData, gzipEncoded](TestHttpServer &s) {
             // A single 256 MiB field inside an otherwise valid one-item list.
             const QByteArray body = R"([{"stream_id":1,"name":")" + QByteArray(256 << 20, 'n') + R"("}])";
             bench::servePanel(s, panelData, {{"get_live_streams", gzipEncoded(TestHttpServer::gzipBytes(body))}});
         }},
    };
}

// The digest depends on each file's contents and path, in list order. A file that cannot be opened
// adds only its path, so a deleted or emptied cache file changes the result.
QByteArray digestOf(const QStringList &files)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &path : files) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        hash.addData(path.toUtf8());
    }
    return hash.result();
}

// Spins the calling thread's event loop in steps of at most 5 ms until the future finishes, so
// queued signals and callbacks for this thread still run. If result() throws a std::exception, its
// text goes into error and a default T comes back instead.
template <typename T> T await(QFuture<T> future, QString &error)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    try {
        return future.result();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    return T{};
}

// Builds the same "Ready · " line the user sees, from the three list sizes.
QString readyText(const PlaylistLibrary &library)
{
    return QStringLiteral("Ready · %1 Live · %2 Movies · %3 Series").arg(library.live.size()).arg(library.movies.size()).arg(library.series.size());
}

// The fixed order matters. First the baseline resident size and the cache digest are taken, then
// the good cache is loaded unforced and its cost noted, and only then does the forced hostile load
// run. The peak therefore covers both the held library and the hostile load.
Outcome runCase(const HostileCase &c, const QString &base, const QString &cacheDir, const QStringList &cacheFiles)
{
    return bench::runInChild<Outcome>([&] {
        Outcome o;
        o.baseKb = bench::statusKb("VmRSS:");
        // Taken before any load, so that any write the loads make to the cache shows up in the
        // comparison.
        const QByteArray before = digestOf(cacheFiles);
        const QString playlistUrl = base + "/list.m3u";
        const QString guideUrl = base + "/guide.xml";
        const QString accountUrl = base + "/panel/get.php?username=u7781&password=k29x";
        // Used for the held Xtream load, the hostile one, and the URL the M3U fallback retries.
        const auto account = xtreamClientFromUrl(accountUrl);
        QString seen;
        QString error;
        // The library the program holds: the good cache, read as a start-up does.
        PlaylistLibrary held = c.road == Road::Xtream ? await(account->loadXtreamLibrary(false, {}, cacheDir), error)
                                                      : await(loadM3uLibrary(playlistUrl, false, {}, cacheDir), error);
        // The held library's cost is the growth since the baseline. For example, 900 MB resident
        // against a 120 MB baseline gives 780 MB.
        o.libraryKb = bench::statusKb("VmRSS:") - o.baseKb;
        // The held load may have set an error. Without clearing it, the switch would report that
        // error as the hostile outcome.
        error.clear();
        switch (c.road) {
        case Road::M3u: {
            // true here, against false for the held load, is the forced reload.
            const PlaylistLibrary library = await(loadM3uLibrary(playlistUrl, true, {}, cacheDir), error);
            seen = error.isEmpty() ? readyText(library) : error;
            break;
        }
        case Road::Xtream: {
            const PlaylistLibrary library = await(account->loadXtreamLibrary(true, {}, cacheDir), error);
            if (error.isEmpty()) {
                seen = readyText(library);
                break;
            }
            // As the home shell does: the M3U road of the same URL takes over, and its outcome shows.
            QString m3uError;
            // The fallback gets its own error string, so the Xtream error can still be shown
            // beside it.
            const PlaylistLibrary m3u = await(loadM3uLibrary(accountUrl, true, {}, cacheDir), m3uError);
            seen = QStringLiteral("%1 (the Xtream road: %2)").arg(m3uError.isEmpty() ? readyText(m3u) : m3uError, error);
            break;
        }
        case Road::Guide: {
            const GuidePtr guide = await(fetchGuide(guideUrl, true, cacheDir), error);
            // The guide main caches has no programme element. A positive programmeCount is taken
            // to mean newly downloaded data.
            seen = guide && guide->programmeCount > 0 ? QStringLiteral("a new guide") : QStringLiteral("no guide (the download failed)");
            break;
        }
        case Road::M3uAndGuide: {
            // Both futures are started before either is awaited, so the two downloads overlap.
            QFuture<PlaylistLibrary> list = loadM3uLibrary(playlistUrl, true, {}, cacheDir);
            QFuture<GuidePtr> guide = fetchGuide(guideUrl, true, cacheDir);
            const PlaylistLibrary library = await(list, error);
            QString guideError;
            const GuidePtr epg = await(guide, guideError);
            seen = (error.isEmpty() ? readyText(library) : error) + QStringLiteral("; guide: ")
                 + (epg && epg->programmeCount > 0 ? QStringLiteral("new") : QStringLiteral("none (the download failed)"));
            break;
        }
        }
        // VmHWM is the peak resident size over the child's whole life, held load included, and is
        // measured from the same baseline.
        o.peakKb = bench::statusKb("VmHWM:") - o.baseKb;
        o.cacheKept = digestOf(cacheFiles) == before;
        // At most 239 bytes are copied, so longer text is cut and the last byte stays zero.
        std::strncpy(o.seen, seen.toUtf8().constData(), sizeof o.seen - 1);
        // held stays alive until here, so its memory remains resident throughout the hostile load.
        Q_UNUSED(held);
        return o;
    });
}

} // namespace

// Builds the generated account once. For each selected case, it starts a host, writes a fresh good
// cache, runs the case in its own child, stops the host, removes the cache and prints one table
// row.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Must match a case name exactly; when empty, every case runs.
    const QString only = bench::optionText(args, QStringLiteral("--case"));
    // Text that is not a number yields 0 entries.
    const int entries = bench::optionText(args, QStringLiteral("--entries"), QStringLiteral("100000")).toInt();

    QTemporaryDir work;
    const QString panelData = work.filePath("panel");
    // The three counts match the ones the header line prints.
    bench::XtreamGenerator().writeAccount(panelData, 50000, 10000, 2000);
    const QByteArray cachedPlaylist = goodPlaylist(entries);
    std::printf("held library: an M3U cache of %d entries (%.1f MB), an Xtream cache of 50,000 live, 10,000 VOD and 2,000 series\n",
                entries, double(cachedPlaylist.size()) / 1048576.0);
    std::printf("%-42s %-9s %-9s %-9s %-5s %-5s %s\n", "case", "peak MB", "library", "target", "met", "kept", "what the user sees");

    for (const HostileCase &c : hostileCases(panelData)) {
        if (!only.isEmpty() && only != QLatin1String(c.name))
            continue;
        quint16 port = 0;
        // The host listens on a port it reports back through port. A negative pid ends the run
        // with status 1.
        const pid_t host = bench::startHost(c.routes, port);
        if (host < 0)
            return 1;
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        // A fresh cache folder per case with the good cache in it.
        const QString cacheDir = work.filePath(QStringLiteral("cache-%1").arg(port));
        QDir().mkpath(cacheDir);
        QStringList cacheFiles;
        // Writes a cache file and records its path for the digest.
        auto keep = [&cacheFiles](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            cacheFiles.append(path);
        };
        keep(QDir(cacheDir).filePath(playlistCacheFileName(base + "/list.m3u")), cachedPlaylist);
        // A guide with no programmes, only so that a guide cache file exists to be kept or lost.
        keep(QDir(cacheDir).filePath(epgCacheFileName(base + "/guide.xml")), "<tv>" + QByteArray(200, ' ') + "</tv>");
        const auto account = xtreamClientFromUrl(base + "/panel/get.php?username=u7781&password=k29x");
        // The Xtream cache folder is derived from the same account URL that runCase uses.
        const QString folder = QDir(cacheDir).filePath(xtreamCacheFolderName(account->accountKey()));
        QDir().mkpath(folder);
        // Every generated JSON file is copied as the Xtream cache. auth.json is copied but left
        // out of the digest, so changes to it do not count against kept.
        for (const QString &name : QDir(panelData).entryList({"*.json"}, QDir::Files)) {
            QFile source(QDir(panelData).filePath(name));
            source.open(QIODevice::ReadOnly);
            QFile target(QDir(folder).filePath(name));
            target.open(QIODevice::WriteOnly);
            target.write(source.readAll());
            if (name != u"auth.json")
                cacheFiles.append(target.fileName());
        }

        const Outcome o = runCase(c, base, cacheDir, cacheFiles);
        // The host is stopped and reaped before the next case starts its own.
        kill(host, SIGTERM);
        waitpid(host, nullptr, 0);
        QDir(cacheDir).removeRecursively();
        const double peak = double(o.peakKb) / 1024.0;
        const double library = double(o.libraryKb) / 1024.0;
        // For example, a 400 MB library gives a target of 950 MB.
        const double target = 2 * library + 150;
        // The note is appended for cases whose owner is not empty.
        std::printf("%-42s %-9.0f %-9.0f %-9.0f %-5s %-5s %s%s\n", c.name, peak, library, target, peak < target ? "yes" : "NO",
                    o.cacheKept ? "yes" : "no", o.seen, *c.owner ? " [bounded by the list reader's rework]" : "");
        std::fflush(stdout);
    }
    return 0;
}
