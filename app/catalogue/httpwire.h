#pragma once

// One HTTP/1.1 GET on a connection of its own (TCP, or TLS for https), as HttpClient's transport.
// It sends exactly the request line, "Host", the caller's headers and "Connection: close", and
// reads the answer strictly: a malformed head, a bad chunk, a body cut short of its
// Content-Length or running past it, and conflicting lengths are failures, not answers.
// Redirects, time-outs and content encodings are the client's business, not the wire's.
//
// Callbacks run on the wire's thread; after abort() (also from inside a callback) none follows.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QAbstractSocket;

namespace zelvani {

class HttpWire : public QObject
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    struct Head {
        int status = 0;
        Headers headers;
    };
    struct Callbacks {
        std::function<void(const Head &head)> head;       // the final head (interim 1xx heads are skipped)
        std::function<bool(const QByteArray &piece)> body; // body bytes, chunk framing removed; false stops
        std::function<void(const QString &error)> done;    // the end: an empty error means the whole answer
    };

    explicit HttpWire(QObject *parent = nullptr);
    ~HttpWire() override;

    // `readBufferBytes`: at most this much waits unread in the socket (0: no limit).
    void start(const QUrl &url, const Headers &headers, Callbacks callbacks, qint64 readBufferBytes = 0);
    void abort();
    // No more is read from the socket until resume() (what was read is still delivered); once
    // the socket's read buffer is full, TCP holds the peer back. The end of the answer waits too.
    void pause();
    void resume();

    // The request exactly as it goes on the wire (tests and the fuzzer read it).
    static QByteArray requestBytes(const QUrl &url, const Headers &headers);

private:
    enum class Stage { Head, Length, Chunked, UntilClose, Done };
    enum class ChunkStage { Size, Data, DataEnd, Trailer };

    void sendRequest();
    void readSome();
    void peerClosed();
    void socketFailed();
    void feed(QByteArray data);
    bool parseHead(); // false: wait for more, or ended
    bool takeHead(const QByteArray &headText);
    bool feedChunked();
    bool deliver(const QByteArray &piece);
    void end(const QString &error);

    QAbstractSocket *m_socket = nullptr;
    QUrl m_url;
    QByteArray m_request;
    Callbacks m_callbacks;
    Stage m_stage = Stage::Head;
    ChunkStage m_chunkStage = ChunkStage::Size;
    QByteArray m_buffer;       // bytes not yet taken (head, chunk lines)
    qsizetype m_scanned = 0;   // of m_buffer already searched for the end of the head
    qint64 m_remaining = 0;    // of the body (Length) or of the chunk (Chunked)
    qint64 m_trailerBytes = 0;
    bool m_gotBytes = false;
    bool m_ended = false;
    bool m_paused = false;
    bool m_closedWhilePaused = false;
};

} // namespace zelvani
