/*
 * Drives one player from its QML inputs. The setters collect the inputs, and applyInputs() applies
 * them once per event-loop turn, comparing them with the last applied snapshot to decide whether
 * to play, reopen or stop. Each open takes a new generation number, and every deferred result,
 * reconnect or timer checks that number so work for an older open is dropped. Engine reports
 * update the playing and buffering state and send failures through handlePlaybackFailure() to the
 * failover's next step. Keys and gestures become overlay operations, and every overlay change ends
 * in redraw(). initialise() must run before inputs take effect, and dispose() ends everything.
 */
#include "playerviewstate.h"

#include "engineoptions.h"
#include "futureutil.h"
#include "httpclient.h"
#include "mpvengine.h"
#include "playbacklog.h"

namespace zelvani {

namespace {

std::shared_ptr<MediaEngine> makePlayerEngine(const PlayerViewState::EngineFactory &factory)
{
    // A factory set with setEngineFactory() replaces the default engine.
    if (factory)
        return factory();
    auto engine = std::make_shared<MpvEngine>();
    applyPlayerEngineOptions(*engine);
    return engine;
}

} // namespace

// Shared by every view and read each time the host's creation function runs.
PlayerViewState::EngineFactory PlayerViewState::s_engineFactory;

PlayerViewState::PlayerViewState(QObject *parent)
    : QObject(parent), m_host([] { return makePlayerEngine(s_engineFactory); })
{
    // A function rather than a pointer, so the overlay reaches whatever engine the host holds at
    // the moment of each call.
    m_overlay.setEngine([this] { return m_host.current(); });
    // The controls auto-hide only while playing with no error panel.
    m_overlay.setHideAllowed([this] { return m_playing && m_errorText.isEmpty(); });
    connect(&m_overlay, &PlayerOverlayState::changed, this, &PlayerViewState::redraw);
    connect(&m_overlay, &PlayerOverlayState::playPauseFocusRequested, this, [this] {
        // No focus move while the error panel is shown.
        if (m_errorText.isEmpty())
            Q_EMIT focusPlayPauseRequested();
    });

    m_reconnectTimer.setSingleShot(true);
    m_reconnectTimer.setInterval(reconnectDelayMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        // A newer open, such as one for another entry, makes this reconnect stale.
        if (m_disposed || m_reconnectGeneration != m_generation || !m_entry)
            return;
        // The same kind of URL again.
        openStream(m_failover.current(*m_entry).url, m_isHls);
    });
}

PlayerViewState::~PlayerViewState()
{
    dispose();
}

void PlayerViewState::setEngineFactory(EngineFactory factory)
{
    s_engineFactory = std::move(factory);
}

void PlayerViewState::setEngine(std::shared_ptr<MediaEngine> engine)
{
    // Ignored after initialise(), which has already connected to the engine the host started.
    if (!m_initialised)
        m_host.adopt(std::move(engine));
}

// ---- inputs ---------------------------------------------------------------------------------

void PlayerViewState::setEntry(const QVariant &entry)
{
    m_entryVariant = entry;
    // No equality check here: applyInputs() decides by id and URL whether the entry really
    // changed.
    m_entry = entryFromVariant(entry);
    Q_EMIT inputsChanged();
    scheduleApplyInputs();
}

void PlayerViewState::setProgramme(const QVariant &programme)
{
    m_programme = programme;
    Q_EMIT inputsChanged();
    scheduleApplyInputs();
}

// Equal values are dropped so they schedule no apply.
#define ZELVANI_INPUT_SETTER(setter, member)                                                                 \
    void PlayerViewState::setter(bool value)                                                                 \
    {                                                                                                        \
        if (member == value)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        Q_EMIT inputsChanged();                                                                              \
        scheduleApplyInputs();                                                                               \
    }
ZELVANI_INPUT_SETTER(setIsFavourite, m_isFavourite)
ZELVANI_INPUT_SETTER(setPreferHls, m_preferHls)
ZELVANI_INPUT_SETTER(setAutoPlay, m_autoPlay)
ZELVANI_INPUT_SETTER(setStandalone, m_standalone)
ZELVANI_INPUT_SETTER(setHasPrevious, m_hasPrevious)
ZELVANI_INPUT_SETTER(setHasNext, m_hasNext)
#undef ZELVANI_INPUT_SETTER

