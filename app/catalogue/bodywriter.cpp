/*
 * Streams a downloaded body into a file on a small thread pool of its own, so the network side
 * only queues chunks and never does the writing. Chunks are queued under a mutex, and at most one
 * drain task at a time writes them in order. On the way it can inflate gzip, enforce a size cap,
 * watch for a playlist marker line and check UTF-8 validity across chunk boundaries. Once finish
 * or abandonment is requested and the queue is empty, the task flushes and closes the file,
 * rewrites it as UTF-8 when the text mode calls for it, and settles the promise. The handle and
 * each pool task share State through shared_ptr, so State lives until completion even after the
 * handle is gone.
 */
#include "bodywriter.h"

#include "gzipinflater.h"
#include "httpclient.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPromise>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QThreadPool>

#include <simdjson.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>

namespace zelvani {

namespace {

// Used both when creating the body file and for the conversion's temporary file, so neither copy
// is ever readable by others.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// Writers only write: a pool of their own, so a parse that fills the shared pool never holds up
// a download (and a writer never waits for anything).
QThreadPool &writerPool()
{
    // Built on first use and never destroyed, so it lasts for the whole process; four threads cap
    // how many downloads write at once.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

// UTF-8 validity of a stream cut anywhere: a sequence cut by a chunk's end waits for the next.
class Utf8Check
{
public:
    // Keeps in m_carry the lead and continuation bytes of a sequence cut by the chunk's end. Once
    // a chunk is invalid, everything after it is ignored.
    void feed(const char *data, qsizetype size)
    {
        if (!m_valid || size <= 0)
            return;
        // Example: a chunk ends E2 82 and the next begins AC 41. The carry E2 82 takes k=1, giving
        // E2 82 AC, which is checked alone; then 41 is checked as the rest.
        if (!m_carry.isEmpty()) {
            // The cut sequence goes on with the continuation bytes at the front (three at most).
            qsizetype k = 0;
            while (k < size && k < 3 && (uchar(data[k]) & 0xC0) == 0x80)
                ++k;
            const QByteArray sequence = m_carry + QByteArray(data, k);
            // The whole chunk was continuation bytes and the sequence is still short, such as F0
            // 9F followed by a one-byte chunk 98. It keeps waiting instead of judging it.
            if (k == size && sequence.size() < lengthOf(uchar(sequence[0]))) {
                m_carry = sequence;
                return;
            }
            // A carry followed by a byte that is not a continuation byte is too short here, and
            // validation fails.
            if (!simdjson::validate_utf8(sequence.constData(), size_t(sequence.size()))) {
                m_valid = false;
                return;
            }
            m_carry.clear();
            data += k;
            size -= k;
        }
        // Only the complete prefix is validated; the trailing partial sequence becomes the new
        // carry.
        const qsizetype whole = wholePrefix(data, size);
        if (!simdjson::validate_utf8(data, size_t(whole)))
            m_valid = false;
        else
            m_carry = QByteArray(data + whole, size - whole);
    }
    // A body that ends inside a sequence counts as invalid, even if every byte seen so far was
    // fine.
    bool valid() const { return m_valid && m_carry.isEmpty(); }

private:
    // Maps a lead byte to its sequence length. A continuation byte or ASCII byte maps to 1, so it
    // never counts as an open sequence.
    static qsizetype lengthOf(uchar lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

    // The length without a last sequence that bytes to come may still complete.
    static qsizetype wholePrefix(const char *data, qsizetype size)
    {
        // Looks at most three bytes back, because a four-byte sequence leaves at most three bytes
        // after its lead. Example: data ending E2 82 gives back=2 at E2, length 3 > 2, so the last
        // two bytes are cut off.
        for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
            const uchar c = uchar(data[size - back]);
            if ((c & 0xC0) == 0x80)
                continue; // a continuation byte: its lead is further back
            // A lead whose sequence fits in the bytes after it means the end is complete. If all
            // three trailing bytes are continuation bytes, the loop runs out and the full size
            // counts as complete.
            return lengthOf(c) > back ? size - back : size;
        }
        return size;
    }

    bool m_valid = true;
    QByteArray m_carry;
};

// Whether some line, after white space, begins with "#EXTINF".
class PlaylistLineWatch
{
public:
    // m_matched and m_skipLine persist between calls, so a marker split across chunks, such as
    // "#EXT" and then "INF", still matches.
    void feed(const char *data, qsizetype size)
    {
        static constexpr char marker[] = "#EXTINF";
        const char *p = data;
        const char *end = data + size;
        // Stops scanning for good once the marker was found.
        while (!m_found && p < end) {
            // After a mismatch the rest of the line is skipped with memchr. If no line break is in
            // this chunk, the skip continues into the next one.
            if (m_skipLine) {
                const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
                const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
                const char *stop = !lf ? cr : !cr ? lf : std::min(lf, cr);
                if (!stop)
                    return;
                p = stop;
            }
            // Spaces and tabs are skipped only before the first marker character. "  #EXTINF"
            // matches, but "# EXTINF" or "x#EXTINF" sends the line to be skipped.
            const char c = *p++;
            if (c == '\n' || c == '\r') {
                m_skipLine = false;
                m_matched = 0;
            } else if (m_matched == 0 && (c == ' ' || c == '\t')) {
            } else if (c == marker[m_matched]) {
                // 7 is the length of "#EXTINF"; matching all of it sets found.
                m_found = ++m_matched == 7;
            } else {
                m_skipLine = true;
            }
        }
    }
    bool found() const { return m_found; }

private:
    int m_matched = 0;
    bool m_skipLine = false;
    bool m_found = false;
};

// nullopt (Bytes) means the file is never rewritten. Both UTF-8 modes map to Utf8, which only
// tells convert() a conversion may be needed.
std::optional<QStringConverter::Encoding> encodingOf(BodyText text)
{
    switch (text) {
    case BodyText::Latin1:
        return QStringConverter::Latin1;
    case BodyText::Utf16:
        return QStringConverter::Utf16;
    case BodyText::Utf16LE:
        return QStringConverter::Utf16LE;
    case BodyText::Utf16BE:
        return QStringConverter::Utf16BE;
    case BodyText::Utf8OrLatin1:
    case BodyText::Utf8Lossy:
        return QStringConverter::Utf8;
    case BodyText::Bytes:
        break;
    }
    return std::nullopt;
}

// Rewrites `path` as UTF-8 decoded from `encoding`, through a sibling temporary file, of at
// most `maxBytes`.
bool convertToUtf8(const QString &path, QStringConverter::Encoding encoding, qint64 maxBytes, QString &error)
{
    QFile in(path);
    QTemporaryFile out(path + QStringLiteral(".XXXXXX"));
    if (!in.open(QIODevice::ReadOnly) || !out.open() || !out.setPermissions(kOwnerOnly)) {
        error = QStringLiteral("Cannot convert %1 to UTF-8").arg(QFileInfo(path).fileName());
        return false;
    }
    // The decoder is stateful, so a sequence or UTF-16 pair split across two 1 MiB reads is
    // decoded whole.
    QStringDecoder decoder(encoding);
    std::vector<char> buffer(std::size_t(1) << 20);
    qint64 written = 0;
    while (true) {
        const qint64 got = in.read(buffer.data(), qint64(buffer.size()));
        if (got < 0) {
            error = in.errorString();
            return false;
        }
        if (got == 0)
            break;
        const QByteArray utf8 = QString(decoder.decode(QByteArrayView(buffer.data(), got))).toUtf8();
        written += utf8.size();
        // The cap applies to the UTF-8 output. Latin1 bytes above 0x7F take two bytes each, so a
        // body under the cap can exceed it after conversion.
        if (written > maxBytes) {
            error = QStringLiteral("The download is larger than %1 MB").arg(maxBytes >> 20);
            return false;
        }
        if (out.write(utf8) != utf8.size()) {
            error = out.errorString();
            return false;
        }
    }
    // On any earlier return the QTemporaryFile is still auto-removed, leaving the original file in
    // place.
    out.close();
    if (out.error() != QFile::NoError
        || std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        error = QStringLiteral("Cannot replace %1").arg(QFileInfo(path).fileName());
        return false;
    }
    // After the rename the temporary name no longer exists, so auto-removal is turned off.
    out.setAutoRemove(false);
    return true;
}

} // namespace

// A declared UTF-8 charset gives Utf8Lossy. A JSON type with no charset gives Utf8OrLatin1, but
// only when jsonUtf8 is set. UTF-16 charsets map to their variants. Every other case, including no
// charset outside that JSON case, gives Latin1.
BodyText bodyTextFor(const QByteArray &contentType, bool jsonUtf8)
{
    const QByteArray charset = declaredCharset(contentType);
    if (charset == "utf-8" || charset == "utf8")
        return BodyText::Utf8Lossy;
    if (charset.isEmpty() && jsonUtf8 && isJsonContentType(contentType))
        return BodyText::Utf8OrLatin1;
    if (charset == "utf-16")
        return BodyText::Utf16;
    if (charset == "utf-16le")
        return BodyText::Utf16LE;
    if (charset == "utf-16be")
        return BodyText::Utf16BE;
    return BodyText::Latin1;
}

// Inherits enable_shared_from_this so each scheduled task holds its own reference. The handle's
// destructor can then run while writing is still going on.
struct BodyWriter::State : std::enable_shared_from_this<BodyWriter::State> {
    BodyWriterOptions options;
    QFile file;

