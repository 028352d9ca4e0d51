#include "downloads.h"

#include "apperror.h"
#include "cataloguelog.h"
#include "gzipinflater.h"
#include "httpclient.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QPromise>

#include <cstdio>
#include <memory>

namespace zelvani {

namespace {

constexpr int kProgressIntervalMs = 220;
// Neither downloader limits a body that stalls after the head; a long silence fails it instead
// of leaving the load hanging for ever.
constexpr int kStallLimitMs = 120 * 1000;

struct DownloadOutcome {
    bool ok = false;
    int status = 0;     // the HTTP status when an answer came
    QString error;      // why it failed, when it did (transfer or file)
};

struct DownloadState {
    quint64 token = 0;
    QString temp;
    QFile file;
    enum class Mode { Undecided, Plain, Gzip } mode = Mode::Undecided;
    QByteArray gzipBody;
    bool writeFailed = false;
    qint64 lastReportMs = 0; // the epoch: the first chunk always reports
    QString error;
};

QString megabytes(qint64 bytes, int decimals)
{
    return QString::number(double(bytes) / 1048576.0, 'f', decimals);
}

LoadProgress downloadReport(qint64 received, qint64 total)
{
    LoadProgress report;
    report.stage = QStringLiteral("downloading");
    if (total < 1) {
        report.message = QStringLiteral("Downloading · %1 MB").arg(megabytes(received, 2));
    } else {
        report.message = QStringLiteral("Downloading · %1 / %2 MB").arg(megabytes(received, 2), megabytes(total, 2));
        report.fraction = std::clamp(double(received) / double(total), 0.0, 0.99);
    }
    return report;
}

// The download that owns each temporary file (UI thread). A newer download to the same target
// ends the older one, which then leaves the file alone: two never write into one file.
struct ActiveDownload {
    quint64 token;
    QPointer<HttpClient> client;
};
QHash<QString, ActiveDownload> &activeDownloads()
{
    static QHash<QString, ActiveDownload> downloads;
    return downloads;
}

bool ownsTemp(const DownloadState &state)
{
    const auto it = activeDownloads().constFind(state.temp);
    return it != activeDownloads().constEnd() && it->token == state.token;
}

// Fetches url into target (through target + ".downloading"); never fails, answers an outcome.
QFuture<DownloadOutcome> fetchIntoFile(const QString &url, const QString &target, int connectTimeoutMs, qint64 minSize,
                                       ProgressCallback onProgress)
{
    auto *client = new HttpClient; // this download's own client, closed at its end
    auto state = std::make_shared<DownloadState>();
    state->temp = target + QStringLiteral(".downloading");
    static quint64 lastToken = 0;
    state->token = ++lastToken;
    if (const auto older = activeDownloads().constFind(state->temp); older != activeDownloads().constEnd() && older->client)
        older->client->abortAll();
    activeDownloads().insert(state->temp, {state->token, client});

    HttpRequest request(url);
    request.headers = {{"user-agent", "ZelvaniPlayer/1.1"}, {"accept-encoding", "gzip"}};
    request.headDeadlineMs = connectTimeoutMs;
    request.idleTimeoutMs = kStallLimitMs;
    request.onHead = [state](const HttpResponse &head) {
        if (!head.isSuccess())
            return false; // the body is not read
        state->file.setFileName(state->temp);
        if (!state->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state->error = QStringLiteral("Cannot write %1: %2").arg(state->temp, state->file.errorString());
            return false;
        }
        return true;
    };
    request.onChunk = [state](const QByteArray &chunk) {
        if (chunk.isEmpty())
            return;
        if (state->mode == DownloadState::Mode::Undecided)
            state->mode = chunk.size() >= 2 && uchar(chunk[0]) == 0x1f && uchar(chunk[1]) == 0x8b
                              ? DownloadState::Mode::Gzip
                              : DownloadState::Mode::Plain;
        if (state->mode == DownloadState::Mode::Gzip)
            state->gzipBody.append(chunk);
        else if (!state->writeFailed && state->file.write(chunk) != chunk.size())
            state->writeFailed = true;
    };
    if (onProgress) {
        request.onProgress = [state, onProgress](qint64 received, qint64 total) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (now - state->lastReportMs < kProgressIntervalMs)
                return;
            state->lastReportMs = now;
            onProgress(downloadReport(received, total));
        };
    }

