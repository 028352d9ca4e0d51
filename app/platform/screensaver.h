#pragma once

// Keeps the desktop's screen saver away while a stream plays. On Linux it asks the session's
// org.freedesktop.ScreenSaver service; without a session bus or service it does nothing.

#include <QString>

#include <memory>

namespace zelvani {

class ScreenSaverInhibitor
{
public:
    explicit ScreenSaverInhibitor(QString reason);
    ~ScreenSaverInhibitor();

    void setInhibited(bool inhibited);
    bool isInhibited() const { return m_wanted; }

private:
    struct Session;
    QString m_reason;
    bool m_wanted = false;
    std::shared_ptr<Session> m_session;
};

} // namespace zelvani
