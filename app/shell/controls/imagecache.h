#pragma once

// The one image cache of the app: posters, backdrops, stills, cast photos and logos.
// - Only http(s) URLs are fetched, through the HttpClient, at most six at a time; bodies are
//   capped at 8 MB.
// - Pictures are decoded off the UI thread at the size they are shown at and kept in memory
//   under a byte cap (least recently used go first).
// - The fetched bytes are kept on disk in the private cache folder ("images"), one file per URL
//   named by the URL's hash, written to a temporary name and renamed over (atomic replace); the
//   folder is kept under its own cap, oldest files first.
// - A URL that failed is not tried again for five minutes.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zelvani {

class HttpClient;

// Decodes image bytes at a display size: the whole picture within `size` (fit) or covering it
// (cover, the part outside cut off when painted). Never larger than the picture itself. A null
// image when the bytes are no picture or the picture is unreasonably large. Thread-safe.
QImage decodeImageAtSize(const QByteArray &bytes, QSize size, bool cover);

// The file name of a URL in the disk cache (hex of its SHA-1).
QString imageCacheFileName(const QString &url);

class ImageCache : public QObject
{
    Q_OBJECT

public:
    struct Options {
        QString diskDir;                          // "" = no disk cache
        qint64 memoryCapBytes = 64LL * 1024 * 1024;
        qint64 diskCapBytes = 256LL * 1000 * 1000;
        int maxConcurrentFetches = 6;
        qint64 maxBodyBytes = 8LL * 1000 * 1000;
        int fetchDeadlineMs = 20000;
        qint64 failureHoldMs = 5 * 60 * 1000;
    };

    // A null image means the URL failed (or is not http(s)).
    using Callback = std::function<void(const QImage &image)>;

    // The app's cache, on disk under platform::cacheDirectory()/images.
    static ImageCache &instance();

    explicit ImageCache(Options options, QObject *parent = nullptr);
    ~ImageCache() override;

    // Whether a URL may be fetched at all (http or https with a host).
    static bool isLoadableUrl(const QString &url);

    // The decoded picture at once when memory holds it.
    std::optional<QImage> cached(const QString &url, QSize size, bool cover);
    // Asks for a picture; `callback` runs later on the UI thread, unless the ticket is cancelled
    // first or `receiver` is gone. Returns the ticket.
    quint64 request(const QString &url, QSize size, bool cover, QObject *receiver, Callback callback);
    void cancel(quint64 ticket);

    // For tests and benchmarks.
    qint64 memoryBytes() const { return m_memory.totalCost(); }
    qint64 diskBytes() const { return m_diskBytes.load(); }
    int fetchesInFlight() const { return m_inFlight; }
    int fetchesStarted() const { return m_fetchesStarted; }
    int queuedFetches() const { return int(m_queue.size()); }
    bool isHeldAsFailed(const QString &url) const;
    // Waits for the background decodes and disk writes.
    void waitForBackgroundWork() { m_pool.waitForDone(); }
    // The clock of the failure hold (milliseconds); tests move it.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

private:
    struct Waiter {
        quint64 ticket = 0;
        QSize size;
        bool cover = true;
        QPointer<QObject> receiver;
        Callback callback;
    };
    struct Job {
        QString url;
        QList<Waiter> waiters;
        bool started = false;
        bool skipDisk = false; // the disk copy was unreadable: fetch again
    };

    static QString memoryKey(const QString &url, QSize size, bool cover);
    void pump();
    void start(const std::shared_ptr<Job> &job);
    void readFromDisk(const std::shared_ptr<Job> &job, const QString &path);
    void fetch(const std::shared_ptr<Job> &job);
    // Decodes for every waiter from `bytes` in the background, then delivers.
    void decodeFor(const std::shared_ptr<Job> &job, QByteArray bytes, bool writeToDisk, bool fromDisk);
    void deliver(const std::shared_ptr<Job> &job, const QByteArray &bytes, const QHash<QString, QImage> &images);
    void fail(const std::shared_ptr<Job> &job);
    void scanDisk();
    void pruneDiskIfNeeded();
    qint64 now() const { return m_clock(); }

    Options m_options;
    HttpClient *m_http = nullptr;
    QThreadPool m_pool;
    QCache<QString, QImage> m_memory;
    QHash<QString, std::shared_ptr<Job>> m_jobs; // by URL, until delivered
    QList<std::shared_ptr<Job>> m_queue;         // waiting for a fetch slot
    QHash<quint64, QString> m_ticketUrls;
    QHash<QString, qint64> m_failedUntil;
    quint64 m_lastTicket = 0;
    int m_inFlight = 0;
    int m_fetchesStarted = 0;
    std::atomic<qint64> m_diskBytes{0};
    std::atomic<bool> m_pruning{false};
    std::function<qint64()> m_clock;
};

} // namespace zelvani
