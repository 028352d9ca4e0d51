/*
 * Drives the trailer page: it owns a media engine through its host and a player overlay, asks the
 * resolver for the stream candidates of the trailer key (cache first) and opens them one by one
 * until one starts. Each change of the page's own fields goes through changed(), then the
 * overlay's refresh, then redraw(), which emits uiChanged. Each load raises m_loadGeneration and
 * each candidate raises m_attempt. Callbacks and the two timers carry the pair they were made for,
 * and isCurrent() drops any whose pair is stale or that arrive after dispose(). initialise() runs
 * once, from componentComplete, before the first load.
 */
#include "trailerplayerpagestate.h"

#include "apperror.h"
#include "engineoptions.h"
#include "futureutil.h"
#include "httpclient.h"
#include "mpvengine.h"
#include "playbacklog.h"
#include "playerkeys.h"
#include "playerstreams.h"
#include "trailerextractor.h"
#include "trailerresolver.h"

#include <QDesktopServices>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zelvani {

namespace {

// Shown by enterErrorState once the last candidate has failed. A resolver failure shows its own
// message instead.
const QString allFailedText = QStringLiteral("Could not play trailer in-app. You can retry or open it on YouTube.");

// The shared player overlay tuned for the trailer page. The OSD delay matches the default osdMs in
// Timings.
PlayerOverlayState::Config overlayConfig()
{
    PlayerOverlayState::Config config;
    config.osdDelayMs = 1100;
    // Two modes, named alone in the message; seeks land on whole milliseconds.
    config.aspectLabels = {QStringLiteral("Fit"), QStringLiteral("Fill")};
    config.aspectMessagePrefix = QString();
    config.seekUnitsPerSecond = 1000;
    config.seekBackIcon = QStringLiteral("replay");
    config.seekForwardIcon = QStringLiteral("forward");
    // The seek slider runs over 0..1 of the duration; the volume slider ends without a message.
    config.seekSliderFraction = true;
    config.volumeSliderMessage = false;
    return config;
}

// A factory set through setEngineFactory replaces the native engine entirely, so its config below
// is not applied to the substitute.
std::shared_ptr<MediaEngine> makeTrailerEngine(const TrailerPlayerPageState::EngineFactory &factory)
{
    if (factory)
        return factory();
    MediaEngineConfig config;
    // A 32 MiB demuxer buffer for the trailer engine.
    config.demuxerBufferBytes = 32 * 1024 * 1024;
    // The end stays open, so Replay is a seek and a play.
    config.keepOpen = true;
    return std::make_shared<MpvEngine>(config);
}

} // namespace

// Shared by every instance and read only when an instance first makes its engine, so a factory has
// to be set before that happens.
TrailerPlayerPageState::EngineFactory TrailerPlayerPageState::s_engineFactory;

TrailerPlayerPageState::TrailerPlayerPageState(QObject *parent)
    : QObject(parent), m_host([] { return makeTrailerEngine(s_engineFactory); }), m_overlay(overlayConfig())
{
    m_overlay.setEngine([this] { return m_host.engine(); });
    // Auto-hide is allowed only while a stream plays normally. When paused, finished, failing or
    // loading, the controls stay up.
    m_overlay.setHideAllowed([this] { return m_playing && !m_completed && m_errorText.isEmpty() && !m_loading; });
    connect(&m_overlay, &PlayerOverlayState::changed, this, &TrailerPlayerPageState::redraw);
    m_errorTimer.setSingleShot(true);
    m_watchdogTimer.setSingleShot(true);
    // Applies the default Timings, so the timers have intervals even if tests never call
    // setTimings.
    setTimings({});
    // The watchdog ends a candidate that stays silent (no position, no duration) for watchdogMs
    // after its open was requested.
    connect(&m_watchdogTimer, &QTimer::timeout, this, [this] {
        if (isCurrent(m_watchdogGeneration, m_watchdogAttempt) && stillSilent())
            advanceTrailerCandidate(m_watchdogGeneration, m_watchdogAttempt);
    });
    // The error grace gives a candidate that reported an error errorGraceMs to recover. It moves
    // on only if the candidate still has not started or played.
    connect(&m_errorTimer, &QTimer::timeout, this, [this] {
        if (isCurrent(m_errorTimerGeneration, m_errorTimerAttempt) && stillSilent() && !m_playing)
            advanceTrailerCandidate(m_errorTimerGeneration, m_errorTimerAttempt);
    });
}

