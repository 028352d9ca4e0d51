/*
 * Turns a trailer key into a list of playable stream candidates and keeps that list per key, with
 * an expiry. Callers get either a cached list, a share of a fetch already running for the key, or
 * a new fetch. A fetch asks each yt-dlp client profile in turn and probes every candidate over
 * HTTP, stopping after the first profile that yields a reachable stream. All state lives in one
 * process-wide ResolverState, with an epoch so that reset() cuts off older fetches. Continuations
 * run on one context object in the UI thread.
 */
#include "trailerresolver.h"

#include "futureutil.h"
#include "httpclient.h"
#include "playbacklog.h"
#include "trailerextractor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>

namespace zelvani {

namespace {

const QString missingKeyText = QStringLiteral("Missing trailer key.");
const QString noStreamText = QStringLiteral("No playable trailer stream was found for this title.");
const QString loadFailedPrefix = QStringLiteral("Could not load trailer stream: ");

// expiresAtMs is measured on nowMs()'s clock; the entry is valid while now is below it.
struct CacheEntry {
    qint64 expiresAtMs = 0;
    TrailerCandidates candidates;
};

// One fetch and every caller waiting for it; each caller has a promise of its own.
struct InFlight {
    QList<SharedPromise<TrailerCandidates>> waiters;
};

struct ResolverState {
    TrailerResolver::Timings timings;
    QHash<QString, CacheEntry> trailerStreamCache;
    QHash<QString, std::shared_ptr<InFlight>> trailerFetchesInFlight;
    QPointer<QObject> context;
    // Raised by reset(): fetches of an earlier epoch leave nothing behind.
    int epoch = 0;
};

ResolverState &state()
{
    static ResolverState s;
    return s;
}

// Continuations run on the thread of this object: the UI thread, where the resolver is used.
QObject *context()
{
    ResolverState &s = state();
    // The QPointer becomes null if the object is destroyed, so a new one is made on the next use.
    if (!s.context)
        s.context = new QObject(QCoreApplication::instance());
    return s.context;
}

qint64 nowMs()
{
    const ResolverState &s = state();
    // A test clock from Timings overrides the steady timer.
    if (s.timings.clock)
        return s.timings.clock();
    // The monotonic timer starts at first use, so times are only compared with each other.
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return steady.elapsed();
}

// One run of fetchTrailerStreams: the profiles in order with one extractor instance, closed at
// the end in every case.
class TrailerFetch : public QObject
{
public:
    // A child of the resolver's context: a fetch still running when the program ends takes its
    // yt-dlp process with it.
    explicit TrailerFetch(QString key) : QObject(context()), m_key(std::move(key)) { m_extractor = new TrailerExtractor(this); }

    QFuture<TrailerCandidates> start()
    {
        QFuture<TrailerCandidates> future = m_promise.future();
        askProfile(0);
        return future;
    }

private:
    void askProfile(int index)
    {
        const QList<TrailerClientProfile> &profiles = trailerClientProfiles();
        // Profiles stop once any earlier profile has produced a reachable candidate. Otherwise
        // every profile is asked.
        if (index >= profiles.size() || !m_reachable.isEmpty()) {
            finish();
            return;
        }
        const int timeout = state().timings.manifestTimeoutMs;
        whenDone(
            m_extractor->fetchManifest(m_key, profiles.at(index), timeout), this,
            [this, index](const TrailerManifest &manifest) {
                const TrailerCandidates candidates = buildTrailerCandidates(manifest);
                // A profile with no candidates is skipped like a failed one, except that it does
                // not replace m_lastError.
                if (candidates.isEmpty())
                    askProfile(index + 1);
                else
                    probe(index, candidates);
            },
            [this, index](std::exception_ptr error) {
                m_lastError = errorMessage(error);
                askProfile(index + 1);
            });
    }

