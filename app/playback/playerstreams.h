#pragma once

// Which of an entry's two stream URLs to open, and what follows a failed open: the entry's other
// URL once per play, then, for live entries only, two reconnects of the URL opened last, then
// giving up. Plain state without timers or engine, so every player of an entry decides alike.

#include "librarymodel.h"
#include "mediaengine.h"

namespace zelvani {

// Every stream open carries this one header.
StreamHeaders playerStreamHeaders();
// The error panel's text once every attempt has failed.
QString streamUnavailableText();
// The on-screen message of the n-th live reconnect.
QString reconnectMessage(int attempt);
inline constexpr int reconnectDelayMs = 1200;
inline constexpr int maxReconnects = 2;

bool hasAlternateStream(const PlaylistEntry &entry);
// The URL names an HLS playlist.
bool isHlsUrl(const QString &url);

struct StreamChoice {
    QString url;
    bool isHls = false;
};

class StreamFailover
{
public:
    enum class Step { OtherUrl, Reconnect, GiveUp };
    struct Decision {
        Step step = Step::GiveUp;
        StreamChoice stream; // OtherUrl: the URL to open now
        int attempt = 0;     // Reconnect: 1 or 2
    };

    // A new play of the entry: the preferred URL, with a fresh failover and fresh reconnects.
    StreamChoice start(const PlaylistEntry &entry, bool preferHls);
    // The URL the latest open used (a reconnect opens it again).
    StreamChoice current(const PlaylistEntry &entry) const;
    // The next step after a failure of the latest open.
    Decision next(const PlaylistEntry &entry);
    // The stream plays: the reconnects are available again (the failover is not).
    void playbackStarted() { m_reconnectAttempts = 0; }

    bool alternateTried() const { return m_alternateTried; }
    int reconnectAttempts() const { return m_reconnectAttempts; }

private:
    bool m_alternateTried = false;
    // Which of the entry's two URLs the latest open used.
    bool m_openedAlternate = false;
    int m_reconnectAttempts = 0;
};

} // namespace zelvani
