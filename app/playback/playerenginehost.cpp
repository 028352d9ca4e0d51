#include "playerenginehost.h"

#include "screensaver.h"

#include <QTimer>

namespace zelvani {

namespace {

// Runs one release step; a failure is skipped so the next step still runs.
template<typename F>
void guarded(F &&step)
{
    try {
        step();
    } catch (...) {
    }
}

// Releases an engine instance: volume 0, pause, 60 ms, stop, dispose; each step's failure is
// skipped. Runs detached; the instance lives until the last step.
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

} // namespace

PlayerEngineHost::PlayerEngineHost(Factory make) : m_make(std::move(make)) {}

PlayerEngineHost::~PlayerEngineHost()
{
    release();
}

MediaEngine *PlayerEngineHost::engine() const
{
    if (!m_engine && !m_released)
        m_engine = m_make();
    return m_engine.get();
}

void PlayerEngineHost::adopt(std::shared_ptr<MediaEngine> engine)
{
    if (!m_engine && !m_released)
        m_engine = std::move(engine);
}

bool PlayerEngineHost::start(const QString &screenSaverReason, QString *error)
{
    MediaEngine *e = engine();
    if (!e)
        return false;
    const bool started = e->start(error);
    m_screenSaver = std::make_unique<ScreenSaverInhibitor>(screenSaverReason);
    return started;
}

void PlayerEngineHost::subscribe(QList<QMetaObject::Connection> subscriptions)
{
    m_subscriptions = std::move(subscriptions);
}

void PlayerEngineHost::setPlaying(bool playing)
{
    if (m_screenSaver)
        m_screenSaver->setInhibited(playing);
}

void PlayerEngineHost::release()
{
    if (m_released)
        return;
    m_released = true;
    for (const auto &c : std::as_const(m_subscriptions))
        QObject::disconnect(c);
    m_subscriptions.clear();
    m_screenSaver.reset();
    releasePlayer(std::move(m_engine));
    m_engine.reset();
}

} // namespace zelvani
