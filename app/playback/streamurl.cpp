/*
 * Checks whether a stream address can be played, and blanks the paths, queries and credentials out
 * of addresses in log text.
 */
#include "streamurl.h"

#include "mediaengine.h"

#include <QRegularExpression>
#include <QUrl>

namespace zelvani {

bool isPlayableStreamUrl(const QString &url)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("udp")
        || scheme == QLatin1String("rtp");
}

QString redactStreamText(const QString &text)
{
    // Group 1 is the scheme and group 2 the authority; the authority ends at whitespace, a slash,
    // "?", "#" or a quote. The rest of the address, up to whitespace or a quote, is dropped.
    static const QRegularExpression address(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.-]*)://([^\s/?#'"]*)[^\s'"]*)"));
    QString out;
    qsizetype last = 0;
    auto it = address.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += text.mid(last, match.capturedStart() - last);
        QString authority = match.captured(2);
        const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
        if (at >= 0)
            authority = authority.mid(at + 1);
        out += match.captured(1) + QStringLiteral("://") + authority + QStringLiteral("/...");
        last = match.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

} // namespace zelvani