    // Every candidate of a profile at the same time; then in order, each video URL once.
    void probe(int index, const TrailerCandidates &candidates)
    {
        // Candidates that fail to probe keep false, and the last answer to arrive, whichever it
        // is, triggers the sort. candidates is never empty here, so pending reaches 0.
        auto answers = std::make_shared<QList<bool>>(candidates.size(), false);
        auto pending = std::make_shared<qsizetype>(candidates.size());
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            whenDone(
                TrailerResolver::probeTrailerCandidate(candidates.at(i)), this,
                [=, this](bool reachable) {
                    (*answers)[i] = reachable;
                    if (--*pending == 0)
                        sortProbed(index, candidates, *answers);
                },
                [=, this](std::exception_ptr) {
                    if (--*pending == 0)
                        sortProbed(index, candidates, *answers);
                });
        }
    }

    void sortProbed(int index, const TrailerCandidates &candidates, const QList<bool> &answers)
    {
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const TrailerStreamCandidate &candidate = candidates.at(i);
            // A video URL already seen in an earlier profile is skipped, so each URL appears once
            // in the result, in profile order.
            if (m_seen.contains(candidate.videoUrl))
                continue;
            m_seen.insert(candidate.videoUrl);
            (answers.at(i) ? m_reachable : m_unchecked).append(candidate);
        }
        askProfile(index + 1);
    }

    void finish()
    {
        m_extractor->close();
        // Reachable candidates win; only when none probed reachable are the unverified ones
        // returned. Failure messages are used only when both lists are empty.
        const TrailerCandidates result = !m_reachable.isEmpty() ? m_reachable : m_unchecked;
        if (!result.isEmpty())
            m_promise.resolve(result);
        else if (m_lastError.isEmpty())
            m_promise.reject(noStreamText);
        else
            m_promise.reject(loadFailedPrefix + m_lastError);
        // The instance deletes itself after settling, whether it resolved or rejected.
        deleteLater();
    }

    QString m_key;
    TrailerExtractor *m_extractor;
    SharedPromise<TrailerCandidates> m_promise;
    TrailerCandidates m_reachable;
    TrailerCandidates m_unchecked;
    QSet<QString> m_seen;
    QString m_lastError;
};

} // namespace

void TrailerResolver::prefetchTrailer(const QString &key)
{
    const QString k = key.trimmed();
    // Skipped for an empty key, a cached key or a key already being fetched.
    if (k.isEmpty() || cachedTrailerStreams(k) || state().trailerFetchesInFlight.contains(k))
        return;
    // Nothing waits for it; a failure is dropped and nothing is cached for it.
    whenDone(resolveTrailerStreams(k), context(), [](const TrailerCandidates &) {}, [](std::exception_ptr) {});
}

std::optional<TrailerCandidates> TrailerResolver::cachedTrailerStreams(const QString &key)
{
    const QString k = key.trimmed();
    if (k.isEmpty())
        return std::nullopt;
    ResolverState &s = state();
    const auto it = s.trailerStreamCache.find(k);
    if (it == s.trailerStreamCache.end())
        return std::nullopt;
    // An expired entry is erased on lookup, so the next call fetches again.
    if (nowMs() < it->expiresAtMs)
        return it->candidates;
    s.trailerStreamCache.erase(it);
    return std::nullopt;
}