    // Shared with the network side.
    QMutex mutex;
    std::deque<QByteArray> queue;
    bool running = false;
    bool finishRequested = false;
    bool completed = false;
    // Atomic because write() and failed() read them without taking the mutex, while the drain task
    // sets them.
    std::atomic<bool> failed = false;
    std::atomic<bool> abandoned = false;
    QPromise<BodyWriteResult> promise;

    // The writing task's own.
    enum class Mode { Undecided, Plain, Gzip } mode = Mode::Undecided;
    std::unique_ptr<GzipInflater> inflater;
    Utf8Check utf8;
    PlaylistLineWatch playlistLine;
    BodyWriteResult result;

    void schedule()
    {
        // Called with the mutex held.
        if (running)
            return;
        running = true;
        // Only one drain task exists at a time, which keeps chunks in order and leaves the
        // task-owned fields to one thread.
        writerPool().start([self = shared_from_this()] { self->drain(); });
    }

    void drain()
    {
        while (true) {
            QByteArray chunk;
            {
                QMutexLocker lock(&mutex);
                if (queue.empty()) {
                    running = false;
                    // completed makes complete() run only once, even if drain is scheduled again
                    // after finishing.
                    if (!finishRequested || completed)
                        return;
                    completed = true;
                    lock.unlock();
                    complete();
                    return;
                }
                chunk = std::move(queue.front());
                queue.pop_front();
            }
            // The chunk is written outside the lock, so the network side can keep queuing
            // meanwhile.
            take(chunk);
            // Removing from the pacer only after the write means the backlog counts a chunk until
            // it is on disk, matching the add in write().
            if (options.pacer)
                options.pacer->remove(chunk.size());
        }
    }

