#include "downloads.h"

#include "apperror.h"
#include "bodywriter.h"
#include "cataloguelog.h"
#include "futureutil.h"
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
// A download fails once fewer than 1 KiB arrived in the last 30 s: a trickle (a few bytes a
// second) would otherwise keep the load going for ever.
constexpr int kStallWindowMs = 30 * 1000;
constexpr qint64 kStallMinBytes = 1024;
// The largest body stored (after inflating); real guides stay far below it.
constexpr qint64 kMaxDownloadBytes = qint64(4) << 30;

struct DownloadOutcome {
    bool ok = false;
    int status = 0;     // the HTTP status when an answer came
    QString error;      // why it failed, when it did (transfer or file)
};

struct DownloadState {
    quint64 token = 0;
    QString temp;
    std::shared_ptr<BodyWriter> writer;
    std::shared_ptr<BodyPacer> pacer = std::make_shared<BodyPacer>(kWriterBacklogBytes);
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
// The body is written, and a gzip body inflated, by a BodyWriter off the UI thread.
QFuture<DownloadOutcome> fetchIntoFile(const QString &url, const QString &target, int connectTimeoutMs, qint64 minSize,
                                       bool playlist, ProgressCallback onProgress)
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
    request.stallWindowMs = kStallWindowMs;
    request.stallMinBytes = kStallMinBytes;
    request.maxBodyBytes = kMaxDownloadBytes;
    request.pacer = state->pacer;
    request.onHead = [state, playlist](const HttpResponse &head) {
        if (!head.isSuccess())
            return false; // the body is not read
        BodyWriterOptions options;
        options.path = state->temp;
        options.sniffGzip = true;
        options.maxBytes = kMaxDownloadBytes;
        options.watchPlaylistLine = playlist;
        options.pacer = state->pacer;
        state->writer = BodyWriter::open(options, &state->error);
        return bool(state->writer);
    };
    request.onChunk = [state, client](const QByteArray &chunk) {
        state->writer->write(chunk);
        if (state->writer->failed())
            client->abortAll(); // the writer's reason is the one given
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
        if (state->writer && !outcome.ok)
            state->writer->abandon();
        if (ownsTemp(*state)) {
            activeDownloads().remove(state->temp);
            if (!outcome.ok)
                QFile::remove(state->temp); // a failure here is of no consequence
        }
        client->abortAll();
        client->deleteLater();
        return outcome;
    };
    // The result of the writer (when the body was read), as this download's outcome.
    auto written = [state, target, minSize, playlist, finish](const BodyWriteResult &result) {
        DownloadOutcome outcome;
        outcome.status = 200;
        if (!ownsTemp(*state))
            outcome.error = QStringLiteral("Superseded by a newer download");
        else if (!result.ok)
            outcome.error = result.error;
        else if (result.bytes < minSize)
            outcome.error = QStringLiteral("The download is too short");
        else if (playlist && !result.hasPlaylistLine)
            outcome.error = notAPlaylistMessage();
        else if (!replaceFile(state->temp, target))
            outcome.error = QStringLiteral("Cannot replace %1").arg(target);
        else
            outcome.ok = true;
        return finish(outcome);
    };

    SharedPromise<DownloadOutcome> done;
    whenDone(
        client->get(std::move(request)), client,
        [state, finish, written, done, client](const HttpResponse &response) {
            DownloadOutcome outcome;
            outcome.status = response.status;
            if (!ownsTemp(*state)) {
                outcome.error = QStringLiteral("Superseded by a newer download");
            } else if (!state->error.isEmpty()) {
                outcome.error = state->error;
            } else if (response.isSuccess() && state->writer) {
                whenDone(
                    state->writer->finish(), client,
                    [written, done](const BodyWriteResult &result) { done.resolve(written(result)); },
                    [finish, done](std::exception_ptr error) {
                        DownloadOutcome failed;
                        failed.error = errorMessage(error);
                        done.resolve(finish(failed));
                    });
                return;
            }
            done.resolve(finish(outcome));
        },
        [state, finish, done, client](std::exception_ptr error) {
            if (!state->writer || !state->writer->failed()) {
                DownloadOutcome outcome;
                outcome.error = errorMessage(error);
                done.resolve(finish(outcome));
                return;
            }
            // The writer stopped the transfer: its own reason tells why.
            whenDone(
                state->writer->finish(), client,
                [finish, done](const BodyWriteResult &result) {
                    DownloadOutcome outcome;
                    outcome.error = result.error;
                    done.resolve(finish(outcome));
                },
                [finish, done](std::exception_ptr) { done.resolve(finish(DownloadOutcome{})); });
        });
    return done.future();
}

} // namespace

QString notAPlaylistMessage()
{
    return QStringLiteral("The server did not send a playlist.");
}

void abortDownloadInto(const QString &targetFile)
{
    const auto it = activeDownloads().constFind(targetFile + QStringLiteral(".downloading"));
    if (it != activeDownloads().constEnd() && it->client)
        it->client->abortAll();
}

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
    return fetchIntoFile(url, targetFile, 30 * 1000, 0, true, std::move(onProgress)).then([](const DownloadOutcome &outcome) {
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
    return fetchIntoFile(url, targetFile, 25 * 1000, 64, false, {}).then([](const DownloadOutcome &outcome) {
        if (!outcome.ok)
            qCInfo(lcCatalogue) << "Guide download failed:" << outcome.status << outcome.error;
        return outcome.ok;
    });
}

} // namespace zelvani
