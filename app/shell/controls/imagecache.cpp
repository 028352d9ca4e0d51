/*
 * Loads pictures from HTTP URLs for the UI, scaled to the requested size, through a memory cache,
 * a disk cache and the network. request() trims the URL and hands out a ticket; callers for the
 * same URL share one Job, each waiting at its own size. pump() takes jobs in order: a disk hit is
 * read on the two-thread pool, and otherwise a fetch starts while fewer than maxConcurrentFetches
 * are running. Bytes are decoded off the main thread once per distinct size, then placed in the
 * memory cache and handed to the callbacks. A URL that fails is refused until failureHoldMs has
 * passed. Disk usage is tracked, and the oldest files are pruned to 90% of the cap.
 */
#include "imagecache.h"

#include "httpclient.h"
#include "platformpaths.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace zelvani {

namespace {

// A decoded picture larger than this (in pixels of the source) is refused: a few kilobytes of
// a hostile PNG can claim a picture of gigabytes.
constexpr qint64 maxSourcePixels = 40LL * 1000 * 1000;

struct Decoded {
    QHash<QString, QImage> images;
    bool anyImage = false;
    qint64 writtenBytes = 0;
};

struct SizeRequest {
    QString key;
    QSize size;
    bool cover = true;
};

bool isCacheFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{40}$"));
    return pattern.match(name).hasMatch();
}

} // namespace

