#pragma once

// Turns a trailer key into the stream candidates the trailer page plays in order. Process-wide:
// one fetch per key is shared between the details page's prefetch and the trailer page, and each
// result is kept for 15 minutes. Everything runs on the UI thread; yt-dlp runs as a subprocess
// and the reachability probes are short HTTP requests.

#include "trailerstreams.h"

#include <QFuture>

#include <functional>
#include <optional>

namespace zelvani {

class TrailerResolver
{
public:
    TrailerResolver() = delete;

    // Starts resolving in the background and returns at once; never fails.
    static void prefetchTrailer(const QString &key);
    // Never an empty list; fails with the message the page shows.
    static QFuture<TrailerCandidates> resolveTrailerStreams(const QString &key, bool forceRefresh = false);
    static std::optional<TrailerCandidates> cachedTrailerStreams(const QString &key);

    // Asks the profiles in order until one gives reachable candidates (used by resolve only).
    static QFuture<TrailerCandidates> fetchTrailerStreams(const QString &key);
    static QFuture<bool> probeTrailerCandidate(const TrailerStreamCandidate &candidate);
    static QFuture<bool> probeStreamUrl(const QString &url);

    struct Timings {
        int manifestTimeoutMs = 8000;
        int probeTimeoutMs = 3000;
        qint64 cacheLifetimeMs = 15 * 60 * 1000;
        // Monotonic milliseconds; a steady clock unless a test sets one.
        std::function<qint64()> clock;
    };
    static void setTimings(Timings timings);
    static Timings timings();
    // Keeps a result as a finished fetch would (tests).
    static void store(const QString &key, const TrailerCandidates &candidates);
    // Forgets every cached result and fetch in flight (tests).
    static void reset();
};

} // namespace zelvani
