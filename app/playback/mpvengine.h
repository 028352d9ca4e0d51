#pragma once

// The media engine over one libmpv handle. Options go in before start(); commands and property
// writes are asynchronous; mpv's wakeup callback only posts, and the events are drained on the
// UI thread, where every getter reads cached values. Failures of a stream are matched to the
// playlist entry id of the open they belong to, so reports of a replaced stream change nothing.

#include "mediaengine.h"

#include <QHash>
#include <QPromise>
#include <QStringList>

#include <memory>
#include <optional>

class QTimer;
struct mpv_handle;
struct mpv_event;

namespace zelvani {

struct MediaEngineConfig {
    qint64 demuxerBufferBytes = 64 * 1024 * 1024;
    QStringList protocolWhitelist = {QStringLiteral("udp"), QStringLiteral("rtp"), QStringLiteral("tcp"),
                                     QStringLiteral("tls"), QStringLiteral("data"), QStringLiteral("file"),
                                     QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("crypto")};
    QString logLevel = QStringLiteral("error");
    // Stay on the last picture at the end instead of closing the stream (the trailer's Replay).
    bool keepOpen = false;
};

// The core handle, shared by the engine and its render context (which must go first). The last
// owner schedules mpv_terminate_destroy on a worker thread.
using MpvCorePtr = std::shared_ptr<mpv_handle>;

// Once per process, before any engine: checks that libmpv can be created and started.
bool initialiseMediaEngine(QString *error);

class MpvEngine : public MediaEngine
{
    Q_OBJECT
public:
    explicit MpvEngine(const MediaEngineConfig &config = {}, QObject *parent = nullptr);
    ~MpvEngine() override;

    bool isNative() const override { return true; }
    bool setOption(const QString &name, const QString &value) override;
    bool start(QString *error) override;

    QFuture<void> open(const QString &url, const StreamHeaders &headers) override;
    void setVolume(double volume) override;
    void setRate(double rate) override;
    void playPause() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    void selectAudioTrack(const QString &id) override;
    void selectSubtitleTrack(const QString &id) override;
    void setProperty(const QString &name, const QString &value) override;
    void dispose() override;
    void play() override;
    void appendAudioFile(const QString &url) override;
    void addAudioTrack(const QString &url) override;

    QList<MediaTrack> audioTracks() const override { return m_audioTracks; }
    QList<MediaTrack> subtitleTracks() const override { return m_subtitleTracks; }
    QString currentAudioTrack() const override { return m_aid; }
    QString currentSubtitleTrack() const override { return m_sid; }

    // Reads back an option or property as text (diagnostics and tests).
    QString propertyText(const QString &name) const;
    // Reads a key-value list option, one "key=value" per pair.
    QStringList propertyPairs(const QString &name) const;

    // For the video surface: the core handle (null once disposed) and the render context's life.
    MpvCorePtr core() const { return m_core; }
    // Opens wait for renderContextReady(), at most renderContextWaitMs from when they are queued.
    static constexpr int renderContextWaitMs = 1500;
    void expectRenderContext();
    void renderContextReady();
    // A new picture was drawn (not a redraw of the last one).
    void frameRendered();

private:
    static void onWakeup(void *self);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void handleEndFile(const mpv_event &event);
    void loadPending();
    void holdForRenderContext();
    void finishOpen(qint64 entryId, const QString &failure);
    void updateFlags();
    void command(const QList<QByteArray> &args);
    void setPropertyAsync(const char *name, const QByteArray &value);

    MpvCorePtr m_core;
    bool m_started = false;
    bool m_waitForRenderContext = false;
    QTimer *m_renderContextWait = nullptr;

    // The latest open; events of other entries are stale.
    qint64 m_currentEntry = -1;
    qint64 m_activeEntry = -1;
    QHash<qint64, std::shared_ptr<QPromise<void>>> m_pendingOpens;
    // An open requested before the render context existed.
    struct Queued {
        QString url;
        StreamHeaders headers;
        std::shared_ptr<QPromise<void>> promise;
    };
    std::optional<Queued> m_queued;

    bool m_opening = false;
    bool m_playbackStarted = false;
    bool m_firstFrameReported = true;
    bool m_videoConfigured = false;
    bool m_pause = false;
    bool m_pausedForCache = false;
    bool m_eof = false;
    bool m_playing = false;
    bool m_buffering = false;
    double m_volume = 100;
    QList<MediaTrack> m_audioTracks;
    QList<MediaTrack> m_subtitleTracks;
    QString m_aid;
    QString m_sid;
};

} // namespace zelvani