QImage decodeImageAtSize(const QByteArray &bytes, QSize size, bool cover)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Qt's allocation limit is in megabytes: the reader refuses to allocate more than 256 MB for a
    // single image.
    reader.setAllocationLimit(256);
    const QSize source = reader.size();
    if (source.isValid() && qint64(source.width()) * source.height() > maxSourcePixels)
        return {};
    QSize target;
    if (source.isValid() && !source.isEmpty() && size.isValid() && !size.isEmpty()) {
        // Source 1000x500, requested 200x200: cover gives 400x200, which fills the box and
        // overflows it; fit gives 200x100, which lies inside it.
        target = source.scaled(size, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        // Source 100x50 with a 200x200 cover request yields 400x200, so no scaling is set and the
        // picture is decoded at its own size.
        if (target.width() >= source.width() || target.height() >= source.height())
            target = QSize(); // never larger than the picture itself
        else
            reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Some formats ignore setScaledSize, so the result is scaled here to the planned size.
    if (target.isValid() && image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString imageCacheFileName(const QString &url)
{
    // The 40 hex digits of SHA-1 are exactly what isCacheFileName accepts, so scans and prunes
    // only count and delete files this cache wrote.
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

ImageCache &ImageCache::instance()
{
    // A guarded pointer: if the application object deletes the cache, the next call makes a new
    // one.
    static QPointer<ImageCache> cache;
    if (!cache) {
        Options options;
        options.diskDir = platform::cacheDirectory() + QStringLiteral("/images");
        if (!platform::ensurePrivateDirectory(options.diskDir))
            options.diskDir.clear();
        cache = new ImageCache(options, QCoreApplication::instance());
    }
    return *cache;
}

ImageCache::ImageCache(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_http(new HttpClient(this))
{
    m_pool.setMaxThreadCount(2);
    m_memory.setMaxCost(m_options.memoryCapBytes);
    m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (!m_options.diskDir.isEmpty())
        scanDisk();
}

ImageCache::~ImageCache()
{
    m_http->abortAll();
    m_pool.waitForDone();
}

bool ImageCache::isLoadableUrl(const QString &url)
{
    return isHttpUrl(url.trimmed());
}

QString ImageCache::memoryKey(const QString &url, QSize size, bool cover)
{
    // For example, a 200x100 cover request for a URL gives the URL, a newline, then "200x100c".
    // The same URL at another size or mode gets its own entry.
    return url + u'\n' + QString::number(size.width()) + u'x' + QString::number(size.height())
         + (cover ? u'c' : u'f');
}

bool ImageCache::isHeldAsFailed(const QString &url) const
{
    const auto it = m_failedUntil.constFind(url);
    // Expired entries are not removed; they simply stop matching once the clock passes their time.
    return it != m_failedUntil.constEnd() && m_clock() < *it;
}

std::optional<QImage> ImageCache::cached(const QString &url, QSize size, bool cover)
{
    if (const QImage *image = m_memory.object(memoryKey(url.trimmed(), size, cover)))
        return *image;
    return std::nullopt;
}

quint64 ImageCache::request(const QString &rawUrl, QSize size, bool cover, QObject *receiver, Callback callback)
{
    const QString url = rawUrl.trimmed();
    const quint64 ticket = ++m_lastTicket;
    QPointer<QObject> guard(receiver);
    // Every answer, even an immediate cache hit, is delivered through the event loop, so the
    // callback never runs inside request(). It is skipped if the receiver has been destroyed by
    // then.
    auto later = [this, guard, callback](QImage image) {
        QMetaObject::invokeMethod(
            this, [guard, callback, image] { if (guard) callback(image); }, Qt::QueuedConnection);
    };
    if (!isLoadableUrl(url) || isHeldAsFailed(url)) {
        later(QImage());
        return ticket;
    }
    if (const std::optional<QImage> image = cached(url, size, cover)) {
        later(*image);
        return ticket;
    }
    // operator[] inserts an empty pointer for a new URL, which marks the job as fresh.
    std::shared_ptr<Job> &job = m_jobs[url];
    const bool fresh = !job;
    if (fresh) {
        job = std::make_shared<Job>();
        job->url = url;
    }
    job->waiters.append({ticket, size, cover, guard, std::move(callback)});
    m_ticketUrls.insert(ticket, url);
    if (fresh) {
        m_queue.append(job);
        pump();
    }
    return ticket;
}

void ImageCache::cancel(quint64 ticket)
{
    const QString url = m_ticketUrls.take(ticket);
    const auto it = m_jobs.find(url);
    if (it == m_jobs.end())
        return;
    const std::shared_ptr<Job> job = *it;
    job->waiters.removeIf([ticket](const Waiter &w) { return w.ticket == ticket; });
    // A job that has not started yet and nobody waits for is dropped; a running one finishes
    // (its bytes still go to the disk cache).
    if (!job->started && job->waiters.isEmpty()) {
        m_queue.removeOne(job);
        m_jobs.erase(it);
    }
}

void ImageCache::pump()
{
    while (!m_queue.isEmpty()) {
        const std::shared_ptr<Job> job = m_queue.first();
        // A queued job whose waiters are all gone is dropped without any I/O.
        if (job->waiters.isEmpty()) {
            m_queue.removeFirst();
            m_jobs.remove(job->url);
            continue;
        }
        const QString path = m_options.diskDir.isEmpty() || job->skipDisk
                               ? QString()
                               : m_options.diskDir + u'/' + imageCacheFileName(job->url);
        // Disk reads do not count against the fetch limit, so cached pictures load even while the
        // network slots are full.
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            m_queue.removeFirst();
            job->started = true;
            readFromDisk(job, path);
            continue;
        }
        // The job stays at the head of the queue; each finished fetch calls pump() again.
        if (m_inFlight >= m_options.maxConcurrentFetches)
            return;
        m_queue.removeFirst();
        job->started = true;
        fetch(job);
    }
}

void ImageCache::readFromDisk(const std::shared_ptr<Job> &job, const QString &path)
{
    QtConcurrent::run(&m_pool, [path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }).then(this, [this, job](const QByteArray &bytes) { decodeFor(job, bytes, false, true); });
}

void ImageCache::fetch(const std::shared_ptr<Job> &job)
{
    ++m_inFlight;
    ++m_fetchesStarted;
    HttpRequest request(job->url);
    request.headers = {{"User-Agent", "ZelvaniPlayer/1.1"}, {"Accept", "image/*"}};
    request.deadlineMs = m_options.fetchDeadlineMs;
    request.maxBodyBytes = m_options.maxBodyBytes;
    m_http->get(std::move(request)).then(this, [this, job](QFuture<HttpResponse> done) {
        --m_inFlight;
        QByteArray body;
        try {
            const HttpResponse response = done.result();
            if (response.isSuccess())
                body = response.body;
        } catch (...) {
            body.clear(); // a transport failure: the picture fails below
        }
        if (body.isEmpty())
            fail(job);
        else
            decodeFor(job, std::move(body), true, false);
        pump();
    });
}

void ImageCache::decodeFor(const std::shared_ptr<Job> &job, QByteArray bytes, bool writeToDisk, bool fromDisk)
{
    if (bytes.isEmpty()) {
        // skipDisk makes pump() bypass the unreadable file. The job goes to the front of the
        // queue, because its waiters have been waiting longest.
        if (fromDisk) { // unreadable file: fetch it again
            job->skipDisk = true;
            job->started = false;
            m_queue.prepend(job);
            pump();
        } else {
            fail(job);
        }
        return;
    }
    QList<SizeRequest> sizes;
    QSet<QString> seen;
    // Waiters asking for the same size and mode share one decode.
    for (const Waiter &waiter : std::as_const(job->waiters)) {
        const QString key = memoryKey(job->url, waiter.size, waiter.cover);
        if (!seen.contains(key)) {
            seen.insert(key);
            sizes.append({key, waiter.size, waiter.cover});
        }
    }
    const QString path = writeToDisk && !m_options.diskDir.isEmpty()
                           ? m_options.diskDir + u'/' + imageCacheFileName(job->url)
                           : QString();
    QtConcurrent::run(&m_pool, [bytes, sizes, path] {
        Decoded decoded;
        for (const SizeRequest &size : sizes) {
            const QImage image = decodeImageAtSize(bytes, size.size, size.cover);
            decoded.anyImage = decoded.anyImage || !image.isNull();
            decoded.images.insert(size.key, image);
        }
        // Only pictures are kept on disk; the file appears whole or not at all.
        if (!path.isEmpty() && (decoded.anyImage || sizes.isEmpty())) {
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
                decoded.writtenBytes = bytes.size();
        }
        return decoded;
    }).then(this, [this, job, bytes, fromDisk](const Decoded &decoded) {
        // The byte count grows on the main thread after each write, and a prune may follow.
        if (decoded.writtenBytes > 0) {
            m_diskBytes += decoded.writtenBytes;
            pruneDiskIfNeeded();
        }
        // Every requested size failed to decode. An empty result only means nobody was waiting,
        // and that case goes to deliver, which drops the job.
        if (!decoded.anyImage && !decoded.images.isEmpty()) {
            if (fromDisk) { // a damaged file: drop it and fetch again
                QFile::remove(m_options.diskDir + u'/' + imageCacheFileName(job->url));
                job->skipDisk = true;
                job->started = false;
                m_queue.prepend(job);
                pump();
            } else {
                fail(job);
            }
            return;
        }
        deliver(job, bytes, decoded.images);
    });
}

void ImageCache::deliver(const std::shared_ptr<Job> &job, const QByteArray &bytes, const QHash<QString, QImage> &images)
{
    QList<Waiter> served;
    QList<Waiter> remaining;
    for (Waiter &waiter : job->waiters) {
        const QString key = memoryKey(job->url, waiter.size, waiter.cover);
        // Waiters that joined during the decode at a size already decoded are served too; only new
        // sizes stay behind.
        if (images.contains(key))
            served.append(std::move(waiter));
        else
            remaining.append(std::move(waiter)); // joined while the decode ran, at another size
    }
    job->waiters = remaining;
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        if (!it->isNull())
            m_memory.insert(it.key(), new QImage(*it), qMax<qsizetype>(1, it->sizeInBytes()));
    for (const Waiter &waiter : std::as_const(served)) {
        m_ticketUrls.remove(waiter.ticket);
        if (waiter.receiver)
            waiter.callback(images.value(memoryKey(job->url, waiter.size, waiter.cover)));
    }
    if (job->waiters.isEmpty())
        m_jobs.remove(job->url);
    else
        decodeFor(job, bytes, false, false);
}

void ImageCache::fail(const std::shared_ptr<Job> &job)
{
    m_failedUntil.insert(job->url, now() + m_options.failureHoldMs);
    // Waiters are taken out before the callbacks run, so a callback that calls request() for the
    // same URL meets the failure hold and not this job.
    const QList<Waiter> waiters = std::exchange(job->waiters, {});
    m_jobs.remove(job->url);
    for (const Waiter &waiter : waiters) {
        m_ticketUrls.remove(waiter.ticket);
        if (waiter.receiver)
            waiter.callback(QImage());
    }
}

void ImageCache::scanDisk()
{
    const QString dir = m_options.diskDir;
    QtConcurrent::run(&m_pool, [dir] {
        qint64 total = 0;
        const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo &file : files)
            if (isCacheFileName(file.fileName()))
                total += file.size();
        return total;
    }).then(this, [this](qint64 total) {
        // Added rather than assigned, because files written while the scan ran have already been
        // counted.
        m_diskBytes += total;
        pruneDiskIfNeeded();
    });
}

void ImageCache::pruneDiskIfNeeded()
{
    // exchange(true) lets only one prune run at a time; a call that arrives during a prune returns
    // at once, and the prune's completion checks again.
    if (m_options.diskDir.isEmpty() || m_diskBytes.load() <= m_options.diskCapBytes || m_pruning.exchange(true))
        return;
    const QString dir = m_options.diskDir;
    // For example, a 100 MB cap prunes down to 90 MB, which leaves room before the next prune.
    const qint64 goal = m_options.diskCapBytes * 9 / 10;
    QtConcurrent::run(&m_pool, [dir, goal] {
        QFileInfoList files;
        qint64 total = 0;
        for (const QFileInfo &file : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (!isCacheFileName(file.fileName()))
                continue;
            files.append(file);
            total += file.size();
        }
        std::sort(files.begin(), files.end(),
                  [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
        qint64 removed = 0;
        for (const QFileInfo &file : std::as_const(files)) {
            if (total - removed <= goal)
                break;
            // Files are taken oldest-modified first; a file that cannot be removed is not
            // subtracted, and the loop moves on to the next.
            if (QFile::remove(file.filePath()))
                removed += file.size();
        }
        return removed;
    }).then(this, [this](qint64 removed) {
        // Pictures written while the prune ran were counted as they landed: only take off what
        // went, and prune again if they took the folder over its cap.
        m_diskBytes -= removed;
        m_pruning.store(false);
        pruneDiskIfNeeded();
    });
}

} // namespace zelvani