    // Called with the mutex held.
    void dropQueue()
    {
        qint64 bytes = 0;
        for (const QByteArray &chunk : queue)
            bytes += chunk.size();
        queue.clear();
        // Dropped chunks are removed from the pacer too; otherwise the transfer could stay held
        // back by bytes that will never be written.
        if (options.pacer)
            options.pacer->remove(bytes);
    }

    // Only the first reason is kept, so later errors do not hide the cause.
    void fail(const QString &reason)
    {
        if (result.error.isEmpty())
            result.error = reason;
        failed = true;
    }

    void take(const QByteArray &chunk)
    {
        if (failed || abandoned || chunk.isEmpty())
            return;
        if (mode == Mode::Undecided) {
            // The mode is fixed by the first non-empty chunk. A first chunk of one byte makes the
            // body plain, even if it begins 1F.
            const bool gzip = options.sniffGzip && chunk.size() >= 2 && uchar(chunk[0]) == 0x1f && uchar(chunk[1]) == 0x8b;
            mode = gzip ? Mode::Gzip : Mode::Plain;
            if (gzip)
                inflater = std::make_unique<GzipInflater>();
            result.gzip = gzip;
        }
        const auto out = [this](const char *data, qsizetype size) { return store(data, size); };
        if (mode == Mode::Gzip) {
            // If store already failed, its reason stands. Otherwise the inflater itself rejected
            // the data.
            if (!inflater->feed(chunk.constData(), chunk.size(), out) && !failed)
                fail(QStringLiteral("The download is not readable gzip data"));
        } else {
            out(chunk.constData(), chunk.size());
        }
    }

    bool store(const char *data, qsizetype size)
    {
        if (abandoned)
            return false;
        // The check runs before writing, so a piece that would cross the cap is not written at
        // all. Returning false stops the inflater from producing more.
        if (result.bytes + size > options.maxBytes) {
            fail(QStringLiteral("The download is larger than %1 MB").arg(options.maxBytes >> 20));
            return false;
        }
        if (file.write(data, size) != size) {
            fail(QStringLiteral("Cannot write %1: %2").arg(options.path, file.errorString()));
            return false;
        }
        result.bytes += size;
        // Both watchers see the stored bytes, so for a gzip body they inspect the inflated text.
        if (options.watchPlaylistLine)
            playlistLine.feed(data, size);
        if (options.text == BodyText::Utf8OrLatin1 || options.text == BodyText::Utf8Lossy)
            utf8.feed(data, size);
        return true;
    }

