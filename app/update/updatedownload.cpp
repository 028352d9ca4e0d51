/*
 * Streams an update package to a ".part" file on a worker thread while hashing it, and renames it
 * to its final name only when the SHA-256 matches the manifest. downloadUpdatePackage checks the
 * folder and URL, fills a Setup and moves a PackageDownloader onto a new QThread. There start
 * issues the request, takeHead opens the file, takeChunk writes and hashes, and finishTransfer
 * picks one outcome. Reports return through a relay QObject on the caller's thread; done queues
 * the relay's deletion and stops the thread.
 */
#include "updatedownload.h"

#include "apperror.h"
#include "httpclient.h"
#include "platformpaths.h"
#include "updatecontext.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace zelvani {

namespace {

// Tested as elapsed() > 99, so reports come at most about every 100 ms.
constexpr int kReportGapMs = 99; // a report only when more than this has passed since the last
constexpr int kCancelPollMs = 50;
// What may wait unread: a disk or digest slower than the network slows the socket down.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

using Promise = std::shared_ptr<QPromise<QString>>;

// Each failure path finishes the promise once, here or through fail.
void reject(const Promise &promise, const QString &message)
{
    promise->setException(std::make_exception_ptr(AppError(message)));
    promise->finish();
}

// One download on a thread of its own: the transfer, the file and the digest all live there, so
// neither writing nor hashing costs the caller's thread anything.
class PackageDownloader : public QObject
{
public:
    struct Setup {
        UpdatePackage package;
        QString finalPath;
        QString partPath;
        int headDeadlineMs = 0;
        std::function<bool()> cancelled;
        std::function<void(const UpdateProgress &)> report;
        std::function<void()> done; // after the promise has finished
        Promise promise;
        std::shared_ptr<std::atomic<bool>> quitting;
    };

    explicit PackageDownloader(Setup setup) : m(std::move(setup)) { m_total = m.package.size; }

    void start()
    {
        // Created in start rather than the constructor, so the client and the poll timer are made
        // on the worker thread, with the downloader as parent.
        m_client = new HttpClient(this);
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] { checkCancelled(); });
        // The poll covers waits with no chunk arriving, such as a stalled server, where takeChunk
        // would never ask.
        poll->start(kCancelPollMs);

        HttpRequest request(m.package.url);
        request.headers = {{"User-Agent", "ZelvaniPlayer/1.1"}};
        request.headDeadlineMs = m.headDeadlineMs;
        request.allowUrl = [](const QUrl &hop) { return isSecureUpdateUrl(hop); };
        request.readBufferBytes = kReadBufferBytes;
        request.onHead = [this](const HttpResponse &head) { return takeHead(head); };
        request.onChunk = [this](const QByteArray &chunk) { takeChunk(chunk); };
        m_client->get(std::move(request)).then(this, [this](QFuture<HttpResponse> done) { finishTransfer(done); });
    }