QString PlayerViewState::entryTitle() const
{
    if (!m_entry)
        return {};
    // The title, falling back to the name.
    return m_entry->title.isEmpty() ? m_entry->name : m_entry->title;
}

QString PlayerViewState::programmeLine() const
{
    return programmeLineOf(m_programme);
}

void PlayerViewState::scheduleApplyInputs()
{
    // Before initialise() nothing is queued, since initialise() reads the inputs itself; several
    // setters in one turn queue a single apply.
    if (!m_initialised || m_applyScheduled || m_disposed)
        return;
    m_applyScheduled = true;
    QMetaObject::invokeMethod(this, &PlayerViewState::applyInputs, Qt::QueuedConnection);
}

// ---- lifecycle ------------------------------------------------------------------------------

void PlayerViewState::componentComplete()
{
    initialise();
}

void PlayerViewState::initialise()
{
    if (m_initialised || m_disposed)
        return;
    m_initialised = true;
    QString error;
    // A failed start is only logged, and setup continues.
    if (!m_host.start(QStringLiteral("Playing a stream"), &error))
        qCWarning(lcPlayback) << "media engine did not start:" << error;
    connectEngine();
    // A snapshot of what was in effect, so the first applyInputs() compares with the starting
    // state rather than with defaults.
    m_applied = {m_entry, m_autoPlay, m_isFavourite, programmeTitleOf(m_programme)};
    if (m_autoPlay && m_entry)
        playItem();
}

void PlayerViewState::connectEngine()
{
    MediaEngine *e = m_host.current();
    PlayerOverlayState *overlay = &m_overlay;
    // The position reaches the seek row only for non-live streams with a known duration.
    m_host.subscribe({
        connect(e, &MediaEngine::playingChanged, this, &PlayerViewState::onPlaying),
        connect(e, &MediaEngine::bufferingChanged, this, &PlayerViewState::onBuffering),
        connect(e, &MediaEngine::volumeChanged, this, [overlay](double v) { overlay->engineVolume(v); }),
        connect(e, &MediaEngine::positionChanged, this,
                [this](double p) { m_overlay.enginePosition(p, !isLive() && hasDuration()); }),
        connect(e, &MediaEngine::durationChanged, this, &PlayerViewState::onDuration),
        connect(e, &MediaEngine::errorOccurred, this, &PlayerViewState::onError),
        connect(e, &MediaEngine::endOfFile, this, &PlayerViewState::onEndOfFile),
    });
}

void PlayerViewState::applyInputs()
{
    m_applyScheduled = false;
    if (!m_initialised || m_disposed)
        return;
    const AppliedInputs old = m_applied;
    m_applied = {m_entry, m_autoPlay, m_isFavourite, programmeTitleOf(m_programme)};

    // Turning autoplay off bumps the generation so a pending open result or reconnect is dropped,
    // then stops the engine.
    if (!m_autoPlay) {
        if (old.autoPlay) {
            ++m_generation;
            m_reconnectTimer.stop();
            m_overlay.cancelHide();
            m_host.current()->stop();
            refreshPlayerUi([this] {
                m_playing = false;
                m_buffering = false;
            });
        }
    } else {
        // The same entry means the same id and the same URL, so a kept id with a new URL reaches
        // playItem().
        const bool sameEntry = (!old.entry && !m_entry)
            || (old.entry && m_entry && old.entry->id == m_entry->id && old.entry->url == m_entry->url);
        // Reopens unless autoplay was already on with the same entry; a cleared entry stops
        // playback.
        if (!(old.autoPlay && sameEntry)) {
            if (!m_entry) {
                ++m_generation;
                m_reconnectTimer.stop();
                m_host.current()->stop();
                refreshPlayerUi([] {});
            } else {
                playItem();
            }
        }
    }

    // The full-window route is told one turn later when the id, the favourite flag or the
    // programme title changed; a URL change alone does not count.
    if (m_fullscreenUp) {
        const bool unchanged = ((!old.entry && !m_entry) || (old.entry && m_entry && old.entry->id == m_entry->id))
            && old.isFavourite == m_isFavourite && old.programmeTitle == m_applied.programmeTitle;
        if (!unchanged) {
            QTimer::singleShot(0, this, [this] {
                if (m_fullscreenUp)
                    tickChangeCounter();
            });
        }
    }
}

