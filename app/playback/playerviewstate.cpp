#include "playerviewstate.h"

#include "engineoptions.h"
#include "epgguide.h"
#include "mpvengine.h"
#include "playbacklog.h"
#include "screensaver.h"
#include "httpclient.h"

#include <QJSValue>
#include <QMetaProperty>

#include <cmath>

namespace zelvani {

namespace {

const QString userAgent = QStringLiteral("ZelvaniPlayer/1.2");
const QString unavailableText = QStringLiteral("Stream unavailable right now.");
constexpr int hideDelayMs = 4000;
constexpr int osdDelayMs = 1200;
constexpr int reconnectDelayMs = 1200;
constexpr qint64 positionPublishMs = 250;
constexpr double playbackSpeeds[] = {0.75, 1.0, 1.25, 1.5, 2.0};
const char *const aspectLabels[] = {"Fit", "Fill", "Stretch"};

bool containsHls(const QString &url)
{
    return url.toLower().contains(QLatin1String(".m3u8"));
}

// Runs one release step; a failure is skipped so the next step still runs.
template<typename F>
void guarded(F &&step)
{
    try {
        step();
    } catch (...) {
    }
}

QString variantField(const QVariant &value, const char *name)
{
    if (value.metaType().id() == QMetaType::QVariantMap)
        return value.toMap().value(QString::fromLatin1(name)).toString();
    if (const QMetaObject *meta = value.metaType().metaObject()) {
        const int index = meta->indexOfProperty(name);
        if (index >= 0)
            return meta->property(index).readOnGadget(value.constData()).toString();
    }
    return {};
}

QString programmeTitleOf(const QVariant &programme)
{
    if (programme.metaType() == QMetaType::fromType<EpgProgramme>())
        return programme.value<EpgProgramme>().title;
    QVariant value = programme;
    if (value.canConvert<QJSValue>() && value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    return variantField(value, "title");
}

} // namespace

PlayerViewState::EngineFactory PlayerViewState::s_engineFactory;

void releasePlayer(std::shared_ptr<MediaEngine> player)
{
    if (!player)
        return;
    guarded([&] { player->setVolume(0); });
    guarded([&] { player->pause(); });
    QTimer::singleShot(60, [player] {
        guarded([&] { player->stop(); });
        guarded([&] { player->dispose(); });
    });
}

bool hasAlternateStream(const PlaylistEntry &entry)
{
    return !entry.alternateUrl.isEmpty() && entry.alternateUrl != entry.url;
}

QString formatPlaybackTime(double seconds)
{
    const qint64 total = qMax<qint64>(0, qint64(std::floor(seconds)));
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 secs = total % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + mmss : mmss;
}

QString formatPlaybackRate(double rate)
{
    if (rate == 1.0)
        return QStringLiteral("1x");
    QString text = QString::number(rate, 'f', 2);
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
        text.chop(1);
    return text + QLatin1Char('x');
}

std::optional<PlaylistEntry> entryFromVariant(const QVariant &input)
{
    QVariant value = input;
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<PlaylistEntry>())
        return value.value<PlaylistEntry>();
    if (value.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    PlaylistEntry entry;
    entry.id = map.value(QStringLiteral("id")).toString();
    entry.name = map.value(QStringLiteral("name")).toString();
    entry.title = map.value(QStringLiteral("title")).toString();
    entry.url = map.value(QStringLiteral("url")).toString();
    entry.alternateUrl = map.value(QStringLiteral("alternateUrl")).toString();
    entry.logoUrl = map.value(QStringLiteral("logoUrl")).toString();
    entry.group = map.value(QStringLiteral("group")).toString();
    entry.regionCode = map.value(QStringLiteral("regionCode")).toString();
    entry.regionName = map.value(QStringLiteral("regionName")).toString();
    const QString kind = map.value(QStringLiteral("kind")).toString();
    entry.kind = kind == QLatin1String("movie")    ? MediaKind::Movie
                 : kind == QLatin1String("series") ? MediaKind::Series
                                                   : MediaKind::Live;
    return entry;
}

PlayerViewState::PlayerViewState(QObject *parent) : QObject(parent)
{
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(hideDelayMs);
    m_osdTimer.setSingleShot(true);
    m_osdTimer.setInterval(osdDelayMs);
    m_reconnectTimer.setSingleShot(true);
    m_reconnectTimer.setInterval(reconnectDelayMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        if (m_playing && m_errorText.isEmpty() && !m_seekDragging && !m_volumeDragging)
            refreshPlayerUi([this] { m_controlsShown = false; });
    });
    connect(&m_osdTimer, &QTimer::timeout, this, [this] {
        refreshPlayerUi([this] {
            m_osdText.clear();
            m_osdIcon.clear();
        });
    });
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (m_disposed || m_reconnectGeneration != m_generation || !m_entry)
            return;
        // The same kind of URL again.
        openStream(currentStreamUrl(), m_isHls);
    });
    m_lastPositionPublish.invalidate();
}