QFuture<TrailerCandidates> TrailerResolver::resolveTrailerStreams(const QString &key, bool forceRefresh)
{
    const QString k = key.trimmed();
    if (k.isEmpty())
        return failedFuture<TrailerCandidates>(missingKeyText);
    // The key goes into a command line: anything but a well-formed key stops here.
    if (!isValidTrailerKey(k))
        return failedFuture<TrailerCandidates>(loadFailedPrefix + QStringLiteral("Invalid trailer key."));

    ResolverState &s = state();
    // A forced refresh drops the cached entry and starts a new fetch even if one is running. The
    // new fetch replaces the in-flight entry for the key.
    if (forceRefresh) {
        s.trailerStreamCache.remove(k);
    } else {
        if (const auto cached = cachedTrailerStreams(k))
            return readyFuture(*cached);
        // Later callers join the running fetch with their own promise and receive the same result
        // or error.
        if (const auto running = s.trailerFetchesInFlight.value(k)) {
            SharedPromise<TrailerCandidates> waiter;
            running->waiters.append(waiter);
            return waiter.future();
        }
    }

    auto fetch = std::make_shared<InFlight>();
    SharedPromise<TrailerCandidates> first;
    fetch->waiters.append(first);
    s.trailerFetchesInFlight.insert(k, fetch);
    const int epoch = s.epoch;
    whenDone(
        fetchTrailerStreams(k), context(),
        [k, fetch, epoch](const TrailerCandidates &candidates) {
            ResolverState &s = state();
            // After a reset, the result is not cached and the map is left untouched, but the
            // waiters still get it.
            if (epoch == s.epoch) {
                // Kept even when no caller waits any more (the page was left meanwhile).
                s.trailerStreamCache.insert(k, CacheEntry{nowMs() + s.timings.cacheLifetimeMs, candidates});
                // The map entry is removed only if it still belongs to this fetch; a forced
                // refresh may have replaced it.
                if (s.trailerFetchesInFlight.value(k) == fetch)
                    s.trailerFetchesInFlight.remove(k);
            }
            for (const auto &waiter : std::as_const(fetch->waiters))
                waiter.resolve(candidates);
        },
        [k, fetch, epoch](std::exception_ptr error) {
            ResolverState &s = state();
            // Failures are not cached, so the next call fetches again.
            if (epoch == s.epoch && s.trailerFetchesInFlight.value(k) == fetch)
                s.trailerFetchesInFlight.remove(k);
            for (const auto &waiter : std::as_const(fetch->waiters))
                waiter.reject(error);
        });
    return first.future();
}

QFuture<TrailerCandidates> TrailerResolver::fetchTrailerStreams(const QString &key)
{
    // The fetch owns itself from here and is deleted after finish().
    auto *fetch = new TrailerFetch(key.trimmed());
    return fetch->start();
}

QFuture<bool> TrailerResolver::probeTrailerCandidate(const TrailerStreamCandidate &candidate)
{
    SharedPromise<bool> promise;
    const QString audioUrl = candidate.audioUrl;
    whenDone(
        probeStreamUrl(candidate.videoUrl), context(),
        [promise, audioUrl](bool videoReachable) {
            // Without separate audio, or with the video unreachable, the video's answer is the
            // result. Otherwise the audio's answer decides. Errors count as false, so the future
            // never fails.
            if (!videoReachable || audioUrl.isEmpty()) {
                promise.resolve(videoReachable);
                return;
            }
            whenDone(
                probeStreamUrl(audioUrl), context(), [promise](bool audioReachable) { promise.resolve(audioReachable); },
                [promise](std::exception_ptr) { promise.resolve(false); });
        },
        [promise](std::exception_ptr) { promise.resolve(false); });
    return promise.future();
}

QFuture<bool> TrailerResolver::probeStreamUrl(const QString &url)
{
    // A fresh client per probe, closed afterwards; only the status is waited for.
    auto *client = new HttpClient(context());
    HttpRequest request(url);
    // Both deadlines use the probe timeout. The head handler returning false means only the
    // response status is used.
    request.headDeadlineMs = state().timings.probeTimeoutMs;
    request.deadlineMs = state().timings.probeTimeoutMs;
    request.onHead = [](const HttpResponse &) { return false; };
    SharedPromise<bool> promise;
    whenDone(
        client->get(request), client,
        [promise, client](const HttpResponse &response) {
            promise.resolve(response.isSuccess());
            // Both paths delete the client later after settling the promise.
            client->deleteLater();
        },
        [promise, client](std::exception_ptr) {
            promise.resolve(false);
            client->deleteLater();
        });
    return promise.future();
}

void TrailerResolver::setTimings(Timings timings)
{
    state().timings = std::move(timings);
}

TrailerResolver::Timings TrailerResolver::timings()
{
    return state().timings;
}

void TrailerResolver::store(const QString &key, const TrailerCandidates &candidates)
{
    ResolverState &s = state();
    // Writes straight into the cache with a fresh expiry, replacing any entry for the trimmed key.
    s.trailerStreamCache.insert(key.trimmed(), CacheEntry{nowMs() + s.timings.cacheLifetimeMs, candidates});
}

void TrailerResolver::reset()
{
    ResolverState &s = state();
    s.trailerStreamCache.clear();
    s.trailerFetchesInFlight.clear();
    // Fetches still running resolve their waiters, but the epoch check keeps them from writing
    // back into the cleared state.
    ++s.epoch;
}

} // namespace zelvani
