/*
 * Picks which of an entry's URLs to open and what follows each failure, keeping two flags and a
 * counter between calls: start() resets them for a new play, next() advances them, and
 * playbackStarted() restores the reconnects.
 */
#include "playerstreams.h"

namespace zelvani {

StreamHeaders playerStreamHeaders()
{
    return {{QStringLiteral("User-Agent"), QStringLiteral("ZelvaniPlayer/1.2")}};
}

QString streamUnavailableText()
{
    return QStringLiteral("Stream unavailable right now.");
}

QString reconnectMessage(int attempt)
{
    return QStringLiteral("Reconnecting (") + QString::number(attempt) + QLatin1Char('/')
        + QString::number(maxReconnects) + QStringLiteral(")...");
}

bool hasAlternateStream(const PlaylistEntry &entry)
{
    return !entry.alternateUrl.isEmpty() && entry.alternateUrl != entry.url;
}

bool isHlsUrl(const QString &url)
{
    return url.toLower().contains(QLatin1String(".m3u8"));
}

StreamChoice StreamFailover::start(const PlaylistEntry &entry, bool preferHls)
{
    m_alternateTried = false;
    m_reconnectAttempts = 0;
    // With preferHls, an HLS or distinct alternate URL is opened first; otherwise the main URL is.
    m_openedAlternate = preferHls && (isHlsUrl(entry.alternateUrl) || hasAlternateStream(entry));
    return current(entry);
}

StreamChoice StreamFailover::current(const PlaylistEntry &entry) const
{
    const QString url = m_openedAlternate ? entry.alternateUrl : entry.url;
    return {url, isHlsUrl(url)};
}

StreamFailover::Decision StreamFailover::next(const PlaylistEntry &entry)
{
    // For a live entry with an alternate: failure 1 switches URL, failures 2 and 3 reconnect as
    // attempts 1 and 2, and failure 4 gives up.
    if (!m_alternateTried && hasAlternateStream(entry)) {
        m_alternateTried = true;
        // The other URL than the one that failed, never the same one again.
        m_openedAlternate = !m_openedAlternate;
        return {Step::OtherUrl, current(entry), 0};
    }
    if (entry.kind == MediaKind::Live && m_reconnectAttempts < maxReconnects)
        return {Step::Reconnect, current(entry), ++m_reconnectAttempts};
    return {};
}

} // namespace zelvani
