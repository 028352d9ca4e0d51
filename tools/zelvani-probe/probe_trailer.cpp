// zelvani-probe trailer: resolves a trailer key through yt-dlp (the first one on PATH) and prints
// the stream candidates the trailer page would try, in order, as JSON.
#include "probecommands.h"

#include "futureutil.h"
#include "trailerresolver.h"

#include <QEventLoop>


#include <nlohmann/json.hpp>

using namespace zelvani;

namespace {

using Json = nlohmann::ordered_json;

// Resolves the one positional key and prints a JSON object holding the trimmed key plus either the
// candidate list or an error. It exits with 0 or 1, or with the usage code when the word count is
// wrong.
int trailerCommand(const QStringList &args)
{
    const QStringList words = positionalArgs(args, {});
    if (words.size() != 1) {
        return usageError("trailer", QStringLiteral("one trailer key is needed"));
    }
    QEventLoop loop;
    Json out{{"key", words.first().trimmed().toStdString()}};
    int code = 0;
    // Both handlers set this, so exec() is skipped if one of them has already run by the time
    // whenDone returns; a quit() before exec() would not stop a loop started later.
    bool done = false;
    whenDone(
        TrailerResolver::resolveTrailerStreams(words.first(), hasFlag(args, "--force")), &loop,
        [&](const TrailerCandidates &candidates) {
            Json list = Json::array();
            for (const TrailerStreamCandidate &c : candidates)
                list.push_back({{"videoUrl", c.videoUrl.toStdString()},
                                {"audioUrl", c.hasSeparateAudio() ? Json(c.audioUrl.toStdString()) : Json(nullptr)},
                                {"label", c.label.toStdString()}});
            out["candidates"] = list;
            done = true;
            loop.quit();
        },
        [&](std::exception_ptr error) {
            out["error"] = errorMessage(error).toStdString();
            code = 1;
            done = true;
            loop.quit();
        });
    if (!done)
        loop.exec();
    // The replace handler swaps text that is not valid UTF-8 for a replacement character instead
    // of throwing during the dump.
    printLine(out.dump(2, ' ', false, Json::error_handler_t::replace));
    return code;
}

const ProbeCommandRegistration trailerRegistration{{"trailer", "KEY [--force]", trailerCommand}};

} // namespace