TrailerPlayerPageState::~TrailerPlayerPageState()
{
    dispose();
}

void TrailerPlayerPageState::setEngineFactory(EngineFactory factory)
{
    s_engineFactory = std::move(factory);
}

// New intervals take effect for timers started afterwards; a running timer keeps its current
// interval.
void TrailerPlayerPageState::setTimings(Timings timings)
{
    m_overlay.setDelays(timings.hideMs, timings.osdMs);
    m_errorTimer.setInterval(timings.errorGraceMs);
    m_watchdogTimer.setInterval(timings.watchdogMs);
    m_audioGraceMs = timings.audioGraceMs;
}

void TrailerPlayerPageState::setTrailerKey(const QString &key)
{
    // Setting the same key again is a no-op: no signal fires and nothing reloads.
    if (key == m_trailerKey)
        return;
    m_trailerKey = key;
    Q_EMIT trailerKeyChanged();
}

QString TrailerPlayerPageState::candidateLabel() const
{
    // Guards against an empty list, such as while loading or after a resolver failure, when index
    // 0 is out of range.
    return m_candidateIndex >= 0 && m_candidateIndex < m_candidates.size() ? m_candidates.at(m_candidateIndex).label
                                                                            : QString();
}

void TrailerPlayerPageState::changed()
{
    // Page changes are pushed through the overlay so there is one redraw path: the overlay's
    // changed signal leads to redraw().
    m_overlay.refresh();
}

void TrailerPlayerPageState::redraw()
{
    // Nothing is emitted after dispose, even if the overlay still refreshes.
    if (m_disposed)
        return;
    // Tells the host whether playback is running, which governs the screen saver.
    m_host.setPlaying(m_playing);
    Q_EMIT uiChanged();
}

bool TrailerPlayerPageState::isCurrent(int generation, int attempt) const
{
    // True only for the load and candidate still being tried, and never after dispose.
    return !m_disposed && generation == m_loadGeneration && attempt == m_attempt;
}

bool TrailerPlayerPageState::stillSilent() const
{
    // A candidate counts as silent until it has started or reported a positive duration or
    // position.
    return !m_started && m_overlay.duration() <= 0 && m_overlay.position() <= 0;
}

// ---- lifecycle ------------------------------------------------------------------------------

void TrailerPlayerPageState::componentComplete()
{
    initialise();
}

void TrailerPlayerPageState::initialise()
{
    // A second call, or a call after dispose, does nothing, so componentComplete and an explicit
    // QML call can both happen safely.
    if (m_initialised || m_disposed)
        return;
    m_initialised = true;
    // Options go in before the engine starts; the trailer table is smaller than the channels'.
    applyTrailerEngineOptions(*m_host.engine());
    QString error;
    // A failed start is only logged. Connecting and loading still go ahead, so a broken engine
    // ends up in the candidate error path instead of a blank page.
    if (!m_host.start(QStringLiteral("Playing a trailer"), &error))
        qCWarning(lcPlayback) << "trailer engine did not start:" << error;
    connectEngine();
    loadTrailer();
}

