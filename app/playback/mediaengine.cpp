#include "mediaengine.h"

#include <QUrl>

namespace zelvani {

bool isPlayableStreamUrl(const QString &url)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !parsed.host().isEmpty();
    // Multicast addresses may leave the host out ("udp://@:1234").
    return scheme == QLatin1String("udp") || scheme == QLatin1String("rtp");
}

} // namespace zelvani