void PlayerViewState::dispose()
{
    // Runs once, whether called by the owner or by the destructor.
    if (m_disposed)
        return;
    m_disposed = true;
    m_overlay.stop();
    m_reconnectTimer.stop();
    m_host.release();
}

void PlayerViewState::refreshPlayerUi(const std::function<void()> &change)
{
    if (!m_disposed)
        m_overlay.refresh(change);
}

void PlayerViewState::redraw()
{
    if (m_disposed)
        return;
    // The host learns the playing state on each redraw.
    m_host.setPlaying(m_playing);
    Q_EMIT uiChanged();
    // The full-window route follows redraws through the change counter.
    if (m_fullscreenUp)
        tickChangeCounter();
}

void PlayerViewState::tickChangeCounter()
{
    ++m_changeCounter;
}

// ---- engine reports -------------------------------------------------------------------------

void PlayerViewState::onPlaying(bool playing)
{
    // Repeated reports are ignored.
    if (playing == m_playing)
        return;
    if (playing) {
        refreshPlayerUi([this] { m_playing = true; });
        // A stream that plays gets both reconnects back for a later drop; the URL switch stays
        // spent.
        m_failover.playbackStarted();
        m_overlay.scheduleControlsHide();
    } else {
        m_overlay.cancelHide();
        refreshPlayerUi([this] {
            m_playing = false;
            // The controls are forced shown in the same refresh, giving a single redraw.
            m_overlay.setShownQuietly(true);
        });
    }
}

void PlayerViewState::onBuffering(bool buffering)
{
    if (buffering != m_buffering)
        refreshPlayerUi([this, buffering] { m_buffering = buffering; });
}

void PlayerViewState::onDuration(double duration)
{
    const bool wasKnown = hasDuration();
    m_overlay.setDuration(duration);
    // The overlay switches between the seek controls and previous/next.
    if (wasKnown != hasDuration())
        refreshPlayerUi([] {});
}

void PlayerViewState::onError(const QString &text)
{
    if (!m_autoPlay || text.trimmed().isEmpty())
        return;
    // While the latest open is in flight its own result reports the failure. The engine also
    // sends the error event of a URL that failed to load right after that open's failure, by
    // when the failover may have started the next open: acting on it then would arm a reconnect
    // of the working URL.
    if (m_openInFlight == m_generation)
        return;
    // An error while playing past position zero is not treated as a failure here.
    if (!m_playing || m_overlay.position() == 0)
        handlePlaybackFailure();
}

void PlayerViewState::onEndOfFile()
{
    // A live stream does not end by itself: its end is a failure and goes to the reconnects.
    if (!isLive() || !m_autoPlay)
        return;
    // Stops playing first so the controls show before the failure is handled.
    if (m_playing)
        onPlaying(false);
    handlePlaybackFailure();
}

// ---- streams --------------------------------------------------------------------------------

void PlayerViewState::playItem()
{
    if (m_disposed || !m_entry)
        return;
    // A pending reconnect belongs to the previous play.
    m_reconnectTimer.stop();
    // start() resets both the URL switch and the reconnects.
    const StreamChoice stream = m_failover.start(*m_entry, m_preferHls);
    openStream(stream.url, stream.isHls);
}

void PlayerViewState::openStream(const QString &url, bool isHls)
{
    MediaEngine *engine = m_host.current();
    if (m_disposed || !engine)
        return;
    // Every open takes a new generation; results of older opens compare unequal and return.
    const int generation = ++m_generation;
    m_overlay.resetForOpen();
    // Error, buffering and speed are reset in one refresh, so there is one redraw.
    refreshPlayerUi([this, isHls] {
        m_errorText.clear();
        m_buffering = true;
        m_isHls = isHls;
        m_overlay.resetSpeedQuietly();
    });
    m_overlay.showControls(false);
    qCDebug(lcPlayback) << "open" << generation << redactUrl(url);

    // Marks this open as in flight so onError() leaves its failure to the result below.
    m_openInFlight = generation;
    whenDone(
        engine->open(url, playerStreamHeaders()), this,
        [this, generation] {
            // Cleared only if no later open has replaced the mark.
            if (m_openInFlight == generation)
                m_openInFlight = -1;
            if (m_disposed || generation != m_generation)
                return;
            // The overlay's volume carries across opens. A speed chosen while the open was in
            // flight is applied too, since the reset above set it to 1.
            m_host.current()->setVolume(m_overlay.volume());
            if (m_overlay.speed() != 1.0)
                m_host.current()->setRate(m_overlay.speed());
        },
        [this, generation](std::exception_ptr) {
            if (m_openInFlight == generation)
                m_openInFlight = -1;
            if (m_disposed || generation != m_generation)
                return;
            handlePlaybackFailure();
        });
}