void TrailerPlayerPageState::connectEngine()
{
    MediaEngine *e = m_host.engine();
    // The host keeps these connections so that they can be dropped together with the engine.
    m_host.subscribe({
        connect(e, &MediaEngine::playingChanged, this, &TrailerPlayerPageState::onPlaying),
        connect(e, &MediaEngine::bufferingChanged, this, &TrailerPlayerPageState::onBuffering),
        connect(e, &MediaEngine::completedChanged, this, &TrailerPlayerPageState::onCompleted),
        connect(e, &MediaEngine::volumeChanged, this, &TrailerPlayerPageState::onVolume),
        connect(e, &MediaEngine::positionChanged, this, &TrailerPlayerPageState::onPosition),
        connect(e, &MediaEngine::durationChanged, this, &TrailerPlayerPageState::onDuration),
        connect(e, &MediaEngine::errorOccurred, this, &TrailerPlayerPageState::onError),
    });
}

void TrailerPlayerPageState::dispose()
{
    // Idempotent. Once m_disposed is set, every pending callback and timer check through
    // isCurrent() is ignored.
    if (m_disposed)
        return;
    m_disposed = true;
    m_overlay.stop();
    m_errorTimer.stop();
    m_watchdogTimer.stop();
    m_host.release();
}

// ---- engine reports -------------------------------------------------------------------------

void TrailerPlayerPageState::onPlaying(bool playing)
{
    // Playing proves the candidate works, so both failure timers stop and any error or finished
    // state is cleared.
    if (playing) {
        m_errorTimer.stop();
        m_watchdogTimer.stop();
        m_completed = false;
        m_errorText.clear();
    }
    m_playing = playing;
    changed();
    if (playing) {
        scheduleTrailerHide();
    } else {
        m_overlay.cancelHide();
        showTrailerControls();
    }
}

void TrailerPlayerPageState::onBuffering(bool buffering)
{
    m_buffering = buffering;
    changed();
}

void TrailerPlayerPageState::onCompleted(bool completed)
{
    // Only the transition to finished matters; leaving that state is handled by onPlaying.
    if (!completed)
        return;
    m_overlay.cancelHide();
    m_completed = true;
    // The controls come up without an OSD message, offering Replay.
    m_overlay.setShownQuietly(true);
    changed();
}

void TrailerPlayerPageState::onVolume(double volume)
{
    m_overlay.engineVolume(volume);
}

void TrailerPlayerPageState::markStarted()
{
    m_errorTimer.stop();
    m_watchdogTimer.stop();
    // Only the first start, or a start after an error, emits a change; later position reports only
    // stop the timers.
    if (!m_started || !m_errorText.isEmpty()) {
        m_started = true;
        m_errorText.clear();
        changed();
    }
}

void TrailerPlayerPageState::onPosition(double position)
{
    m_overlay.enginePosition(position, true);
    // Position 0 is reported before a stream plays, so only a positive position counts as a start.
    if (position > 0)
        markStarted();
}

void TrailerPlayerPageState::onDuration(double duration)
{
    m_overlay.setDuration(duration);
    // A zero or negative duration only updates the overlay and does not count as a start.
    if (duration <= 0)
        return;
    // The track list of the new stream comes in a report of its own, sometimes well after the
    // duration: only a stream still without sound after the grace gets the audio as a track.
    QTimer::singleShot(m_audioGraceMs, this, [this, attempt = m_attempt] {
        if (!m_disposed && attempt == m_attempt)
            attachSeparateAudio();
    });
    markStarted();
}

void TrailerPlayerPageState::onError(const QString &text)
{
    // Empty or whitespace-only error texts are not treated as failures.
    if (!text.trimmed().isEmpty())
        handleTrailerError();
}

// ---- loading and candidates -----------------------------------------------------------------