PlayerViewState::~PlayerViewState()
{
    dispose();
}

MediaEngine *PlayerViewState::ensureEngine() const
{
    if (!m_engine && !m_disposed) {
        if (s_engineFactory) {
            m_engine = s_engineFactory();
        } else {
            auto engine = std::make_shared<MpvEngine>();
            applyPlayerEngineOptions(*engine);
            m_engine = engine;
        }
    }
    return m_engine.get();
}

void PlayerViewState::setEngineFactory(EngineFactory factory)
{
    s_engineFactory = std::move(factory);
}

void PlayerViewState::setEngine(std::shared_ptr<MediaEngine> engine)
{
    if (!m_initialised && !m_engine)
        m_engine = std::move(engine);
}

// ---- inputs ---------------------------------------------------------------------------------

void PlayerViewState::setEntry(const QVariant &entry)
{
    m_entryVariant = entry;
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
    return m_entry->title.isEmpty() ? m_entry->name : m_entry->title;
}

QString PlayerViewState::programmeLine() const
{
    // The guide's record, or a map with "title" and "timeRangeText".
    if (m_programme.metaType() == QMetaType::fromType<EpgProgramme>()) {
        const EpgProgramme p = m_programme.value<EpgProgramme>();
        return p.title + QStringLiteral(" · ") + p.timeRangeText();
    }
    QVariant value = m_programme;
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    const QString title = variantField(value, "title");
    if (title.isEmpty())
        return {};
    const QString range = variantField(value, "timeRangeText");
    return range.isEmpty() ? title : title + QStringLiteral(" · ") + range;
}

QString PlayerViewState::aspectLabel() const
{
    return QString::fromLatin1(aspectLabels[m_aspectIndex]);
}

void PlayerViewState::scheduleApplyInputs()
{
    if (!m_initialised || m_applyScheduled || m_disposed)
        return;
    m_applyScheduled = true;
    QMetaObject::invokeMethod(this, &PlayerViewState::applyInputs, Qt::QueuedConnection);
}

void PlayerViewState::componentComplete()
{
    initialise();
}

void PlayerViewState::initialise()
{
    if (m_initialised || m_disposed)
        return;
    m_initialised = true;
    ensureEngine();
    QString error;
    if (!m_engine->start(&error))
        qCWarning(lcPlayback) << "media engine did not start:" << error;
    m_screenSaver = std::make_unique<ScreenSaverInhibitor>(QStringLiteral("Playing a stream"));
    connectEngine();
    m_applied = {m_entry, m_autoPlay, m_isFavourite, programmeTitleOf(m_programme)};
    if (m_autoPlay && m_entry)
        playItem();
}

void PlayerViewState::connectEngine()
{
    MediaEngine *e = m_engine.get();
    m_subscriptions = {
        connect(e, &MediaEngine::playingChanged, this, &PlayerViewState::onPlaying),
        connect(e, &MediaEngine::bufferingChanged, this, &PlayerViewState::onBuffering),
        connect(e, &MediaEngine::volumeChanged, this, &PlayerViewState::onVolume),
        connect(e, &MediaEngine::positionChanged, this, &PlayerViewState::onPosition),
        connect(e, &MediaEngine::durationChanged, this, &PlayerViewState::onDuration),
        connect(e, &MediaEngine::errorOccurred, this, &PlayerViewState::onError),
        connect(e, &MediaEngine::endOfFile, this, &PlayerViewState::onEndOfFile),
    };
}