void PlayerViewState::handlePlaybackFailure()
{
    // Nothing is handled without an entry or with autoplay off.
    if (m_disposed || !m_entry || !m_autoPlay)
        return;
    // One failure of an open is handled once, whether it came as the open's result, as an error
    // event or both.
    if (m_failureHandledGeneration == m_generation)
        return;
    m_failureHandledGeneration = m_generation;

    const StreamFailover::Decision next = m_failover.next(*m_entry);
    switch (next.step) {
    // Opens the other URL at once, under a new generation.
    case StreamFailover::Step::OtherUrl:
        qCInfo(lcPlayback) << "trying the other stream address";
        openStream(next.stream.url, next.stream.isHls);
        return;
    case StreamFailover::Step::Reconnect:
        m_overlay.showOsdMessage(reconnectMessage(next.attempt));
        m_reconnectTimer.stop();
        // Remembered so the timer drops the reconnect if another open starts first.
        m_reconnectGeneration = m_generation;
        m_reconnectTimer.start();
        return;
    case StreamFailover::Step::GiveUp:
        break;
    }
    // Giving up: the error panel shows, buffering ends and the controls stay up.
    m_overlay.cancelHide();
    refreshPlayerUi([this] {
        m_errorText = streamUnavailableText();
        m_buffering = false;
        m_overlay.setShownQuietly(true);
    });
}

// ---- tracks ---------------------------------------------------------------------------------

static QString trackLabel(const MediaTrack &track, const QString &fallback)
{
    QStringList parts;
    if (!track.title.isEmpty())
        parts << track.title;
    if (!track.language.isEmpty())
        parts << track.language.toUpper();
    // Joins the title and the upper-cased language with a middle dot; with neither, the result is
    // the fallback plus the id, e.g. Track 3.
    return parts.isEmpty() ? fallback + track.id : parts.join(QStringLiteral(" · "));
}

QVariantList PlayerViewState::audioTrackChoices() const
{
    QVariantList out;
    const MediaEngine *engine = m_host.current();
    if (!engine)
        return out;
    const QString current = engine->currentAudioTrack();
    for (const MediaTrack &t : engine->audioTracks()) {
        // The no track is left out of the audio choices but offered as Off for subtitles.
        if (t.id == QLatin1String("no"))
            continue;
        out.append(QVariantMap{{QStringLiteral("id"), t.id},
                               {QStringLiteral("label"), trackLabel(t, QStringLiteral("Track "))},
                               {QStringLiteral("selected"), t.id == current}});
    }
    return out;
}

QVariantList PlayerViewState::subtitleTrackChoices() const
{
    QVariantList out;
    const MediaEngine *engine = m_host.current();
    if (!engine)
        return out;
    const QString current = engine->currentSubtitleTrack();
    for (const MediaTrack &t : engine->subtitleTracks()) {
        const QString label = t.id == QLatin1String("no") ? QStringLiteral("Off") : trackLabel(t, QStringLiteral("Sub "));
        out.append(QVariantMap{{QStringLiteral("id"), t.id},
                               {QStringLiteral("label"), label},
                               {QStringLiteral("selected"), t.id == current}});
    }
    return out;
}

void PlayerViewState::selectAudioTrack(const QString &id)
{
    if (MediaEngine *engine = m_host.current())
        engine->selectAudioTrack(id);
}

void PlayerViewState::selectSubtitleTrack(const QString &id)
{
    if (MediaEngine *engine = m_host.current())
        engine->selectSubtitleTrack(id);
}

// ---- keys and gestures ----------------------------------------------------------------------

PlayerKeyContext PlayerViewState::keyContext(bool fullLayout) const
{
    // Gathered fresh for each key, so it reflects the current live state, controls and neighbours.
    return {isLive(), m_overlay.controlsShown(), fullLayout, m_standalone, m_hasNext, m_hasPrevious};
}

