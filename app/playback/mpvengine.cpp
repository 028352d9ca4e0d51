/*
 * Runs libmpv behind the MediaEngine interface. Each instance gets its own core with fixed
 * options. start() then initialises it, observes the properties the view needs and installs a
 * wakeup callback that queues drainEvents on the engine's thread. open() returns a future whose
 * promise is keyed by mpv's playlist entry id and settled from FILE_LOADED or END_FILE. Events are
 * checked against the current entry id, so reports from replaced streams are dropped. After
 * expectRenderContext(), opens wait in m_queued until renderContextReady() or a timer. dispose()
 * fails every outstanding promise and lets core teardown run off this thread.
 */
#include "mpvengine.h"

#include "apperror.h"
#include "engineoptions.h"
#include "playbacklog.h"
#include "httpclient.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <mpv/client.h>

#include <clocale>
#include <thread>

namespace zelvani {

namespace {

// These observation ids travel as reply_userdata. Numbering starts at 1, so none equals the 0 that
// the async command and property calls pass.
enum PropertyId : quint64 {
    PropPause = 1,
    PropPausedForCache,
    PropVolume,
    PropTimePos,
    PropDuration,
    PropTrackList,
    PropAid,
    PropSid,
    PropEofReached,
};

// Options whose value is a list of ffmpeg settings: handed over as a key-value map, because as
// one text "reconnect_on_http_error=4xx,5xx" splits at its comma and later settings are lost.
bool isKeyValueListOption(const QString &name)
{
    return name == QLatin1String("stream-lavf-o") || name == QLatin1String("demuxer-lavf-o");
}

// These are list options whose text form splits items; setProperty accepts them only as a clear.
bool isFileListOption(const QString &name)
{
    return name == QLatin1String("audio-files") || name == QLatin1String("sub-files") || name == QLatin1String("external-files");
}

// Owns the strings and child arrays of an mpv node map while it is in use.
class NodeMap
{
public:
    // The byte arrays keep the UTF-8 data that node() points into, so a map must outlive every mpv
    // call that uses its node.
    void add(const QString &key, const QString &value)
    {
        m_keys.push_back(key.toUtf8());
        m_values.push_back(value.toUtf8());
    }
    // Rebuilds the nodes and key pointers from the stored strings on every call, so the result
    // reflects every add() so far. The returned node points into this object.
    mpv_node *node()
    {
        m_nodes.assign(m_values.size(), mpv_node{});
        m_keyPtrs.clear();
        for (size_t i = 0; i < m_values.size(); ++i) {
            m_nodes[i].format = MPV_FORMAT_STRING;
            m_nodes[i].u.string = m_values[i].data();
            m_keyPtrs.push_back(m_keys[i].data());
        }
        m_list.num = int(m_nodes.size());
        m_list.values = m_nodes.data();
        m_list.keys = m_keyPtrs.data();
        m_node.format = MPV_FORMAT_NODE_MAP;
        m_node.u.list = &m_list;
        return &m_node;
    }

private:
    std::vector<QByteArray> m_keys;
    std::vector<QByteArray> m_values;
    std::vector<mpv_node> m_nodes;
    std::vector<char *> m_keyPtrs;
    mpv_node_list m_list{};
    mpv_node m_node{};
};

// Looks keys up in a linear search. A node that is not a map, or a missing key, gives null, and
// the pointer lives only as long as the node it points into.
const mpv_node *mapValue(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

// Renders scalar values as text, so integer track ids read the same as string ones. Flags become
// "yes" or "no", and null or any other format gives an empty text.
QString nodeText(const mpv_node *node)
{
    if (!node)
        return {};
    switch (node->format) {
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(node->u.string);
    case MPV_FORMAT_INT64:
        return QString::number(node->u.int64);
    case MPV_FORMAT_DOUBLE:
        return QString::number(node->u.double_);
    case MPV_FORMAT_FLAG:
        return node->u.flag ? QStringLiteral("yes") : QStringLiteral("no");
    default:
        return {};
    }
}

MpvCorePtr createCore()
{
    // mpv refuses to start under a locale whose decimal separator is not a dot.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv_create();
    if (!handle)
        return {};
    // The deleter uses the global thread pool while a QCoreApplication exists. Without one, a
    // detached thread does the teardown.
    return MpvCorePtr(handle, [](mpv_handle *h) {
        // Tearing the core down waits for its threads: never on the UI thread.
        if (QCoreApplication::instance())
            QThreadPool::globalInstance()->start([h] { mpv_terminate_destroy(h); });
        else
            std::thread([h] { mpv_terminate_destroy(h); }).detach();
    });
}

} // namespace

bool initialiseMediaEngine(QString *error)
{
    // Only the first call does the work; later calls return the remembered result, so a failed
    // first start is never retried.
    static bool done = false;
    static QString failure;
    if (!done) {
        done = true;
        std::setlocale(LC_NUMERIC, "C");
        // This first core stays for the whole process. libmpv sends ffmpeg's own messages through
        // the first core it made and gives them back to ffmpeg's printer on stderr when that core
        // goes, and ffmpeg prints whole stream URLs (with Xtream passwords in them). Kept idle and
        // silent here, it swallows them.
        mpv_handle *probe = mpv_create();
        if (!probe) {
            failure = QStringLiteral("The media engine could not be created.");
        } else {
            // Null video and audio outputs plus idle mode let this core initialise and sit without
            // a stream or a device.
            mpv_set_option_string(probe, "vo", "null");
            mpv_set_option_string(probe, "ao", "null");
            mpv_set_option_string(probe, "terminal", "no");
            mpv_set_option_string(probe, "idle", "yes");
            mpv_set_option_string(probe, "config", "no");
            mpv_set_option_string(probe, "load-scripts", "no");
            const int rc = mpv_initialize(probe);
            // On failure the probe is destroyed, and the error is kept for every later call.
            if (rc < 0) {
                failure = QStringLiteral("The media engine could not be started: %1").arg(QString::fromUtf8(mpv_error_string(rc)));
                mpv_terminate_destroy(probe);
            }
        }
    }
    if (error)
        *error = failure;
    return failure.isEmpty();
}

// m_core stays empty when creation fails; the constructor then sets nothing, and start() reports
// the failure.
MpvEngine::MpvEngine(const MediaEngineConfig &config, QObject *parent) : MediaEngine(parent), m_core(createCore())
{
    if (!m_core)
        return;
    mpv_handle *h = m_core.get();
    // Fixed for every instance: video through the render API, no scripts, no site extractor, no
    // playlists that point at local files, no user configuration, no terminal.
    mpv_set_option_string(h, "vo", "libmpv");
    mpv_set_option_string(h, "ytdl", "no");
    mpv_set_option_string(h, "load-scripts", "no");
    mpv_set_option_string(h, "load-unsafe-playlists", "no");
    mpv_set_option_string(h, "config", "no");
    mpv_set_option_string(h, "terminal", "no");
    mpv_set_option_string(h, "input-default-bindings", "no");
    mpv_set_option_string(h, "input-vo-keyboard", "no");
    mpv_set_option_string(h, "idle", "yes");
    // With "yes", a finished stream stays open and reports eof-reached, which drives
    // completedChanged.
    mpv_set_option_string(h, "keep-open", config.keepOpen ? "yes" : "no");
    mpv_set_option_string(h, "audio-client-name", "ZelvaniPlayer");
    // Without a sound device that opens, the picture still plays: mpv would otherwise fail a
    // stream whose audio starts before its video track is found.
    mpv_set_option_string(h, "audio-fallback-to-null", "yes");
    // A later demuxer-max-bytes from an option table, set through setOption before start(),
    // replaces this value.
    mpv_set_option_string(h, "demuxer-max-bytes", QByteArray::number(config.demuxerBufferBytes).constData());
    // Goes through setOption so the comma-joined whitelist becomes one key-value pair. For
    // example, http, https and tcp give protocol_whitelist with the value "http,https,tcp", since
    // pieces without "=" join the value before them.
    setOption(QStringLiteral("demuxer-lavf-o"),
              QStringLiteral("protocol_whitelist=") + config.protocolWhitelist.join(QLatin1Char(',')));
    // Subtitles as the surface draws them: white on two-thirds black, centred near the bottom.
    mpv_set_option_string(h, "sub-font-size", "32");
    mpv_set_option_string(h, "sub-color", "#FFFFFFFF");
    mpv_set_option_string(h, "sub-back-color", "#AA000000");
    mpv_set_option_string(h, "sub-border-style", "background-box");
    mpv_set_option_string(h, "sub-margin-x", "16");
    mpv_set_option_string(h, "sub-margin-y", "24");
    mpv_set_option_string(h, "sub-align-x", "center");
    // Messages at this level arrive as MPV_EVENT_LOG_MESSAGE, and handleEvent logs them with URLs
    // redacted.
    mpv_request_log_messages(h, config.logLevel.toUtf8().constData());
}

MpvEngine::~MpvEngine()
{
    // Fails outstanding opens and releases the core; a second dispose() does nothing.
    dispose();
}

bool MpvEngine::setOption(const QString &name, const QString &value)
{
    if (!m_core)
        return false;
    const QByteArray key = name.toUtf8();
    int rc;
    // Before start() the value is an initial option, afterwards a live property, so the same call
    // works in both stages.
    if (isKeyValueListOption(name)) {
        NodeMap map;
        for (const auto &[k, v] : splitKeyValueOptions(value))
            map.add(k, v);
        rc = m_started ? mpv_set_property(m_core.get(), key.constData(), MPV_FORMAT_NODE, map.node())
                       : mpv_set_option(m_core.get(), key.constData(), MPV_FORMAT_NODE, map.node());
    } else {
        const QByteArray text = value.toUtf8();
        rc = m_started ? mpv_set_property_string(m_core.get(), key.constData(), text.constData())
                       : mpv_set_option_string(m_core.get(), key.constData(), text.constData());
    }
    // mpv returns negative codes for errors, so any rc >= 0 counts as accepted.
    return rc >= 0;
}

bool MpvEngine::start(QString *error)
{
    if (!m_core) {
        if (error)
            *error = QStringLiteral("The media engine could not be created.");
        return false;
    }
    // A second start() returns true without initialising again.
    if (m_started)
        return true;
    mpv_handle *h = m_core.get();
    const int rc = mpv_initialize(h);
    if (rc < 0) {
        if (error)
            *error = QStringLiteral("The media engine could not be started: %1").arg(QString::fromUtf8(mpv_error_string(rc)));
        return false;
    }
    m_started = true;
    // Observers go in only after mpv_initialize succeeds; each id comes back as reply_userdata in
    // handleEvent.
    mpv_observe_property(h, PropPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(h, PropPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(h, PropVolume, "volume", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, PropTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, PropDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, PropTrackList, "track-list", MPV_FORMAT_NODE);
    mpv_observe_property(h, PropAid, "aid", MPV_FORMAT_STRING);
    mpv_observe_property(h, PropSid, "sid", MPV_FORMAT_STRING);
    mpv_observe_property(h, PropEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_set_wakeup_callback(h, &MpvEngine::onWakeup, this);
    return true;
}

void MpvEngine::onWakeup(void *self)
{
    // mpv calls this from its own thread. The queued call moves draining to the thread the engine
    // lives on, where all of its state is touched.
    QMetaObject::invokeMethod(static_cast<MpvEngine *>(self), &MpvEngine::drainEvents, Qt::QueuedConnection);
}

QFuture<void> MpvEngine::open(const QString &url, const StreamHeaders &headers)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    // The future is returned before the stream loads; every early exit below, or a later event,
    // settles the promise.
    promise->start();
    if (!m_core || !m_started) {
        promise->setException(AppError(QStringLiteral("The media engine is not running.")));
        promise->finish();
        return future;
    }
    if (!isPlayableStreamUrl(url)) {
        qCWarning(lcPlayback) << "refusing to open" << redactUrl(url);
        promise->setException(AppError(QStringLiteral("This stream address is not supported.")));
        promise->finish();
        return future;
    }
    // A newer open replaces a queued one.
    if (m_queued) {
        m_queued->promise->setException(AppError(QStringLiteral("Replaced by a newer stream.")));
        m_queued->promise->finish();
    }
    m_queued = Queued{url, headers, promise};
    // From here the open counts as opening: buffering is on and playing off until
    // PLAYBACK_RESTART, an END_FILE or stop().
    m_playbackStarted = false;
    m_eof = false;
    m_opening = true;
    updateFlags();
    // With a render context expected, the open waits for it, or for the timer, instead of loading
    // now.
    if (m_waitForRenderContext)
        holdForRenderContext();
    else
        loadPending();
    return future;
}

void MpvEngine::loadPending()
{
    if (!m_queued || !m_core)
        return;
    // Moved out and cleared before loading, so m_queued is empty whether the load succeeds or
    // fails.
    Queued queued = std::move(*m_queued);
    m_queued.reset();
    mpv_handle *h = m_core.get();

    // The engine keeps pause and speed across files: every open starts playing at rate 1.
    setPropertyAsync("pause", "no");
    setPropertyAsync("speed", "1");

    NodeMap options;
    QStringList extraHeaders;
    // A User-Agent header in any letter case becomes the user-agent option. Every other header
    // becomes one "Name: value" item of http-header-fields.
    for (const auto &[name, value] : queued.headers) {
        if (name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
            options.add(QStringLiteral("user-agent"), value);
        else
            extraHeaders.append(name + QStringLiteral(": ") + value);
    }
    if (!extraHeaders.isEmpty())
        options.add(QStringLiteral("http-header-fields"), extraHeaders.join(QLatin1Char(',')));

    const QByteArray url = queued.url.trimmed().toUtf8();
    NodeMap command;
    command.add(QStringLiteral("name"), QStringLiteral("loadfile"));
    command.add(QStringLiteral("url"), QString::fromUtf8(url));
    command.add(QStringLiteral("flags"), QStringLiteral("replace"));
    mpv_node *cmd = command.node();
    // The per-file options go in as a nested map.
    std::vector<mpv_node> values(cmd->u.list->values, cmd->u.list->values + cmd->u.list->num);
    std::vector<char *> keys(cmd->u.list->keys, cmd->u.list->keys + cmd->u.list->num);
    // A writable array is used because mpv_node_list keys are char pointers and a string literal
    // is const.
    static char optionsKey[] = "options";
    // The nested map points into options, which lives until this function returns, after the
    // synchronous mpv_command_node call.
    values.push_back(*options.node());
    keys.push_back(optionsKey);
    mpv_node_list list{int(values.size()), values.data(), keys.data()};
    mpv_node full{};
    full.format = MPV_FORMAT_NODE_MAP;
    full.u.list = &list;

    mpv_node result{};
    const int rc = mpv_command_node(h, &full, &result);
    // A command that mpv refuses settles the promise at once, and nothing enters m_pendingOpens.
    if (rc < 0) {
        qCWarning(lcPlayback) << "open failed:" << redactUrl(queued.url) << mpv_error_string(rc);
        m_opening = false;
        updateFlags();
        queued.promise->setException(AppError(QStringLiteral("The stream could not be opened.")));
        queued.promise->finish();
        return;
    }
    const mpv_node *id = mapValue(result, "playlist_entry_id");
    // -1 when the reply has no integer playlist_entry_id.
    const qint64 entryId = id && id->format == MPV_FORMAT_INT64 ? id->u.int64 : -1;
    mpv_free_node_contents(&result);

    qCDebug(lcPlayback) << "opening" << redactUrl(queued.url) << "entry" << entryId;
    // From now on only this entry's events count. Those of the stream it replaced are ignored or
    // settled as replaced.
    m_currentEntry = entryId;
    m_firstFrameReported = false;
    m_videoConfigured = false;
    m_pendingOpens.insert(entryId, queued.promise);
}

void MpvEngine::finishOpen(qint64 entryId, const QString &failure)
{
    // take() removes the promise, so an entry is settled at most once and later calls for it do
    // nothing.
    auto promise = m_pendingOpens.take(entryId);
    if (!promise)
        return;
    if (!failure.isEmpty())
        promise->setException(AppError(failure));
    promise->finish();
}

void MpvEngine::drainEvents()
{
    while (m_core) {
        // A zero timeout polls without blocking. The loop stops at MPV_EVENT_NONE, or once
        // dispose() has reset the core.
        const mpv_event *event = mpv_wait_event(m_core.get(), 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvEngine::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        // Remembers which playlist entry the following events are about.
        m_activeEntry = static_cast<mpv_event_start_file *>(event.data)->playlist_entry_id;
        break;
    case MPV_EVENT_FILE_LOADED:
        // Only the current entry's load resolves its open future successfully.
        if (m_activeEntry == m_currentEntry)
            finishOpen(m_activeEntry, {});
        break;
    case MPV_EVENT_VIDEO_RECONFIG:
        if (m_activeEntry == m_currentEntry)
            m_videoConfigured = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // The first restart after an open ends buffering and starts playing; later restarts change
        // nothing because m_opening is already false.
        if (m_activeEntry == m_currentEntry && m_opening) {
            m_opening = false;
            m_playbackStarted = true;
            updateFlags();
        }
        break;
    case MPV_EVENT_END_FILE:
        handleEndFile(event);
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *prop = static_cast<mpv_event_property *>(event.data);
        // An unavailable property arrives as MPV_FORMAT_NONE; below it reads as false, 0 or an
        // empty text.
        const bool has = prop->format != MPV_FORMAT_NONE && prop->data;
        switch (event.reply_userdata) {
        case PropPause:
            m_pause = has && *static_cast<int *>(prop->data);
            updateFlags();
            break;
        case PropPausedForCache:
            m_pausedForCache = has && *static_cast<int *>(prop->data);
            updateFlags();
            break;
        case PropEofReached: {
            const bool eof = has && *static_cast<int *>(prop->data);
            // completedChanged fires only on a real change, not on a repeat of the same value.
            const bool changed = eof != m_eof;
            m_eof = eof;
            updateFlags();
            if (changed)
                Q_EMIT completedChanged(eof);
            break;
        }
        case PropVolume:
            if (has) {
                m_volume = *static_cast<double *>(prop->data);
                Q_EMIT volumeChanged(m_volume);
            }
            break;
        // Position and duration of a stream being replaced are not reported; negative or missing
        // values are sent as 0.
        case PropTimePos:
            if (m_activeEntry == m_currentEntry)
                Q_EMIT positionChanged(has ? qMax(0.0, *static_cast<double *>(prop->data)) : 0.0);
            break;
        case PropDuration:
            if (m_activeEntry == m_currentEntry)
                Q_EMIT durationChanged(has ? qMax(0.0, *static_cast<double *>(prop->data)) : 0.0);
            break;
        case PropAid:
            m_aid = has ? QString::fromUtf8(*static_cast<char **>(prop->data)) : QString();
            Q_EMIT tracksChanged();
            break;
        case PropSid:
            m_sid = has ? QString::fromUtf8(*static_cast<char **>(prop->data)) : QString();
            Q_EMIT tracksChanged();
            break;
        case PropTrackList: {
            // Both lists are rebuilt from scratch on each change, and entries of any other type,
            // such as video, are skipped.
            m_audioTracks.clear();
            QList<MediaTrack> subs;
            if (has) {
                const auto *node = static_cast<mpv_node *>(prop->data);
                if (node->format == MPV_FORMAT_NODE_ARRAY) {
                    for (int i = 0; i < node->u.list->num; ++i) {
                        const mpv_node &track = node->u.list->values[i];
                        const QString type = nodeText(mapValue(track, "type"));
                        MediaTrack t{nodeText(mapValue(track, "id")), nodeText(mapValue(track, "title")),
                                     nodeText(mapValue(track, "lang"))};
                        if (type == QLatin1String("audio"))
                            m_audioTracks.append(t);
                        else if (type == QLatin1String("sub"))
                            subs.append(t);
                    }
                }
            }
            // With embedded subtitles the list offers "no track" first.
            if (!subs.isEmpty())
                subs.prepend(MediaTrack{QStringLiteral("no"), {}, {}});
            m_subtitleTracks = subs;
            Q_EMIT tracksChanged();
            break;
        }
        default:
            break;
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *msg = static_cast<mpv_event_log_message *>(event.data);
        // Messages are logged as warnings whatever their mpv level, with the text passed through
        // redactUrl.
        qCWarning(lcPlayback).noquote() << "mpv" << msg->prefix << ":"
                                        << redactUrl(QString::fromUtf8(msg->text).trimmed());
        break;
    }
    case MPV_EVENT_SHUTDOWN:
        break;
    default:
        break;
    }
}

void MpvEngine::handleEndFile(const mpv_event &event)
{
    const auto *end = static_cast<mpv_event_end_file *>(event.data);
    const qint64 entryId = end->playlist_entry_id;
    // stop() sets the current entry to -1, so the end of a stopped stream also lands here and
    // settles its open as replaced.
    if (entryId != m_currentEntry) {
        // A replaced stream: settle its open quietly; the view dropped it already.
        finishOpen(entryId, QStringLiteral("Replaced by a newer stream."));
        return;
    }
    // A promise still pending means FILE_LOADED never came, so the stream ended during its open.
    const bool opening = m_pendingOpens.contains(entryId);
    m_opening = false;
    m_playbackStarted = false;
    updateFlags();
    if (end->reason == MPV_END_FILE_REASON_ERROR) {
        const QString text = QStringLiteral("Playback failed: %1").arg(QString::fromUtf8(mpv_error_string(end->error)));
        qCWarning(lcPlayback) << "stream failed, entry" << entryId << ":" << text;
        finishOpen(entryId, text);
        Q_EMIT errorOccurred(text);
    } else if (end->reason == MPV_END_FILE_REASON_EOF) {
        finishOpen(entryId, QStringLiteral("The stream ended before it started."));
        if (opening)
            Q_EMIT errorOccurred(QStringLiteral("The stream ended before it started."));
        else
            Q_EMIT endOfFile();
    } else {
        // Other end reasons settle a pending open but emit no signal.
        finishOpen(entryId, QStringLiteral("The stream was stopped."));
    }
}

void MpvEngine::updateFlags()
{
    // Both flags come from stored state and are signalled only when they change, so calling this
    // often costs little.
    const bool playing = m_playbackStarted && !m_pause && !m_eof;
    const bool buffering = m_opening || m_pausedForCache;
    if (playing != m_playing) {
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    }
    if (buffering != m_buffering) {
        m_buffering = buffering;
        Q_EMIT bufferingChanged(buffering);
    }
}

void MpvEngine::command(const QList<QByteArray> &args)
{
    // Any command before start() or after dispose() is dropped silently.
    if (!m_core || !m_started)
        return;
    std::vector<const char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(a.constData());
    // mpv expects the argument array to end with a null pointer.
    argv.push_back(nullptr);
    mpv_command_async(m_core.get(), 0, argv.data());
}

void MpvEngine::setPropertyAsync(const char *name, const QByteArray &value)
{
    if (!m_core || !m_started)
        return;
    const char *text = value.constData();
    // For MPV_FORMAT_STRING mpv takes the address of the string pointer. Failures are not
    // reported, since the reply event falls to handleEvent's default case.
    mpv_set_property_async(m_core.get(), 0, name, MPV_FORMAT_STRING, &text);
}

void MpvEngine::setVolume(double volume)
{
    // Clamped into 0 to 100: 130 is sent as 100 and -5 as 0.
    setPropertyAsync("volume", QByteArray::number(qBound(0.0, volume, 100.0)));
}

void MpvEngine::setRate(double rate)
{
    setPropertyAsync("speed", QByteArray::number(rate));
}

void MpvEngine::playPause()
{
    // cycle flips mpv's own pause flag, so the result follows mpv's state rather than m_pause.
    command({"cycle", "pause"});
}

void MpvEngine::pause()
{
    setPropertyAsync("pause", "yes");
}

void MpvEngine::stop()
{
    m_opening = false;
    m_playbackStarted = false;
    // -1 matches no entry, so events from the stopped stream no longer update position, duration
    // or flags.
    m_currentEntry = -1;
    if (m_queued) {
        m_queued->promise->setException(AppError(QStringLiteral("The stream was stopped.")));
        m_queued->promise->finish();
        m_queued.reset();
    }
    updateFlags();
    command({"stop"});
}

void MpvEngine::play()
{
    setPropertyAsync("pause", "no");
}

// A URL that fails isPlayableStreamUrl is dropped without any report.
void MpvEngine::appendAudioFile(const QString &url)
{
    // Like the streams it goes with: network addresses only.
    if (isPlayableStreamUrl(url))
        command({"change-list", "audio-files", "append", url.trimmed().toUtf8()});
}

// Addresses rejected by isPlayableStreamUrl are ignored silently.
void MpvEngine::addAudioTrack(const QString &url)
{
    if (isPlayableStreamUrl(url))
        command({"audio-add", url.trimmed().toUtf8(), "select"});
}

void MpvEngine::seek(double seconds)
{
    // Negative targets are clamped to 0; the target is an absolute time in seconds.
    command({"seek", QByteArray::number(qMax(0.0, seconds)), "absolute"});
}

void MpvEngine::selectAudioTrack(const QString &id)
{
    setPropertyAsync("aid", id.toUtf8());
}

void MpvEngine::selectSubtitleTrack(const QString &id)
{
    setPropertyAsync("sid", id.toUtf8());
}

void MpvEngine::setProperty(const QString &name, const QString &value)
{
    if (isFileListOption(name)) {
        // As text, "" is a list of one empty path and a URL splits at its ":": lists change only
        // item by item (appendAudioFile) or are cleared.
        if (value.isEmpty())
            command({"change-list", name.toUtf8(), "clr", ""});
        else
            qCWarning(lcPlayback) << "refusing a text value for the list option" << name;
        return;
    }
    // Every other property is set asynchronously as text, and failures go unreported.
    setPropertyAsync(name.toUtf8().constData(), value.toUtf8());
}

QString MpvEngine::propertyText(const QString &name) const
{
    if (!m_core)
        return {};
    // An unreadable property gives an empty text.
    char *text = mpv_get_property_string(m_core.get(), name.toUtf8().constData());
    const QString out = QString::fromUtf8(text);
    mpv_free(text);
    return out;
}

QStringList MpvEngine::propertyPairs(const QString &name) const
{
    QStringList out;
    if (!m_core)
        return out;
    mpv_node node{};
    if (mpv_get_property(m_core.get(), name.toUtf8().constData(), MPV_FORMAT_NODE, &node) < 0)
        return out;
    // Only a map yields entries, each as "key=value" rendered by nodeText; any other format gives
    // an empty list.
    if (node.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < node.u.list->num; ++i)
            out.append(QString::fromUtf8(node.u.list->keys[i]) + QLatin1Char('=') + nodeText(&node.u.list->values[i]));
    }
    mpv_free_node_contents(&node);
    return out;
}

void MpvEngine::expectRenderContext()
{
    // Must be called before open() to matter, since open() reads it to choose between waiting and
    // loading.
    m_waitForRenderContext = true;
}

void MpvEngine::holdForRenderContext()
{
    // A surface that never gets drawn must not hold the stream back for long; the wait is for
    // the queued open, however long the surface has existed without one.
    if (!m_renderContextWait) {
        m_renderContextWait = new QTimer(this);
        m_renderContextWait->setSingleShot(true);
        m_renderContextWait->setInterval(renderContextWaitMs);
        connect(m_renderContextWait, &QTimer::timeout, this, [this] {
            if (m_waitForRenderContext)
                renderContextReady();
        });
    }
    // A running timer is not restarted, so further opens during the wait do not extend it.
    if (!m_renderContextWait->isActive())
        m_renderContextWait->start();
}

void MpvEngine::renderContextReady()
{
    // The flag stays cleared, so every later open loads immediately.
    m_waitForRenderContext = false;
    if (m_renderContextWait)
        m_renderContextWait->stop();
    loadPending();
}

void MpvEngine::frameRendered()
{
    // The first picture mpv handed over once the new stream's video was configured.
    if (!m_firstFrameReported && m_videoConfigured && m_activeEntry == m_currentEntry) {
        m_firstFrameReported = true;
        Q_EMIT firstFrameRendered();
    }
}

void MpvEngine::dispose()
{
    if (!m_core)
        return;
    // Cleared first so mpv no longer queues drainEvents; a call already queued finds no core and
    // returns.
    mpv_set_wakeup_callback(m_core.get(), nullptr, nullptr);
    // Keys are copied first because finishOpen removes entries from the map during the loop.
    const auto pending = m_pendingOpens.keys();
    for (qint64 id : pending)
        finishOpen(id, QStringLiteral("The player was closed."));
    if (m_queued) {
        m_queued->promise->setException(AppError(QStringLiteral("The player was closed.")));
        m_queued->promise->finish();
        m_queued.reset();
    }
    // Resetting runs createCore's deleter, which tears the core down off this thread.
    m_core.reset();
}

} // namespace zelvani