void PlayerViewState::applyInputs()
{
    m_applyScheduled = false;
    if (!m_initialised || m_disposed)
        return;
    const AppliedInputs old = m_applied;
    m_applied = {m_entry, m_autoPlay, m_isFavourite, programmeTitleOf(m_programme)};

    if (!m_autoPlay) {
        if (old.autoPlay) {
            ++m_generation;
            m_reconnectTimer.stop();
            m_hideTimer.stop();
            m_engine->stop();
            refreshPlayerUi([this] {
                m_playing = false;
                m_buffering = false;
            });
        }
    } else {
        const bool sameEntry = (!old.entry && !m_entry)
            || (old.entry && m_entry && old.entry->id == m_entry->id && old.entry->url == m_entry->url);
        if (!(old.autoPlay && sameEntry)) {
            if (!m_entry) {
                ++m_generation;
                m_reconnectTimer.stop();
                m_engine->stop();
                refreshPlayerUi([] {});
            } else {
                playItem();
            }
        }
    }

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
    if (m_disposed)
        return;
    m_disposed = true;
    m_hideTimer.stop();
    m_osdTimer.stop();
    m_reconnectTimer.stop();
    for (const auto &c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
    m_screenSaver.reset();
    releasePlayer(std::move(m_engine));
    m_engine.reset();
}

void PlayerViewState::refreshPlayerUi(const std::function<void()> &change)
{
    if (m_disposed)
        return;
    change();
    updateScreenSaver();
    Q_EMIT uiChanged();
    if (m_fullscreenUp)
        tickChangeCounter();
}

void PlayerViewState::tickChangeCounter()
{
    ++m_changeCounter;
    Q_EMIT changeCounterChanged();
}

void PlayerViewState::updateScreenSaver()
{
    if (m_screenSaver)
        m_screenSaver->setInhibited(m_playing);
}

// ---- engine reports -------------------------------------------------------------------------

void PlayerViewState::onPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    if (playing) {
        refreshPlayerUi([this] { m_playing = true; });
        m_reconnectAttempts = 0;
        scheduleControlsHide();
    } else {
        m_hideTimer.stop();
        refreshPlayerUi([this] {
            m_playing = false;
            m_controlsShown = true;
        });
    }
}

void PlayerViewState::onBuffering(bool buffering)
{
    if (buffering != m_buffering)
        refreshPlayerUi([this, buffering] { m_buffering = buffering; });
}

void PlayerViewState::onVolume(double volume)
{
    if (m_volumeDragging)
        return;
    const double v = qBound(0.0, volume, 100.0);
    if (std::abs(v - m_volume) < 0.5)
        return;
    refreshPlayerUi([this, v] {
        m_volume = v;
        if (v > 0)
            m_lastVolume = v;
    });
    setVolumeNotifier(v);
}

void PlayerViewState::onPosition(double position)
{
    m_position = position;
    if (m_seekDragging || isLive() || m_duration < 1.0)
        return;
    if (m_lastPositionPublish.isValid() && m_lastPositionPublish.elapsed() < positionPublishMs)
        return;
    m_lastPositionPublish.start();
    setPositionNotifier(position);
}

void PlayerViewState::onDuration(double duration)
{
    const bool wasKnown = m_duration >= 1.0;
    m_duration = duration;
    setDurationNotifier(duration);
    if (wasKnown != (duration >= 1.0))
        refreshPlayerUi([] {});
}

void PlayerViewState::onError(const QString &text)
{
    if (!m_autoPlay || text.trimmed().isEmpty())
        return;
    if (!m_playing || m_position == 0)
        handlePlaybackFailure();
}

void PlayerViewState::onEndOfFile()
{
    // A live stream does not end by itself: its end is a failure and goes to the reconnects.
    if (!isLive() || !m_autoPlay)
        return;
    if (m_playing)
        onPlaying(false);
    handlePlaybackFailure();
}

void PlayerViewState::setPositionNotifier(double value)
{
    m_positionNotifier = value;
    Q_EMIT positionNotifierChanged();
}

void PlayerViewState::setDurationNotifier(double value)
{
    m_durationNotifier = value;
    Q_EMIT durationNotifierChanged();
}

void PlayerViewState::setVolumeNotifier(double value)
{
    m_volumeNotifier = value;
    Q_EMIT volumeNotifierChanged();
}

// ---- streams --------------------------------------------------------------------------------

QString PlayerViewState::currentStreamUrl() const
{
    if (!m_entry)
        return {};
    return m_openedAlternate ? m_entry->alternateUrl : m_entry->url;
}

void PlayerViewState::playItem()
{
    if (m_disposed || !m_entry)
        return;
    m_reconnectTimer.stop();
    m_alternateTried = false;
    m_reconnectAttempts = 0;
    const PlaylistEntry &entry = *m_entry;
    bool alternate = false;
    if (m_preferHls && (containsHls(entry.alternateUrl) || hasAlternateStream(entry)))
        alternate = true;
    const QString url = alternate ? entry.alternateUrl : entry.url;
    m_openedAlternate = alternate;
    openStream(url, containsHls(url));
}

