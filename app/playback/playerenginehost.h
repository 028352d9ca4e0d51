#pragma once

// The engine of one player page from creation to release: made on first use (the video surface
// holds it before the first open), started with the screen-saver inhibitor that follows the
// page's playing flag, the page's subscriptions to its reports, and the release that detaches
// them and lets the instance wind down. The player view and the trailer page both keep one.

#include "mediaengine.h"

#include <QList>

#include <functional>
#include <memory>

namespace zelvani {

class ScreenSaverInhibitor;

class PlayerEngineHost
{
public:
    using Factory = std::function<std::shared_ptr<MediaEngine>()>;

    explicit PlayerEngineHost(Factory make);
    ~PlayerEngineHost();
    PlayerEngineHost(const PlayerEngineHost &) = delete;
    PlayerEngineHost &operator=(const PlayerEngineHost &) = delete;

    // Made on first use; null once released.
    MediaEngine *engine() const;
    // The engine if one has been made, without making one.
    MediaEngine *current() const { return m_engine.get(); }
    // Takes this engine instead of making one, while none has been made.
    void adopt(std::shared_ptr<MediaEngine> engine);

    // Starts the engine (made now if need be) and the inhibitor, named after what plays. False,
    // with the engine's reason, when the engine did not start.
    bool start(const QString &screenSaverReason, QString *error);
    // The page's connections to the engine's reports, cut at the release.
    void subscribe(QList<QMetaObject::Connection> subscriptions);
    // Keeps the screen awake while the page plays (once started).
    void setPlaying(bool playing);
    // Cuts the subscriptions, lets the screen sleep again and releases the engine; final.
    void release();

private:
    Factory m_make;
    mutable std::shared_ptr<MediaEngine> m_engine;
    QList<QMetaObject::Connection> m_subscriptions;
    std::unique_ptr<ScreenSaverInhibitor> m_screenSaver;
    bool m_released = false;
};

} // namespace zelvani