void TrailerPlayerPageState::loadTrailer(bool forceRefresh)
{
    if (m_disposed)
        return;
    // The new generation makes every answer and timer of an earlier load stale, including a
    // resolve still running.
    const int generation = ++m_loadGeneration;
    m_overlay.resetForOpen();

    // Shared by both paths: the cached one starts playing at once, and the resolved one shows the
    // spinner first.
    const auto reset = [this] {
        m_errorText.clear();
        m_completed = false;
        m_started = false;
        m_candidateIndex = 0;
        m_overlay.setShownQuietly(true);
    };
    if (!forceRefresh) {
        const std::optional<TrailerCandidates> cached = TrailerResolver::cachedTrailerStreams(m_trailerKey);
        // An empty cached list is treated as a miss and goes to the resolver.
        if (cached && !cached->isEmpty()) {
            reset();
            m_candidates = *cached;
            m_loading = false;
            changed();
            playTrailerCandidate(0, generation);
            return;
        }
    }
    reset();
    m_loading = true;
    m_candidates.clear();
    changed();

    // QPointer guards the callbacks if the page object is deleted before the resolve answers.
    QPointer<TrailerPlayerPageState> self(this);
    whenDone(
        TrailerResolver::resolveTrailerStreams(m_trailerKey, forceRefresh), this,
        [self, generation](const TrailerCandidates &candidates) {
            // Answers from a deleted or disposed page, or from an older load, are dropped.
            if (!self || self->m_disposed || generation != self->m_loadGeneration)
                return;
            self->m_candidates = candidates;
            self->m_candidateIndex = 0;
            self->m_loading = false;
            self->changed();
            // If the resolver returns an empty list, index 0 is out of range and
            // playTrailerCandidate shows the error card.
            self->playTrailerCandidate(0, generation);
        },
        [self, generation](std::exception_ptr error) {
            if (!self || self->m_disposed || generation != self->m_loadGeneration)
                return;
            self->m_loading = false;
            // The resolver's failure (for example a missing key or no stream) becomes the error
            // card text instead of allFailedText; no further candidate is tried.
            self->m_errorText = userMessage(QStringLiteral("Exception: ") + errorMessage(error));
            self->changed();
        });
}

void TrailerPlayerPageState::playTrailerCandidate(int index, int generation)
{
    if (m_disposed || generation != m_loadGeneration)
        return;
    m_errorTimer.stop();
    m_watchdogTimer.stop();
    // Out of range means none are left, for example index 0 of an empty list, so the page shows
    // the error card.
    if (index < 0 || index >= m_candidates.size()) {
        enterErrorState();
        return;
    }
    // Every candidate gets a new attempt number, even a retry of the same index, so its open and
    // timers are told apart from earlier ones.
    const int attempt = ++m_attempt;
    m_candidateIndex = index;
    m_errorText.clear();
    m_buffering = true;
    m_completed = false;
    m_started = false;
    m_audioAttached = false;
    m_overlay.resetForOpen();
    changed();

    const TrailerStreamCandidate candidate = m_candidates.at(index);
    MediaEngine *engine = m_host.engine();
    // The "audio-files" property is only set on the native engine; other engines rely on
    // attachSeparateAudio after the duration arrives.
    if (engine->isNative()) {
        // Clears the audio files of an earlier candidate.
        engine->setProperty(QStringLiteral("audio-files"), QString());
        // Only http(s) audio URLs are handed to the engine.
        if (candidate.hasSeparateAudio() && isHttpUrl(candidate.audioUrl))
            engine->appendAudioFile(candidate.audioUrl);
    }
    // The load or attempt may have moved on while the engine was being set up. Only the current
    // one goes on to open.
    if (!isCurrent(generation, attempt))
        return;
    qCDebug(lcPlayback) << "trying trailer candidate" << index << candidate.label;
    // The open completes only once the stream has loaded: the watchdog runs from the request on.
    m_watchdogGeneration = generation;
    m_watchdogAttempt = attempt;
    m_watchdogTimer.start();
    QPointer<TrailerPlayerPageState> self(this);
    // Success only schedules hiding the controls; the stream counts as started later, through
    // position or duration reports.
    whenDone(
        engine->open(candidate.videoUrl, {}), this,
        [self, generation, attempt] {
            if (self && self->isCurrent(generation, attempt))
                self->scheduleTrailerHide();
        },
        [self, generation, attempt](std::exception_ptr) {
            // A failed open is an engine error of this candidate.
            if (self && self->isCurrent(generation, attempt))
                self->handleTrailerError();
        });
}