void PlayerViewState::openStream(const QString &url, bool isHls)
{
    if (m_disposed || !m_engine)
        return;
    const int generation = ++m_generation;
    m_position = 0;
    m_duration = 0;
    m_seekDragging = false;
    setPositionNotifier(0);
    setDurationNotifier(0);
    refreshPlayerUi([this, isHls] {
        m_errorText.clear();
        m_buffering = true;
        m_isHls = isHls;
        m_speed = 1.0;
    });
    showControls(false);
    qCDebug(lcPlayback) << "open" << generation << redactUrl(url);

    QPointer<PlayerViewState> self(this);
    m_engine->open(url, {{QStringLiteral("User-Agent"), userAgent}})
        .then(this,
              [this, generation] {
                  if (m_disposed || generation != m_generation)
                      return;
                  m_engine->setVolume(m_volume);
                  if (m_speed != 1.0)
                      m_engine->setRate(m_speed);
              })
        .onFailed(this, [self, generation] {
            if (!self || self->m_disposed || generation != self->m_generation)
                return;
            self->handlePlaybackFailure();
        });
}

void PlayerViewState::handlePlaybackFailure()
{
    if (m_disposed || !m_entry || !m_autoPlay)
        return;
    // One failure of an open is handled once, whether it came as the open's result, as an error
    // event or both.
    if (m_failureHandledGeneration == m_generation)
        return;
    m_failureHandledGeneration = m_generation;
    const PlaylistEntry &entry = *m_entry;

    if (!m_alternateTried && hasAlternateStream(entry)) {
        m_alternateTried = true;
        // The other URL than the one that failed, never the same one again.
        const bool alternate = !m_openedAlternate;
        const QString url = alternate ? entry.alternateUrl : entry.url;
        qCInfo(lcPlayback) << "trying the other stream address";
        m_openedAlternate = alternate;
        openStream(url, containsHls(url));
        return;
    }

    if (entry.kind == MediaKind::Live && m_reconnectAttempts < 2) {
        const int n = ++m_reconnectAttempts;
        showOsdMessage(QStringLiteral("Reconnecting (") + QString::number(n) + QStringLiteral("/2)..."));
        m_reconnectTimer.stop();
        m_reconnectGeneration = m_generation;
        m_reconnectTimer.start();
        return;
    }

    m_hideTimer.stop();
    refreshPlayerUi([this] {
        m_errorText = unavailableText;
        m_buffering = false;
        m_controlsShown = true;
    });
}

// ---- controls -------------------------------------------------------------------------------

void PlayerViewState::showControls(bool focus)
{
    if (m_disposed)
        return;
    m_hideTimer.stop();
    if (!m_controlsShown)
        refreshPlayerUi([this] { m_controlsShown = true; });
    if (focus) {
        QTimer::singleShot(0, this, [this] {
            if (m_controlsShown && m_errorText.isEmpty())
                Q_EMIT focusPlayPauseRequested();
        });
    }
    scheduleControlsHide();
}

void PlayerViewState::scheduleControlsHide()
{
    m_hideTimer.stop();
    if (m_playing && m_errorText.isEmpty() && !m_seekDragging && !m_volumeDragging)
        m_hideTimer.start();
}

void PlayerViewState::showOsdMessage(const QString &text, const QString &icon)
{
    m_osdTimer.stop();
    if (m_disposed)
        return;
    refreshPlayerUi([this, &text, &icon] {
        m_osdText = text;
        m_osdIcon = icon;
    });
    m_osdTimer.start();
}

void PlayerViewState::setPlayerVolume(double value, bool showMessage)
{
    if (m_disposed)
        return;
    const double v = qBound(0.0, value, 100.0);
    m_volume = v;
    if (v > 0)
        m_lastVolume = v;
    setVolumeNotifier(v);
    if (m_engine)
        m_engine->setVolume(v);
    if (showMessage) {
        if (v > 0.5)
            showOsdMessage(QStringLiteral("Volume %1%").arg(qRound(v)),
                           v >= 50 ? QStringLiteral("volume_up") : QStringLiteral("volume_down"));
        else
            showOsdMessage(QStringLiteral("Muted"), QStringLiteral("volume_off"));
    }
    refreshPlayerUi([] {});
}

void PlayerViewState::stepVolume(double delta)
{
    setPlayerVolume(m_volume + delta, true);
    showControls();
}

