/*
 * Downloads one update package into a staging folder and resolves a QFuture with the stored path.
 * HttpClient callbacks on the UI thread feed PackageDownload, which counts bytes, reports progress
 * and watches for cancellation. Every file step (open, write with hashing, flush, close, verify,
 * rename) is posted to a SerialQueue, so disk work runs in order off the UI thread. The writer's
 * atomic failed flag is the only state both sides read. Data goes to a ".part" file, its SHA-256
 * must match the manifest, and only then is it renamed; on every failure path the part file is
 * removed and the future is rejected.
 */
#include "updatedownload.h"

#include "apperror.h"
#include "httpclient.h"
#include "platformpaths.h"
#include "updatecontext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <deque>

namespace zelvani {

namespace {

// At most about ten reports a second. The first chunk always reports, because the timer is not yet
// valid, and so does the chunk that reaches the total.
constexpr int kReportGapMs = 99; // a report only when more than this has passed since the last
// The timer polls for cancellation, so a stalled transfer that delivers no chunks can still be
// stopped.
constexpr int kCancelPollMs = 50;

// Tasks run one after the other, in the order posted, on the shared thread pool (which the
// application waits for when it ends).
class SerialQueue : public std::enable_shared_from_this<SerialQueue>
{
public:
    // Only a post onto an idle queue starts a drain. m_running is set under the lock, so two posts
    // cannot start two drains.
    void post(std::function<void()> task)
    {
        QMutexLocker lock(&m_mutex);
        m_tasks.push_back(std::move(task));
        if (std::exchange(m_running, true))
            return;
        lock.unlock();
        // The shared_from_this capture keeps the queue alive until its drain ends, even after the
        // download releases it. The queue must therefore be owned by a shared_ptr.
        QThreadPool::globalInstance()->start([self = shared_from_this()] { self->drain(); });
    }

private:
    // A task runs outside the lock so new tasks can be posted meanwhile. m_running is cleared
    // under the same lock that saw the empty deque, so a later post always starts a new drain and
    // no task is left behind.
    void drain()
    {
        for (;;) {
            std::function<void()> task;
            {
                QMutexLocker lock(&m_mutex);
                if (m_tasks.empty()) {
                    m_running = false;
                    return;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    QMutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_running = false;
};

// The file and the digest; touched only by the queue's tasks.
struct PackageWriter {
    QFile file;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    // Atomic because the queue thread sets it while the UI thread reads it in takeChunk.
    std::atomic<bool> failed = false;
    QString error; // set before `failed`
};

using Promise = std::shared_ptr<QPromise<QString>>;

// The AppError carries the message to whoever reads the future's result.
void reject(const Promise &promise, const QString &message)
{
    promise->setException(std::make_exception_ptr(AppError(message)));
    promise->finish();
}

// The UI thread's side of one download.
struct PackageDownload {
    UpdatePackage package;
    QString finalPath;
    QString partPath;
    std::function<bool()> cancelled;
    std::function<void(const UpdateProgress &)> onProgress;
    Promise promise = std::make_shared<QPromise<QString>>();
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>();
    std::shared_ptr<PackageWriter> writer = std::make_shared<PackageWriter>();
    HttpClient *client = nullptr;
    qint64 received = 0;
    qint64 total = 0;
    QElapsedTimer sinceReport;
    bool cancelRequested = false;
    bool writeFailed = false;

    void stopTransfer()
    {
        // Not from inside the reply's own signal.
        QMetaObject::invokeMethod(client, &HttpClient::abortAll, Qt::QueuedConnection);
    }

    bool checkCancelled()
    {
        // The callback is asked only until it first returns true, after which the transfer is
        // stopped just once.
        if (!cancelRequested && cancelled && cancelled()) {
            cancelRequested = true;
            stopTransfer();
        }
        return cancelRequested;
    }

    void openFile()
    {
        // The task captures the writer and the path by value and never touches PackageDownload.
        // Truncate discards any leftover content.
        queue->post([writer = writer, path = partPath] {
            writer->file.setFileName(path);
            if (!writer->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                writer->error = QStringLiteral("Cannot write %1: %2").arg(path, writer->file.errorString());
                writer->failed = true;
            }
        });
    }

    void takeChunk(const QByteArray &chunk)
    {
        // After a cancel or a write failure, later chunks are neither written nor counted.
        if (cancelRequested || writeFailed || checkCancelled())
            return;
        // A write failure on the queue is seen here only at the next chunk. The queued task also
        // checks the flag, so chunks already posted are skipped.
        if (writer->failed) {
            writeFailed = true;
            stopTransfer();
            return;
        }
        queue->post([writer = writer, chunk] {
            if (writer->failed)
                return;
            if (writer->file.write(chunk) != chunk.size()) {
                writer->error = QStringLiteral("Cannot write %1: %2").arg(writer->file.fileName(), writer->file.errorString());
                writer->failed = true;
                return;
            }
            writer->hash.addData(chunk);
        });
        received += chunk.size();
        // With a total of 1000, the chunk that brings received to 1000 reports at once, whatever
        // the gap.
        const bool due = !sinceReport.isValid() || sinceReport.elapsed() > kReportGapMs || (total > 0 && received >= total);
        if (due) {
            sinceReport.start();
            if (onProgress)
                onProgress({QStringLiteral("downloading"), received, total});
        }
    }

    // Closes and removes the partial file, then fails with `message` (a write error wins over it
    // unless the user cancelled).
    void failAfterCleanup(QString message)
    {
        // cancelRequested is copied now, so a cancel keeps its message even when a write had also
        // failed.
        queue->post([writer = writer, promise = promise, path = partPath, message, cancelled = cancelRequested] {
            if (writer->file.isOpen())
                writer->file.close();
            QFile::remove(path);
            reject(promise, !cancelled && writer->failed ? writer->error : message);
        });
    }

    void verifyAndKeep()
    {
        if (onProgress)
            onProgress({QStringLiteral("verifying"), received, total});
        // Posted after every chunk task, so queue order ensures all data has been written and
        // hashed before the flush and the digest.
        queue->post([writer = writer, promise = promise, part = partPath, target = finalPath,
                     expected = package.sha256.toLower()] {
            if (!writer->failed && !writer->file.flush()) {
                writer->error = QStringLiteral("Cannot write %1: %2").arg(part, writer->file.errorString());
                writer->failed = true;
            }
            writer->file.close();
            if (writer->failed) {
                QFile::remove(part);
                reject(promise, writer->error);
                return;
            }
            // Always compared: a manifest without a digest does not vouch for any file.
            const QString digest = QString::fromLatin1(writer->hash.result().toHex());
            // Both sides are lower case (toHex output and the lowered manifest value), so the
            // comparison ignores the manifest's letter case.
            if (expected.isEmpty() || digest != expected) {
                QFile::remove(part);
                reject(promise, QStringLiteral("Checksum verification failed. Please retry the download."));
                return;
            }
            // An older file with the same name is removed first, so it cannot block the rename.
            QFile::remove(target);
            if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
                QFile::remove(part);
                reject(promise, QStringLiteral("Cannot store the update as %1").arg(target));
                return;
            }
            promise->addResult(target);
            promise->finish();
        });
    }
};

} // namespace

// A manifest name is used only as one plain name. "../x.zip", "a/b", "C:x" or an empty name fall
// back to the fixed name, so the file stays inside the staging folder.
QString packageFileName(const UpdatePackage &package)
{
    const QString &name = package.filename;
    const bool plain = !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'\\')
        && !name.contains(u'/') && !name.contains(u':');
    return plain ? name : QStringLiteral("ZelvaniPlayer-Update.bin");
}

QFuture<QString> downloadUpdatePackage(const UpdatePackage &package, std::function<bool()> cancelled,
                                       std::function<void(const UpdateProgress &)> onProgress,
                                       const PackageDownloadOptions &options)
{
    // The job is shared. The final continuation holds it strongly until the transfer ends, while
    // the other callbacks hold weak references and do nothing once it is gone.
    auto job = std::make_shared<PackageDownload>();
    // The promise is started before any early rejection, so every return gives the caller a future
    // that finishes.
    job->promise->start();
    QFuture<QString> future = job->promise->future();
    job->package = package;
    job->cancelled = std::move(cancelled);
    job->onProgress = std::move(onProgress);
    job->total = package.size;

    if (!platform::ensurePrivateDirectory(options.stagingDir)) {
        reject(job->promise, QStringLiteral("Cannot create the update folder %1").arg(options.stagingDir));
        return future;
    }
    job->finalPath = QDir(options.stagingDir).filePath(packageFileName(package));
    job->partPath = job->finalPath + QStringLiteral(".part");
    QFile::remove(job->partPath); // a stale one from an earlier attempt
    if (!isSecureUpdateUrl(package.url)) {
        reject(job->promise, QStringLiteral("Updates need a secure (https) server."));
        return future;
    }

    job->client = new HttpClient; // this download's own client, closed at its end
    // Parented to the client, so the timer is deleted with the client at the end of the download.
    auto *poll = new QTimer(job->client);
    QObject::connect(poll, &QTimer::timeout, job->client, [weak = std::weak_ptr(job)] {
        if (auto job = weak.lock())
            job->checkCancelled();
    });
    poll->start(kCancelPollMs);

    HttpRequest request(package.url);
    request.headers = {{"User-Agent", "ZelvaniPlayer/1.1"}};
    request.headDeadlineMs = options.headDeadlineMs;
    // A non-200 head returns false, so no body is read and no file is opened. A present,
    // non-negative Content-Length replaces the manifest's size as the total.
    request.onHead = [weak = std::weak_ptr(job)](const HttpResponse &head) {
        auto job = weak.lock();
        if (!job || head.status != 200)
            return false; // the body is not read
        bool known = false;
        const qint64 length = head.header("Content-Length").trimmed().toLongLong(&known);
        if (known && length >= 0)
            job->total = length;
        // Posted before any chunk task, so the file is open before the first write on the queue.
        job->openFile();
        return true;
    };
    request.onChunk = [weak = std::weak_ptr(job)](const QByteArray &chunk) {
        if (auto job = weak.lock())
            job->takeChunk(chunk);
    };
    // The continuation runs in the client's context, and the client is deleted only after it
    // returns.
    job->client->get(std::move(request)).then(job->client, [job](QFuture<HttpResponse> done) {
        job->client->deleteLater();
        std::optional<HttpResponse> response;
        QString transferError;
        try {
            response = done.result();
        } catch (const AppError &error) {
            transferError = error.message();
        } catch (const std::exception &error) {
            transferError = QString::fromUtf8(error.what());
        }
        // Cancellation is checked first, so the abort it caused reports "Download cancelled" and
        // not the transfer error. A status other than 200, including one refused at the head,
        // fails with the HTTP code.
        if (job->cancelRequested)
            job->failAfterCleanup(QStringLiteral("Download cancelled"));
        else if (!response)
            job->failAfterCleanup(transferError);
        else if (response->status != 200)
            job->failAfterCleanup(QStringLiteral("Download failed (HTTP %1)").arg(response->status));
        else
            job->verifyAndKeep();
    });
    return future;
}

} // namespace zelvani