    auto finish = [client, state](DownloadOutcome outcome) {
        if (state->file.isOpen())
            state->file.close();
        if (ownsTemp(*state)) {
            activeDownloads().remove(state->temp);
            if (!outcome.ok)
                QFile::remove(state->temp); // a failure here is of no consequence
        }
        client->abortAll();
        client->deleteLater();
        return outcome;
    };

    return client->get(std::move(request))
        .then(client,
              [state, target, minSize, finish](const HttpResponse &response) {
                  DownloadOutcome outcome;
                  outcome.status = response.status;
                  if (!ownsTemp(*state)) {
                      outcome.error = QStringLiteral("Superseded by a newer download");
                      return finish(outcome);
                  }
                  if (!state->error.isEmpty()) {
                      outcome.error = state->error;
                      return finish(outcome);
                  }
                  if (!response.isSuccess())
                      return finish(outcome);
                  if (state->mode == DownloadState::Mode::Gzip) {
                      QByteArray body = std::move(state->gzipBody);
                      const bool inflated = inflateGzip(body, [state](const char *data, qsizetype size) {
                          return state->file.write(data, size) == size;
                      });
                      if (!inflated) {
                          outcome.error = QStringLiteral("The download is not readable gzip data (%1)").arg(redactUrl(response.url));
                          return finish(outcome);
                      }
                  }
                  if (state->writeFailed || !state->file.flush()) {
                      outcome.error = QStringLiteral("Cannot write %1: %2").arg(state->temp, state->file.errorString());
                      return finish(outcome);
                  }
                  state->file.close();
                  if (QFile(state->temp).size() < minSize) {
                      outcome.error = QStringLiteral("The download is too short");
                      return finish(outcome);
                  }
                  if (!replaceFile(state->temp, target)) {
                      outcome.error = QStringLiteral("Cannot replace %1").arg(target);
                      return finish(outcome);
                  }
                  outcome.ok = true;
                  return finish(outcome);
              })
        .onFailed(client, [finish](const AppError &error) {
            DownloadOutcome outcome;
            outcome.error = error.message();
            return finish(outcome);
        });
}

} // namespace

bool replaceFile(const QString &from, const QString &to)
{
    // rename(2) replaces an existing target atomically; QFile::rename refuses one.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QFuture<void> downloadPlaylistFile(const QString &url, const QString &targetFile, ProgressCallback onProgress)
{
    if (!isHttpUrl(url)) {
        QPromise<void> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(AppError(QStringLiteral("Invalid playlist URL."))));
        promise.finish();
        return promise.future();
    }
    return fetchIntoFile(url, targetFile, 30 * 1000, 0, std::move(onProgress)).then([](const DownloadOutcome &outcome) {
        if (outcome.ok)
            return;
        if (outcome.error.isEmpty())
            throw AppError(QStringLiteral("Playlist server returned HTTP %1.").arg(outcome.status));
        throw AppError(outcome.error);
    });
}

QFuture<bool> downloadGuideFile(const QString &url, const QString &targetFile)
{
    if (!isHttpUrl(url))
        return QtFuture::makeReadyFuture(false);
    return fetchIntoFile(url, targetFile, 25 * 1000, 64, {}).then([](const DownloadOutcome &outcome) {
        if (!outcome.ok)
            qCInfo(lcCatalogue) << "Guide download failed:" << outcome.status << outcome.error;
        return outcome.ok;
    });
}

} // namespace zelvani