void PlayerViewState::toggleMute()
{
    if (m_volume > 0.5) {
        m_lastVolume = m_volume;
        setPlayerVolume(0, true);
    } else {
        setPlayerVolume(m_lastVolume > 5 ? m_lastVolume : 100, true);
    }
    showControls();
}

void PlayerViewState::seekRelative(int seconds)
{
    if (m_disposed)
        return;
    const qint64 d = qint64(std::floor(m_duration));
    if (d <= 0)
        return;
    const qint64 target = qBound<qint64>(0, qint64(std::floor(m_position)) + seconds, d);
    m_position = double(target);
    setPositionNotifier(m_position);
    if (m_engine)
        m_engine->seek(m_position);
    if (seconds < 1)
        showOsdMessage(QString::number(seconds) + QLatin1Char('s'), QStringLiteral("seek_back"));
    else
        showOsdMessage(QLatin1Char('+') + QString::number(seconds) + QLatin1Char('s'), QStringLiteral("seek_forward"));
    showControls();
}

void PlayerViewState::cycleAspectMode()
{
    refreshPlayerUi([this] { m_aspectIndex = (m_aspectIndex + 1) % 3; });
    if (m_engine) {
        // Fit keeps the picture whole, Fill crops to cover, Stretch distorts to fill.
        m_engine->setProperty(QStringLiteral("keepaspect"), m_aspectIndex == 2 ? QStringLiteral("no") : QStringLiteral("yes"));
        m_engine->setProperty(QStringLiteral("panscan"), m_aspectIndex == 1 ? QStringLiteral("1.0") : QStringLiteral("0.0"));
    }
    showOsdMessage(QStringLiteral("Aspect: ") + aspectLabel(), QStringLiteral("aspect"));
    showControls();
}

void PlayerViewState::cycleSpeed()
{
    int index = -1;
    for (int i = 0; i < int(std::size(playbackSpeeds)); ++i) {
        if (playbackSpeeds[i] == m_speed)
            index = i;
    }
    const double next = playbackSpeeds[(index + 1) % int(std::size(playbackSpeeds))];
    m_speed = next;
    if (m_engine)
        m_engine->setRate(next);
    showOsdMessage(QStringLiteral("Speed ") + formatPlaybackRate(next), QStringLiteral("speed"));
    refreshPlayerUi([] {});
    showControls();
}

void PlayerViewState::togglePlayPause()
{
    if (m_disposed)
        return;
    if (m_engine)
        m_engine->playPause();
    showControls();
}

void PlayerViewState::seekDragStart(double value)
{
    m_seekDragging = true;
    m_seekDragValue = value;
    m_hideTimer.stop();
    setPositionNotifier(std::round(value));
}

void PlayerViewState::seekDragMove(double value)
{
    m_seekDragValue = value;
    m_position = std::round(value);
    setPositionNotifier(m_position);
}

void PlayerViewState::seekDragEnd(double value)
{
    m_seekDragging = false;
    m_position = std::round(value);
    setPositionNotifier(m_position);
    if (m_engine)
        m_engine->seek(m_position);
    showControls();
}

void PlayerViewState::volumeSliderStart()
{
    m_volumeDragging = true;
    m_hideTimer.stop();
}

void PlayerViewState::volumeSliderChange(double value)
{
    setPlayerVolume(value);
}

void PlayerViewState::volumeSliderEnd(double value)
{
    m_volumeDragging = false;
    setPlayerVolume(value, true);
    showControls();
}

static QString trackLabel(const MediaTrack &track, const QString &fallback)
{
    QStringList parts;
    if (!track.title.isEmpty())
        parts << track.title;
    if (!track.language.isEmpty())
        parts << track.language.toUpper();
    return parts.isEmpty() ? fallback + track.id : parts.join(QStringLiteral(" · "));
}