    // The order matters: the gzip end check and flush come before closing, and convert() reopens
    // and renames the file, so it runs only after close.
    void complete()
    {
        if (!failed && !abandoned && mode == Mode::Gzip && !inflater->complete())
            fail(QStringLiteral("The download is not readable gzip data (it ends early)"));
        if (!failed && !abandoned && !file.flush())
            fail(QStringLiteral("Cannot write %1: %2").arg(options.path, file.errorString()));
        file.close();
        // A failed or abandoned body is left as written and never converted.
        if (!failed && !abandoned)
            convert();
        result.hasPlaylistLine = playlistLine.found();
        // The result is delivered even on failure; hasPlaylistLine reflects whatever was seen
        // before the stop.
        result.ok = !failed && !abandoned;
        if (abandoned && result.error.isEmpty())
            result.error = QStringLiteral("Download abandoned");
        promise.addResult(result);
        promise.finish();
    }

    void convert()
    {
        const std::optional<QStringConverter::Encoding> encoding = encodingOf(options.text);
        if (!encoding)
            return;
        const bool utf8Mode = options.text == BodyText::Utf8OrLatin1 || options.text == BodyText::Utf8Lossy;
        // Valid UTF-8 needs no rewrite. Only invalid text in a UTF-8 mode, or a Latin1 or UTF-16
        // body, goes through convertToUtf8.
        if (utf8Mode && utf8.valid())
            return; // stored as it came
        // Invalid text in Utf8OrLatin1 is re-read as Latin1. Utf8Lossy decodes it as UTF-8,
        // turning malformed sequences into U+FFFD.
        const QStringConverter::Encoding from = options.text == BodyText::Utf8OrLatin1 ? QStringConverter::Latin1 : *encoding;
        QString error;
        if (!convertToUtf8(options.path, from, options.maxBytes, error))
            fail(error);
    }
};

std::shared_ptr<BodyWriter> BodyWriter::open(const BodyWriterOptions &options, QString *error)
{
    auto state = std::make_shared<State>();
    state->options = options;
    // A fresh file: a writer of an older download may still hold the previous one open.
    QFile::remove(options.path);
    // The old file was removed just before, so this creates a new inode. A writer still holding
    // the old one writes into that instead.
    state->file.setFileName(options.path);
    // Permissions are set again after opening, so the owner-only mode holds whatever the process
    // umask is.
    if (!state->file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly) || !state->file.setPermissions(kOwnerOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(options.path, state->file.errorString());
        return nullptr;
    }
    // The promise is started before any task can add a result to it.
    state->promise.start();
    return std::shared_ptr<BodyWriter>(new BodyWriter(std::move(state)));
}

BodyWriter::BodyWriter(std::shared_ptr<State> state) : m_state(std::move(state)) {}

// Requesting finish lets the drain task run complete(): it closes the file and settles the promise
// with an abandoned result.
BodyWriter::~BodyWriter()
{
    // A writer let go without finish() ends as abandoned; the task still holds the state.
    QMutexLocker lock(&m_state->mutex);
    if (!m_state->finishRequested) {
        m_state->abandoned = true;
        m_state->dropQueue();
        m_state->finishRequested = true;
        m_state->schedule();
    }
}

void BodyWriter::write(QByteArray chunk)
{
    // These checks skip the lock on the common drop paths; finishRequested is checked again under
    // the lock.
    if (chunk.isEmpty() || m_state->failed || m_state->abandoned)
        return;
    QMutexLocker lock(&m_state->mutex);
    if (m_state->finishRequested)
        return;
    // The pacer is credited before queuing, so a held-back transfer accounts for this chunk
    // immediately.
    if (m_state->options.pacer)
        m_state->options.pacer->add(chunk.size());
    m_state->queue.push_back(std::move(chunk));
    m_state->schedule();
}

bool BodyWriter::failed() const
{
    return m_state->failed;
}

// Calling this more than once is harmless: only the first call schedules, and every call returns
// the same future.
QFuture<BodyWriteResult> BodyWriter::finish()
{
    QMutexLocker lock(&m_state->mutex);
    if (!m_state->finishRequested) {
        m_state->finishRequested = true;
        m_state->schedule();
    }
    return m_state->promise.future();
}

void BodyWriter::abandon()
{
    // Set before taking the lock, so a drain task already writing sees it at its next take or
    // store and stops mid-queue.
    m_state->abandoned = true;
    QMutexLocker lock(&m_state->mutex);
    m_state->dropQueue();
    if (!m_state->finishRequested) {
        m_state->finishRequested = true;
        m_state->schedule();
    }
}

} // namespace zelvani
