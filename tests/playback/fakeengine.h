/*
 * A scripted MediaEngine for tests that drive playback code without libmpv. Every command the code
 * under test sends is recorded as text in `calls`, and every option in `options`. Each open hands
 * back the future of a promise the test keeps in `opens`; it stays running until the test settles
 * it with succeedOpen or failOpen. The report methods raise the engine's signals, so the test
 * decides when playing, buffering, position, errors or end of file arrive. Track lists and current
 * track ids come from plain fields the test fills in.
 */
#pragma once

// A scripted media engine: records every call, and lets the test settle each open and send the
// engine's reports by hand.

#include "apperror.h"
#include "mediaengine.h"

#include <QPromise>
#include <QStringList>

#include <memory>

namespace zelvani {

class FakeEngine : public MediaEngine
{
public:
    struct Open {
        QString url;
        StreamHeaders headers;
        std::shared_ptr<QPromise<void>> promise;
    };

    bool native = true;
    // setOption records every pair, rejected ones included, and returns false only for names
    // listed here.
    QStringList rejectedOptions;
    QList<std::pair<QString, QString>> options;
    QList<Open> opens;
    QStringList calls; // "volume 50", "rate 1.5", "seek 10", "playPause", "pause", "stop", "dispose", ...
    // When set, every open fails at once with this message.
    QString failOpensWith;
    QList<MediaTrack> audio;
    QList<MediaTrack> subs;
    // aid and sid are what currentAudioTrack and currentSubtitleTrack report.
    QString aid;
    QString sid;

    bool isNative() const override { return native; }
    bool setOption(const QString &name, const QString &value) override
    {
        options.append({name, value});
        return !rejectedOptions.contains(name);
    }
    // Start always succeeds and never writes the error text.
    bool start(QString *) override { return true; }

    // QPromise cannot be copied, so it is held by shared_ptr to let Open sit in a QList. The
    // promise is started first, so its future reads as running until the test settles it.
    QFuture<void> open(const QString &url, const StreamHeaders &headers) override
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        opens.append({url, headers, promise});
        // With failOpensWith set, the open just appended fails before its future is returned.
        if (!failOpensWith.isEmpty())
            failOpen(opens.size() - 1, failOpensWith);
        return promise->future();
    }

    // The index is not range-checked; it counts opens in the order they were made.
    void succeedOpen(qsizetype index)
    {
        opens[index].promise->finish();
    }
    void failOpen(qsizetype index, const QString &message = QStringLiteral("loading failed"))
    {
        // The exception is set before finish, so the future ends carrying an AppError with that
        // message.
        opens[index].promise->setException(AppError(message));
        opens[index].promise->finish();
    }
    QStringList openedUrls() const
    {
        QStringList urls;
        for (const Open &o : opens)
            urls << o.url;
        return urls;
    }

    // Numbers go through QString::arg, so setRate(1.5) records "rate 1.5" and seek(10.0) records
    // "seek 10".
    void setVolume(double v) override { calls << QStringLiteral("volume %1").arg(v); }
    void setRate(double r) override { calls << QStringLiteral("rate %1").arg(r); }
    void playPause() override { calls << QStringLiteral("playPause"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void stop() override { calls << QStringLiteral("stop"); }
    void seek(double s) override { calls << QStringLiteral("seek %1").arg(s); }
    void selectAudioTrack(const QString &id) override { calls << QStringLiteral("aid ") + id; }
    void selectSubtitleTrack(const QString &id) override { calls << QStringLiteral("sid ") + id; }
    // Recorded as "name value" with no prefix, unlike the track selections above.
    void setProperty(const QString &name, const QString &value) override { calls << name + QLatin1Char(' ') + value; }
    void dispose() override { calls << QStringLiteral("dispose"); }
    void play() override { calls << QStringLiteral("play"); }
    void appendAudioFile(const QString &url) override { calls << QStringLiteral("change-list audio-files append ") + url; }
    void addAudioTrack(const QString &url) override { calls << QStringLiteral("audio-add ") + url; }

    QList<MediaTrack> audioTracks() const override { return audio; }
    QList<MediaTrack> subtitleTracks() const override { return subs; }
    QString currentAudioTrack() const override { return aid; }
    QString currentSubtitleTrack() const override { return sid; }

    // Reports, as the engine's threads would post them.
    void reportPlaying(bool p) { Q_EMIT playingChanged(p); }
    // Each report emits on the calling thread, so receivers in the same thread run before the call
    // returns.
    void reportBuffering(bool b) { Q_EMIT bufferingChanged(b); }
    void reportVolume(double v) { Q_EMIT volumeChanged(v); }
    void reportPosition(double s) { Q_EMIT positionChanged(s); }
    void reportDuration(double s) { Q_EMIT durationChanged(s); }
    void reportError(const QString &t) { Q_EMIT errorOccurred(t); }
    void reportEndOfFile() { Q_EMIT endOfFile(); }
    void reportCompleted(bool c) { Q_EMIT completedChanged(c); }
};

} // namespace zelvani