void TrailerPlayerPageState::handleTrailerError()
{
    // Errors from a stream that has started or is playing are ignored, as is anything after
    // dispose.
    if (m_disposed || !stillSilent() || m_playing)
        return;
    // Repeated errors within the grace do not restart the timer, so the grace runs from the first
    // error.
    if (m_errorTimer.isActive())
        return;
    // The timer records the pair it belongs to; if a newer load or candidate begins before it
    // fires, the firing does nothing.
    m_errorTimerGeneration = m_loadGeneration;
    m_errorTimerAttempt = m_attempt;
    m_errorTimer.start();
}

void TrailerPlayerPageState::advanceTrailerCandidate(int generation, int attempt)
{
    if (!isCurrent(generation, attempt))
        return;
    // For example, with three candidates a failure at index 1 opens index 2, and a failure at
    // index 2 shows the error card.
    if (m_candidateIndex + 1 < m_candidates.size())
        playTrailerCandidate(m_candidateIndex + 1, generation);
    else
        enterErrorState();
}

void TrailerPlayerPageState::enterErrorState()
{
    m_errorText = allFailedText;
    // The spinner is cleared and the controls are shown without a message, so the retry and
    // open-on-site choices are reachable.
    m_buffering = false;
    m_overlay.setShownQuietly(true);
    changed();
}

void TrailerPlayerPageState::attachSeparateAudio()
{
    // Runs at most once per candidate (m_audioAttached is reset for each new one). A stale index
    // is ignored.
    if (m_disposed || m_audioAttached || m_candidateIndex < 0 || m_candidateIndex >= m_candidates.size())
        return;
    const TrailerStreamCandidate &candidate = m_candidates.at(m_candidateIndex);
    if (!candidate.hasSeparateAudio())
        return;
    MediaEngine *engine = m_host.engine();
    qsizetype realTracks = 0;
    // The "auto" and "no" entries are selection choices, not real tracks, so they are not counted.
    for (const MediaTrack &track : engine->audioTracks()) {
        if (track.id != QLatin1String("auto") && track.id != QLatin1String("no"))
            ++realTracks;
    }
    if (realTracks > 0)
        return; // the "audio-files" list worked, or the stream carries sound
    // Set before the URL check, so a non-http audio URL is not tried again for this candidate.
    m_audioAttached = true;
    if (isHttpUrl(candidate.audioUrl))
        engine->addAudioTrack(candidate.audioUrl);
}

void TrailerPlayerPageState::openTrailerOnSite()
{
    const QUrl url = trailerWatchUrl(m_trailerKey);
    // Failure is only logged; the page state does not change.
    if (!QDesktopServices::openUrl(url))
        qCInfo(lcPlayback) << "no browser opened the trailer's watch page";
}

// ---- controls beyond the overlay's ------------------------------------------------------

