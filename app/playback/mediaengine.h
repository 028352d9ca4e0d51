#pragma once

// The media engine as the player view sees it: one instance per view, options set before it
// starts, operations that never block the UI thread, and reports as signals. MpvEngine is the
// real one; tests drive the view with a scripted fake.

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <utility>

namespace zelvani {

struct MediaTrack {
    QString id; // "no" stands for "no track"
    QString title;
    QString language;

    friend bool operator==(const MediaTrack &, const MediaTrack &) = default;
};

using StreamHeaders = QList<std::pair<QString, QString>>;

class MediaEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether this is the native libmpv engine (the option tables apply only to it).
    virtual bool isNative() const = 0;
    // Before start() only; false when the engine rejects the option.
    virtual bool setOption(const QString &name, const QString &value) = 0;
    virtual bool start(QString *error) = 0;

    // Opens one stream and starts it; completes when it is loaded, fails with AppError.
    virtual QFuture<void> open(const QString &url, const StreamHeaders &headers) = 0;

    // Fire and forget: failures are not reported.
    virtual void setVolume(double volume) = 0;
    virtual void setRate(double rate) = 0;
    virtual void playPause() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(double seconds) = 0;
    virtual void selectAudioTrack(const QString &id) = 0;
    virtual void selectSubtitleTrack(const QString &id) = 0;
    virtual void setProperty(const QString &name, const QString &value) = 0;
    // Frees the native engine; nothing works afterwards.
    virtual void dispose() = 0;

    // Used by the trailer page; fire and forget as well.
    virtual void play() {}
    // Appends one item to the engine's "audio-files" list, whole: a URL is never put into the
    // list's text form, which splits at ":".
    virtual void appendAudioFile(const QString &url) { Q_UNUSED(url) }
    // Adds an audio track from a URL to the playing stream and selects it.
    virtual void addAudioTrack(const QString &url) { Q_UNUSED(url) }

    virtual QList<MediaTrack> audioTracks() const = 0;
    virtual QList<MediaTrack> subtitleTracks() const = 0;
    virtual QString currentAudioTrack() const = 0;
    virtual QString currentSubtitleTrack() const = 0;

Q_SIGNALS:
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void volumeChanged(double volume);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void errorOccurred(const QString &text);
    // The stream being played ended by itself (for a live stream this is a failure).
    void endOfFile();
    void tracksChanged();
    // The video surface painted the first picture of the latest open.
    void firstFrameRendered();
    // The stream reached its end and stays there (engines that keep the stream open at its end).
    void completedChanged(bool completed);
};

// Only these schemes are opened: provider URLs must not reach local files or devices.
bool isPlayableStreamUrl(const QString &url);

} // namespace zelvani