private:
    bool checkCancelled()
    {
        // quitting is set from aboutToQuit on the caller's thread; either source ends the transfer
        // the same way.
        if (!m_cancelRequested && ((m.cancelled && m.cancelled()) || *m.quitting)) {
            m_cancelRequested = true;
            // Not from inside the reply's own signal.
            QMetaObject::invokeMethod(m_client, &HttpClient::abortAll, Qt::QueuedConnection);
        }
        return m_cancelRequested;
    }

    bool takeHead(const HttpResponse &head)
    {
        // finishTransfer then turns the status into "Download failed (HTTP n)".
        if (head.status != 200)
            return false; // the body is not read
        bool known = false;
        const qint64 length = head.header("Content-Length").trimmed().toLongLong(&known);
        // A missing, unreadable or negative length keeps the manifest total; "  1048576 " trims
        // and parses to 1048576.
        if (known && length >= 0)
            m_total = length;
        m_file.setFileName(m.partPath);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_writeError = QStringLiteral("Cannot write %1: %2").arg(m.partPath, m_file.errorString());
            return false;
        }
        return true;
    }

    void takeChunk(const QByteArray &chunk)
    {
        // After a write error or a cancel, later chunks are dropped, so the file and the digest
        // stop changing while the abort is pending.
        if (!m_writeError.isEmpty() || checkCancelled())
            return; // the chunk is not written
        // The hash and count are updated only for chunks fully written, so the digest covers
        // exactly the file's bytes.
        if (m_file.write(chunk) != chunk.size()) {
            m_writeError = QStringLiteral("Cannot write %1: %2").arg(m.partPath, m_file.errorString());
            QMetaObject::invokeMethod(m_client, &HttpClient::abortAll, Qt::QueuedConnection);
            return;
        }
        m_hash.addData(chunk);
        m_received += chunk.size();
        // The first chunk always reports, as the timer has not started; so does the chunk that
        // reaches a known total, e.g. received 1000 of 1000 even 20 ms after the last report.
        if (!m_sinceReport.isValid() || m_sinceReport.elapsed() > kReportGapMs || (m_total > 0 && m_received >= m_total)) {
            m_sinceReport.start();
            m.report({QStringLiteral("downloading"), m_received, m_total});
        }
    }

    void finishTransfer(QFuture<HttpResponse> &done)
    {
        std::optional<HttpResponse> response;
        QString transferError;
        try {
            response = done.result();
        } catch (const AppError &error) {
            transferError = error.message();
        } catch (const std::exception &error) {
            transferError = QString::fromUtf8(error.what());
        }
        // Cancel is checked before a write error and both before the transfer error, since an
        // abort of either kind also makes the transfer fail.
        if (m_cancelRequested)
            fail(QStringLiteral("Download cancelled"));
        else if (!m_writeError.isEmpty())
            fail(m_writeError);
        else if (!response)
            fail(transferError);
        else if (response->status != 200)
            fail(QStringLiteral("Download failed (HTTP %1)").arg(response->status));
        else
            verifyAndKeep();
    }

    // The partial file goes with every failure.
    void fail(const QString &message)
    {
        if (m_file.isOpen())
            m_file.close();
        QFile::remove(m.partPath);
        reject(m.promise, message);
        m.done();
    }

    void verifyAndKeep()
    {
        m.report({QStringLiteral("verifying"), m_received, m_total});
        // Flushed before closing so a late write failure still fails the download.
        if (!m_file.flush()) {
            fail(QStringLiteral("Cannot write %1: %2").arg(m.partPath, m_file.errorString()));
            return;
        }
        m_file.close();
        // Always compared: a manifest without a digest vouches for no file.
        const QString digest = QString::fromLatin1(m_hash.result().toHex());
        const QString expected = m.package.sha256.toLower();
        if (expected.isEmpty() || digest != expected) {
            fail(QStringLiteral("Checksum verification failed. Please retry the download."));
            return;
        }
        // Removed first because std::rename does not replace an existing target on every platform.
        QFile::remove(m.finalPath);
        if (std::rename(QFile::encodeName(m.partPath).constData(), QFile::encodeName(m.finalPath).constData()) != 0) {
            fail(QStringLiteral("Cannot store the update as %1").arg(m.finalPath));
            return;
        }
        // The path is added before finish so continuations see it; done comes last, so the relay
        // is deleted only after the reports queued before it.
        m.promise->addResult(m.finalPath);
        m.promise->finish();
        m.done();
    }

    Setup m;
    HttpClient *m_client = nullptr;
    QFile m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_received = 0;
    qint64 m_total = 0;
    QElapsedTimer m_sinceReport;
    bool m_cancelRequested = false;
    QString m_writeError;
};

} // namespace

QString packageFileName(const UpdatePackage &package)
{
    const QString &name = package.filename;
    // Rejecting separators and ":" keeps the file inside the staging folder.
    const bool plain = !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'\\')
        && !name.contains(u'/') && !name.contains(u':');
    return plain ? name : QStringLiteral("ZelvaniPlayer-Update.bin");
}

QFuture<QString> downloadUpdatePackage(const UpdatePackage &package, std::function<bool()> cancelled,
                                       std::function<void(const UpdateProgress &)> onProgress,
                                       const PackageDownloadOptions &options)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    if (!platform::ensurePrivateDirectory(options.stagingDir)) {
        reject(promise, QStringLiteral("Cannot create the update folder %1").arg(options.stagingDir));
        return future;
    }
    PackageDownloader::Setup setup;
    setup.package = package;
    setup.finalPath = QDir(options.stagingDir).filePath(packageFileName(package));
    setup.partPath = setup.finalPath + QStringLiteral(".part");
    // Removed before the URL check, so a stale part file goes even when the request is refused.
    QFile::remove(setup.partPath); // a stale one from an earlier attempt
    if (!isSecureUpdateUrl(package.url)) {
        reject(promise, QStringLiteral("Updates need a secure (https) server."));
        return future;
    }

    // Reports reach the caller's thread through this object, which goes after the last of them.
    auto *relay = new QObject;
    auto *thread = new QThread;
    auto quitting = std::make_shared<std::atomic<bool>>(false);
    setup.headDeadlineMs = options.headDeadlineMs;
    setup.cancelled = std::move(cancelled);
    setup.promise = promise;
    setup.quitting = quitting;
    setup.report = [relay, onProgress = std::move(onProgress)](const UpdateProgress &progress) {
        if (onProgress)
            QMetaObject::invokeMethod(relay, [onProgress, progress] { onProgress(progress); }, Qt::QueuedConnection);
    };
    setup.done = [relay, thread] {
        QMetaObject::invokeMethod(relay, &QObject::deleteLater, Qt::QueuedConnection);
        thread->quit();
    };
    auto *downloader = new PackageDownloader(std::move(setup));
    downloader->moveToThread(thread);
    QObject::connect(thread, &QThread::started, downloader, [downloader] { downloader->start(); });
    QObject::connect(thread, &QThread::finished, downloader, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A program that ends during a download ends the transfer first.
    if (QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, relay,
                         [quitting, guard = QPointer<QThread>(thread)] {
                             *quitting = true;
                             if (guard)
                                 guard->wait(3000);
                         });
    thread->start();
    return future;
}

} // namespace zelvani