bool PlayerViewState::handlePlayerKey(int key, int modifiers, bool autoRepeat, bool fullLayout)
{
    if (m_disposed)
        return false;
    // Whether the event is consumed comes from playerKeyHandled(), separately from the action
    // taken below.
    const PlayerKeyAction action = playerKeyAction(key, modifiers, autoRepeat, keyContext(fullLayout));
    switch (action) {
    case PlayerKeyAction::None:
        break;
    case PlayerKeyAction::ShowControls:
        m_overlay.showControls(false);
        break;
    case PlayerKeyAction::PlayPause:
        m_overlay.togglePlayPause();
        break;
    case PlayerKeyAction::ShowControlsWithFocus:
        m_overlay.showControls(true);
        break;
    case PlayerKeyAction::ToggleMute:
        m_overlay.toggleMute();
        break;
    case PlayerKeyAction::VolumeUp:
        // Volume keys step by 10 and seek keys by 10 s.
        m_overlay.stepVolume(10);
        break;
    case PlayerKeyAction::VolumeDown:
        m_overlay.stepVolume(-10);
        break;
    case PlayerKeyAction::Back:
        backAction(fullLayout);
        break;
    case PlayerKeyAction::Next:
        // The owner changes the entry; the controls show either way.
        Q_EMIT nextRequested();
        m_overlay.showControls();
        break;
    case PlayerKeyAction::Previous:
        Q_EMIT previousRequested();
        m_overlay.showControls();
        break;
    case PlayerKeyAction::SeekBack:
        m_overlay.seekRelative(-10);
        break;
    case PlayerKeyAction::SeekForward:
        m_overlay.seekRelative(10);
        break;
    }
    return playerKeyHandled(action);
}

void PlayerViewState::tap()
{
    // Shows the controls when they are hidden, paused or on error; hides them only while visible,
    // playing and error-free.
    if (!m_overlay.controlsShown() || !m_playing || !m_errorText.isEmpty())
        m_overlay.showControls();
    else
        m_overlay.hideNow();
}

void PlayerViewState::doubleTap(double x, double width, bool fullLayout)
{
    // Live streams cannot seek: a double tap does the back action outside standalone and nothing
    // inside it.
    if (isLive()) {
        if (!m_standalone)
            backAction(fullLayout);
        return;
    }
    switch (doubleTapZone(x, width)) {
    case DoubleTapZone::Back:
        m_overlay.seekRelative(-10);
        break;
    case DoubleTapZone::Forward:
        m_overlay.seekRelative(10);
        break;
    case DoubleTapZone::Centre:
        m_overlay.togglePlayPause();
        break;
    }
}

void PlayerViewState::volumeDragStart(double x, double y, double width)
{
    // Outside the right half the overlay never starts dragging, so the updates that follow are
    // ignored.
    if (volumeDragStartsAt(x, width))
        m_overlay.volumeDragStart(y);
}

void PlayerViewState::volumeDragUpdate(double y, double height)
{
    // volumeDragSpan() turns the view height into the drag span.
    m_overlay.volumeDragUpdate(y, volumeDragSpan(height));
}

void PlayerViewState::volumeDragEnd()
{
    m_overlay.volumeDragEnd();
}

void PlayerViewState::backAction(bool fullLayout)
{
    // Standalone asks its owner to go back, the full layout closes itself, and the pane opens the
    // full window.
    if (m_standalone)
        Q_EMIT backRequested();
    else if (fullLayout)
        Q_EMIT closeFullscreenRequested();
    else
        enterFullscreen();
}

// ---- full-window mode -----------------------------------------------------------------------

void PlayerViewState::enterFullscreen()
{
    // One route at a time, and only for an entry outside standalone.
    if (m_standalone || !m_entry || m_fullscreenUp || m_disposed)
        return;
    // Set and announced first so the pane redraws before the route is requested.
    m_fullscreenUp = true;
    Q_EMIT uiChanged();
    // After this frame the pane no longer holds the video surface.
    QTimer::singleShot(0, this, [this] {
        if (m_fullscreenUp && !m_disposed)
            Q_EMIT fullscreenRouteRequested();
    });
}

void PlayerViewState::fullscreenClosed()
{
    if (!m_fullscreenUp)
        return;
    QTimer::singleShot(0, this, [this] {
        // Cleared one turn later, not at once.
        m_fullscreenUp = false;
        if (!m_disposed)
            Q_EMIT uiChanged();
    });
}

} // namespace zelvani