QString formatTrailerTime(double seconds)
{
    // Non-finite input shows 0:00. Negative values clamp to 0 and large ones to 359999 s. For
    // example, 545.7 floors to 545, giving "9:05"; the top of the range gives "5999:59".
    const qint64 s = std::clamp<qint64>(std::isfinite(seconds) ? qint64(std::floor(seconds)) : 0, 0, 359999);
    return QString::number(s / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

void TrailerPlayerPageState::toggleTrailerPlayback()
{
    if (m_disposed)
        return;
    // A finished trailer stays open at its end, so play/pause replays it from 0 instead of
    // toggling.
    if (m_completed) {
        engine()->seek(0);
        engine()->play();
        showTrailerOsd(QStringLiteral("Replaying"), QStringLiteral("replay"));
        return;
    }
    m_overlay.togglePlayPause();
}

// ---- keys and gestures ----------------------------------------------------------------------

bool TrailerPlayerPageState::handleTrailerKey(int key, int modifiers, bool autoRepeat)
{
    // Repeated keys go unhandled (false), so they reach other handlers.
    Q_UNUSED(modifiers)
    if (autoRepeat || m_disposed)
        return false;
    // Back keys work in every state, including during loading and on the error card.
    if (key == Qt::Key_Escape || key == Qt::Key_Hangup || key == Qt::Key_Back) {
        Q_EMIT backRequested();
        return true;
    }
    // The spinner or the error card: the focused button gets the keys.
    if (m_loading || !m_errorText.isEmpty())
        return false;
    const bool hidden = !m_overlay.controlsShown();
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
        toggleTrailerPlayback();
        return true;
    case Qt::Key_AudioRewind:
        seekTrailerBy(-10);
        return true;
    case Qt::Key_AudioForward:
        seekTrailerBy(10);
        return true;
    case Qt::Key_M:
    case Qt::Key_VolumeMute:
        toggleTrailerMute();
        return true;
    // "+" and "-" with or without the keypad modifier: the numpad keys count too.
    case Qt::Key_VolumeUp:
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        stepTrailerVolume(10);
        return true;
    case Qt::Key_VolumeDown:
    case Qt::Key_Minus:
        stepTrailerVolume(-10);
        return true;
    // With the controls hidden, Enter toggles playback; when they are shown, the focused control
    // handles it.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        if (!hidden)
            return false; // the focused control acts on it
        toggleTrailerPlayback();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // With the controls shown, arrows only keep them up and leave focus movement to QML. With
        // them hidden, left/right seek by 10 s and up/down change the volume by 10.
        if (!hidden) {
            showTrailerControls();
            return false; // focus moves between the controls
        }
        if (key == Qt::Key_Left || key == Qt::Key_Right)
            seekTrailerBy(key == Qt::Key_Left ? -10 : 10);
        else
            stepTrailerVolume(key == Qt::Key_Up ? 10 : -10);
        return true;
    default:
        return false;
    }
}

void TrailerPlayerPageState::handleTrailerTap()
{
    // A tap shows the controls when they are hidden, paused or the trailer has finished. Otherwise
    // it hides them at once.
    if (!m_overlay.controlsShown() || !m_playing || m_completed)
        showTrailerControls();
    else
        m_overlay.hideNow();
}

void TrailerPlayerPageState::handleTrailerDoubleTap(double x, double width)
{
    if (m_loading || !m_errorText.isEmpty())
        return;
    // With a known width and duration, a double tap in the outer thirds seeks. For width 1000, x =
    // 200 seeks back 10 s, x = 800 forward, and x = 500 toggles playback.
    if (width > 0 && m_overlay.duration() > 0) {
        if (x < 0.34 * width) {
            seekTrailerBy(-10);
            return;
        }
        if (x > 0.66 * width) {
            seekTrailerBy(10);
            return;
        }
    }
    toggleTrailerPlayback();
}

void TrailerPlayerPageState::volumeDragStart(double x, double y, double width)
{
    // volumeDragStartsAt decides from x and width whether the drag controls volume. Otherwise the
    // gesture is left alone.
    if (!volumeDragStartsAt(x, width))
        return;
    m_overlay.volumeDragStart(y);
    // The controls are not hidden while a volume drag is in progress.
    m_overlay.cancelHide();
}

void TrailerPlayerPageState::volumeDragUpdate(double y, double height)
{
    // Up by 65 % of the page raises the volume by 100 (no bounds on that span, unlike the player).
    if (height > 0)
        m_overlay.volumeDragUpdate(y, 0.65 * height);
}

void TrailerPlayerPageState::volumeDragEnd()
{
    // Ends only a drag that the overlay actually started, so an ignored start does not end a drag.
    if (m_overlay.volumeDragging())
        m_overlay.volumeDragEnd();
}

} // namespace zelvani