QVariantList PlayerViewState::audioTrackChoices() const
{
    QVariantList out;
    if (!m_engine)
        return out;
    const QString current = m_engine->currentAudioTrack();
    for (const MediaTrack &t : m_engine->audioTracks()) {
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
    if (!m_engine)
        return out;
    const QString current = m_engine->currentSubtitleTrack();
    for (const MediaTrack &t : m_engine->subtitleTracks()) {
        const QString label = t.id == QLatin1String("no") ? QStringLiteral("Off") : trackLabel(t, QStringLiteral("Sub "));
        out.append(QVariantMap{{QStringLiteral("id"), t.id},
                               {QStringLiteral("label"), label},
                               {QStringLiteral("selected"), t.id == current}});
    }
    return out;
}

void PlayerViewState::selectAudioTrack(const QString &id)
{
    if (m_engine)
        m_engine->selectAudioTrack(id);
}

void PlayerViewState::selectSubtitleTrack(const QString &id)
{
    if (m_engine)
        m_engine->selectSubtitleTrack(id);
}

// ---- keys and gestures ----------------------------------------------------------------------

bool PlayerViewState::handlePlayerKey(int key, int modifiers, bool autoRepeat, bool fullLayout)
{
    // Holding a key repeats nothing.
    if (autoRepeat || m_disposed)
        return false;
    const bool live = isLive();
    const bool hidden = !m_controlsShown;
    const bool keypad = modifiers & Qt::KeypadModifier;
    const bool fullHidden = fullLayout && hidden;

    if (key == Qt::Key_Space || key == Qt::Key_MediaTogglePlayPause) {
        togglePlayPause();
        return true;
    }
    const bool activation = key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (fullHidden && (activation || (live && (key == Qt::Key_Left || key == Qt::Key_Right)))) {
        showControls(true);
        return true;
    }
    if (key == Qt::Key_M || key == Qt::Key_VolumeMute) {
        toggleMute();
        return true;
    }
    if (key == Qt::Key_VolumeUp || key == Qt::Key_Equal || (key == Qt::Key_Plus && !keypad)
        || (!live && fullHidden && key == Qt::Key_Up)) {
        stepVolume(10);
        return true;
    }
    if (key == Qt::Key_VolumeDown || (key == Qt::Key_Minus && !keypad) || (!live && fullHidden && key == Qt::Key_Down)) {
        stepVolume(-10);
        return true;
    }
    if (key == Qt::Key_F && !m_standalone) {
        backAction(fullLayout);
        return true;
    }
    if (fullLayout && (key == Qt::Key_Escape || key == Qt::Key_Hangup || key == Qt::Key_Back)) {
        backAction(fullLayout);
        return true;
    }
    if (m_hasNext && (key == Qt::Key_ChannelUp || key == Qt::Key_PageUp || (live && fullHidden && key == Qt::Key_Up))) {
        Q_EMIT nextRequested();
        showControls();
        return true;
    }
    if (m_hasPrevious
        && (key == Qt::Key_ChannelDown || key == Qt::Key_PageDown || (live && fullHidden && key == Qt::Key_Down))) {
        Q_EMIT previousRequested();
        showControls();
        return true;
    }
    if (!live && (key == Qt::Key_AudioRewind || (fullHidden && key == Qt::Key_Left))) {
        seekRelative(-10);
        return true;
    }
    if (!live && (key == Qt::Key_AudioForward || (fullHidden && key == Qt::Key_Right))) {
        seekRelative(10);
        return true;
    }
    if (fullLayout && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right))
        showControls(false);
    return false;
}

void PlayerViewState::tap()
{
    if (!m_controlsShown || !m_playing || !m_errorText.isEmpty()) {
        showControls();
        return;
    }
    m_hideTimer.stop();
    refreshPlayerUi([this] { m_controlsShown = false; });
}

void PlayerViewState::doubleTap(double x, double width, bool fullLayout)
{
    if (isLive()) {
        if (!m_standalone)
            backAction(fullLayout);
        return;
    }
    if (x < 0.33 * width) {
        seekRelative(-10);
    } else if (x > 0.67 * width) {
        seekRelative(10);
    } else {
        togglePlayPause();
    }
}

void PlayerViewState::volumeDragStart(double x, double y, double width)
{
    if (x < 0.5 * width)
        return;
    m_volumeDragging = true;
    m_dragStartVolume = m_volume;
    m_dragStartY = y;
}

void PlayerViewState::volumeDragUpdate(double y, double height)
{
    if (!m_volumeDragging)
        return;
    const double span = qBound(120.0, 0.65 * height, 420.0);
    setPlayerVolume(m_dragStartVolume + (m_dragStartY - y) / span * 100.0, true);
}

void PlayerViewState::volumeDragEnd()
{
    m_volumeDragging = false;
    scheduleControlsHide();
}

void PlayerViewState::backAction(bool fullLayout)
{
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
    if (m_standalone || !m_entry || m_fullscreenUp || m_disposed)
        return;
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
        m_fullscreenUp = false;
        if (!m_disposed)
            Q_EMIT uiChanged();
    });
}

} // namespace zelvani
