#pragma once

// The video-site stream extractor: yt-dlp run as a subprocess, one process per client profile,
// arguments only (no shell), never asked to update itself. It is looked up on PATH at every
// request, so a newer copy earlier on PATH wins. A request that outlives its time-out is killed
// with its whole process group and reaped: no process outlives its fetch.

#include "trailerstreams.h"

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace zelvani {

// The predefined client profiles, asked in this order.
enum class TrailerClientProfile { AndroidApp, IosApp, AndroidVr, Web };
const QList<TrailerClientProfile> &trailerClientProfiles();
QString trailerClientName(TrailerClientProfile profile);

// A trailer key as the video site issues them: 11 characters of [A-Za-z0-9_-].
bool isValidTrailerKey(const QString &key);
// The trailer's watch page: path "/watch", the key (as given) percent-encoded as "v".
QUrl trailerWatchUrl(const QString &key);

// The argument list of one request: the key reaches yt-dlp only inside the watch URL after "--".
QStringList ytDlpArguments(const QString &key, TrailerClientProfile profile);

// yt-dlp's -J answer read into the four stream lists; none when it is not such an answer.
std::optional<TrailerManifest> parseYtDlpManifest(const QByteArray &json);

class TrailerExtractor : public QObject
{
    Q_OBJECT
public:
    explicit TrailerExtractor(QObject *parent = nullptr);
    ~TrailerExtractor() override;

    // The manifest of one trailer with one profile. Fails with the reason as its message: yt-dlp
    // missing, its last "ERROR:" line, an unsupported client, a time-out.
    QFuture<TrailerManifest> fetchManifest(const QString &key, TrailerClientProfile profile, int timeoutMs);
    // Ends every request in flight (their futures fail); the instance takes no new ones.
    void close();

    struct Request;

private:
    void finishRequest(const std::shared_ptr<Request> &request);
    void endRequest(const std::shared_ptr<Request> &request, const QString &failure);

    QList<std::shared_ptr<Request>> m_requests;
    bool m_closed = false;
};

} // namespace zelvani
