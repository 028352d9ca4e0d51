#pragma once

// A downloaded body written into a file off the UI thread. The network side hands over chunks
// as they arrive and never waits (with a pacer, the transfer waits instead); one task at a time of a small pool of its own writes them in
// order, inflating a gzip body on the way when asked to, so neither a whole body nor the work on
// it lands on the UI thread. The file is created owner-only (it may hold stream URLs with
// passwords), whatever the umask.

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>

namespace zelvani {

class BodyPacer;

// How the body's text is stored: as sent, or converted to UTF-8 from the charset it came in.
enum class BodyText {
    Bytes,        // as sent
    Utf8OrLatin1, // UTF-8 when it is valid UTF-8, else read as ISO-8859-1
    Utf8Lossy,    // declared UTF-8: malformed sequences become U+FFFD
    Latin1,
    Utf16,        // by its byte-order mark, else big-endian
    Utf16LE,
    Utf16BE,
};

// The reading of a Content-Type's charset, as HttpResponse::jsonText reads it (jsonUtf8 true)
// or as text() does.
BodyText bodyTextFor(const QByteArray &contentType, bool jsonUtf8);

// What may wait to be written before the transfer that feeds a writer is held back: a disk or
// an inflater slower than the network costs this much memory, not the whole body.
inline constexpr qint64 kWriterBacklogBytes = qint64(8) << 20;

struct BodyWriterOptions {
    QString path;
    // Gzip mode when the first chunk that is not empty has at least two bytes and begins 1F 8B:
    // the file receives the inflated data.
    bool sniffGzip = false;
    qint64 maxBytes = qint64(4) << 30; // of bytes written to the file
    // Note whether a line of the stored text begins (after white space) with "#EXTINF".
    bool watchPlaylistLine = false;
    // A conversion rewrites the file through a sibling temporary file: the path must be this
    // writer's own (no other download may use the same name).
    BodyText text = BodyText::Bytes;
    // Counts the chunks waiting to be written (given to the HTTP request too, it holds the
    // transfer back while too many wait).
    std::shared_ptr<BodyPacer> pacer;
};

struct BodyWriteResult {
    bool ok = false;
    QString error; // why not, when not
    qint64 bytes = 0;
    bool gzip = false;
    bool hasPlaylistLine = false;
};

class BodyWriter
{
public:
    // Creates the file (a previous one of that name is removed first, so a writer still busy
    // with it keeps its own); none with `error` set when it cannot.
    static std::shared_ptr<BodyWriter> open(const BodyWriterOptions &options, QString *error = nullptr);

    ~BodyWriter();
    BodyWriter(const BodyWriter &) = delete;
    BodyWriter &operator=(const BodyWriter &) = delete;

    void write(QByteArray chunk);
    // True once writing failed (a full disk, corrupt gzip data, the cap); the rest is dropped.
    bool failed() const;
    // After the last chunk: completes once everything is written and the file is closed.
    QFuture<BodyWriteResult> finish();
    // Nothing more is written and the file is closed; removing it is the caller's business.
    void abandon();

    struct State;

private:
    explicit BodyWriter(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace zelvani
