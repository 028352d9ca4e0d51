/*
 * Runs one HTTP/1.1 GET over its own TCP or TLS socket and parses the answer as it streams in.
 * start() builds the request bytes and connects; the request goes out once the socket reports
 * connected (or encrypted for TLS). Each readyRead pulls pieces through readSome into feed, a
 * state machine on m_stage: the head is buffered and parsed first, then the body is framed by
 * Content-Length, by chunks (feedChunked with its own m_chunkStage), or by the connection closing.
 * Every finish goes through end(), which marks the wire ended, aborts the socket and calls done
 * once; since any callback may abort the wire, m_ended is checked again after each one. pause()
 * and resume() only gate reading, and a close seen while paused is replayed on resume.
 */
#include "httpwire.h"

#include <QTcpSocket>
#include <QtNetwork/qtnetworkglobal.h>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace zelvani {

namespace {

// Bytes searched for the blank line that ends the head; a head not found within this much fails as
// "too large".
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// Limits on what a peer can make the wire hold: headers per head, bytes of one chunk-size line,
// and all trailer lines together; each overrun ends the exchange as unreadable.
constexpr int kMaxHeaders = 256;
constexpr qsizetype kMaxChunkLineBytes = 4096;
constexpr qint64 kMaxTrailerBytes = 64 * 1024;
// Most bytes taken from the socket in one read, so one read never asks for more room than this
// however much is buffered.
constexpr qint64 kReadPieceBytes = qint64(1) << 20;

QString cutShort()
{
    return QStringLiteral("Connection closed before the whole answer arrived");
}

QString unreadableHead(const char *why)
{
    return QStringLiteral("Unreadable answer head (%1)").arg(QLatin1String(why));
}

// True for a non-empty name made only of visible ASCII without HTTP separators; space, control
// bytes, DEL and anything above it fail. Checked both on names sent and names received.
bool isToken(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const uchar u = uchar(c);
        if (u <= 0x20 || u >= 0x7f || std::strchr("()<>@,;:\\\"/[]?={}", c))
            return false;
    }
    return true;
}

// A decimal length: digits only, small enough for 64 bits.
std::optional<qint64> lengthValue(QByteArrayView text)
{
    // At most 18 digits keeps the value below 10^18, under the qint64 maximum, so the sum cannot
    // overflow; " 42 " gives 42, while "+42", "4 2" and "0x2A" give no value.
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<qint64> hexValue(QByteArrayView text)
{
    // At most 15 hex digits keep the value below 16^15 = 2^60; the caller trims, so spaces fail
    // here. "1a" gives 26.
    if (text.isEmpty() || text.size() > 15)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

QByteArrayView withoutCr(QByteArrayView line)
{
    // Lines may end in CRLF or a bare LF; both are accepted.
    return line.endsWith('\r') ? line.chopped(1) : line;
}

} // namespace

HttpWire::HttpWire(QObject *parent) : QObject(parent) {}

HttpWire::~HttpWire()
{
    // Set before the abort so that signals from the aborting socket find the wire ended and reach
    // no callback.
    m_ended = true;
    if (m_socket)
        m_socket->abort();
}

QByteArray HttpWire::requestBytes(const QUrl &url, const Headers &headers)
{
    QUrl copy = url;
    // Only path and query go on the request line; an empty path becomes "/", and otherwise "." and
    // ".." segments are resolved.
    QUrl::FormattingOptions format = QUrl::FullyEncoded | QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment;
    if (copy.path().isEmpty())
        copy.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 host has colons and must be bracketed in Host.
    if (host.contains(':'))
        host = '[' + host + ']';
    const bool tls = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    const int port = url.port();
    if (port >= 0 && port != (tls ? 443 : 80))
        host += ':' + QByteArray::number(port);
    QByteArray out = "GET " + copy.toEncoded(format) + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &h : headers) {
        // A name or value that would end the line early is never sent.
        if (!isToken(h.first) || h.second.contains('\r') || h.second.contains('\n'))
            continue;
        out += h.first + ": " + h.second + "\r\n";
    }
    // Asks the server to close after this one answer, which is what ends a body framed by neither
    // length nor chunks.
    out += "Connection: close\r\n\r\n";
    return out;
}

void HttpWire::start(const QUrl &url, const Headers &headers, Callbacks callbacks, qint64 readBufferBytes)
{
    m_url = url;
    m_callbacks = std::move(callbacks);
    m_request = requestBytes(url, headers);
    const bool tls = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    const QString host = url.host();
    if (tls) {
#if QT_CONFIG(ssl)
        if (!QSslSocket::supportsSsl()) {
            // Queued so that done runs from the event loop after start() has returned, never
            // inside the caller's call to start.
            QMetaObject::invokeMethod(this, [this] { end(QStringLiteral("Secure connections are not available")); }, Qt::QueuedConnection);
            return;
        }
        auto *socket = new QSslSocket(this);
        m_socket = socket;
        // For TLS the request waits for the finished handshake; for plain TCP, for the connection.
        connect(socket, &QSslSocket::encrypted, this, &HttpWire::sendRequest);
#else
        QMetaObject::invokeMethod(this, [this] { end(QStringLiteral("Secure connections are not available")); }, Qt::QueuedConnection);
        return;
#endif
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &HttpWire::sendRequest);
    }
    // Bounds what Qt holds unread; with reading paused, a full buffer leaves the rest to TCP flow
    // control.
    if (readBufferBytes > 0)
        m_socket->setReadBufferSize(readBufferBytes);
    connect(m_socket, &QAbstractSocket::readyRead, this, &HttpWire::readSome);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpWire::peerClosed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpWire::socketFailed);
#if QT_CONFIG(ssl)
    if (tls) {
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(host, port);
        return;
    }
#endif
    m_socket->connectToHost(host, port);
}

void HttpWire::abort()
{
    m_ended = true;
    if (m_socket) {
        // Disconnecting first keeps the socket's own signals from abort() out of this wire; done
        // is not called here.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HttpWire::pause()
{
    // Only a flag: readSome stops at its next check and the bytes stay in the socket.
    m_paused = true;
}

void HttpWire::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    // From the event loop: readyRead comes only for bytes that arrive after this.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again when the event runs: pause() or abort() may have come after resume().
            if (m_paused || m_ended)
                return;
            // A close seen while paused goes through peerClosed, which first reads what is left.
            if (std::exchange(m_closedWhilePaused, false))
                peerClosed();
            else
                readSome();
        },
        Qt::QueuedConnection);
}

void HttpWire::sendRequest()
{
    // The connection signal may still come after end or abort; nothing is written then.
    if (!m_ended)
        m_socket->write(m_request);
}

void HttpWire::readSome()
{
    while (!m_ended && !m_paused && m_socket->bytesAvailable() > 0) {
        // What is there, in pieces of at most 1 MiB: a read asks for exactly that much room.
        QByteArray data = m_socket->read(std::min(m_socket->bytesAvailable(), kReadPieceBytes));
        if (data.isEmpty())
            break;
        // Tells peerClosed whether the peer sent anything at all, for its message.
        m_gotBytes = true;
        feed(std::move(data));
    }
}

void HttpWire::peerClosed()
{
    // The close can come with bytes still unread; they are parsed before deciding how the answer
    // ended.
    readSome();
    if (m_ended)
        return;
    if (m_paused) {
        m_closedWhilePaused = true; // the bytes still unread come first
        return;
    }
    switch (m_stage) {
    // With neither length nor chunks, the close is the body's normal end.
    case Stage::UntilClose:
        end({});
        return;
    case Stage::Head:
        end(m_gotBytes ? cutShort() : QStringLiteral("Connection closed without an answer"));
        return;
    // Length or Chunked: the body stopped short of its framing.
    default:
        end(cutShort());
        return;
    }
}

void HttpWire::socketFailed()
{
    if (m_ended)
        return;
    // A peer closing is also reported as an error; taken as a close so an answer ended by the
    // close still completes.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        peerClosed();
        return;
    }
    end(m_socket->errorString());
}

void HttpWire::end(const QString &error)
{
    if (m_ended)
        return;
    m_stage = Stage::Done;
    // The socket is torn down and m_ended set before done runs, so later calls to end and socket
    // signals do nothing.
    abort();
    if (m_callbacks.done)
        m_callbacks.done(error);
}

bool HttpWire::deliver(const QByteArray &piece)
{
    if (piece.isEmpty())
        return true;
    const bool taken = m_callbacks.body(piece);
    // The body callback may itself have aborted the wire.
    if (m_ended)
        return false;
    // A refused piece stops the wire quietly: done is not called.
    if (!taken) {
        abort();
        return false;
    }
    return true;
}

void HttpWire::feed(QByteArray data)
{
    // The loop lets bytes that follow the head in the same read go on to the body stage the head
    // chose.
    while (!m_ended && !data.isEmpty()) {
        switch (m_stage) {
        case Stage::Head:
            m_buffer += data;
            data.clear();
            // parseHead returns true after an interim 1xx head, so the loop looks for the next
            // head in what is buffered.
            while (!m_ended && m_stage == Stage::Head && parseHead()) {
            }
            if (m_ended || m_stage == Stage::Head)
                return;
            data = std::exchange(m_buffer, {}); // what followed the head
            break;
        case Stage::Length: {
            // With 10 bytes remaining and 15 read, 10 are delivered and the wire fails as running
            // past its length; with 15 remaining, all 15 go and 5 are left for later reads.
            const qint64 take = std::min<qint64>(m_remaining, data.size());
            if (!deliver(take == data.size() ? data : data.first(take)))
                return;
            m_remaining -= take;
            if (m_remaining > 0)
                return;
            end(take < data.size() ? QStringLiteral("The answer runs past its announced length") : QString());
            return;
        }
        // Chunk framing can split anywhere, so everything is buffered and feedChunked keeps what
        // it cannot use yet.
        case Stage::Chunked:
            m_buffer += data;
            data.clear();
            feedChunked();
            return;
        case Stage::UntilClose:
            deliver(data);
            return;
        case Stage::Done:
            return;
        }
    }
}

bool HttpWire::parseHead()
{
    while (true) {
        // The search starts where the last one stopped, so a head arriving in many small reads is
        // not scanned again from its start.
        const qsizetype newline = m_buffer.indexOf('\n', m_scanned);
        if (newline < 0) {
            m_scanned = m_buffer.size();
            // No newline after m_scanned: the rest is one unfinished line, and a buffer past the
            // limit fails already.
            if (m_buffer.size() > kMaxHeadBytes)
                end(unreadableHead("too large"));
            return false;
        }
        const QByteArrayView line = withoutCr(QByteArrayView(m_buffer).sliced(m_scanned, newline - m_scanned));
        if (!line.isEmpty()) {
            m_scanned = newline + 1;
            if (m_scanned > kMaxHeadBytes) {
                end(unreadableHead("too large"));
                return false;
            }
            continue;
        }
        // An empty line with nothing before it is dropped rather than taken as the end of an empty
        // head.
        if (m_scanned == 0) { // blank lines before the status line
            m_buffer.remove(0, newline + 1);
            continue;
        }
        // The head is everything before the blank line; the blank line goes too, and what follows
        // stays in m_buffer as body bytes.
        const QByteArray headText = m_buffer.first(m_scanned);
        m_buffer.remove(0, newline + 1);
        m_scanned = 0;
        return takeHead(headText);
    }
}

bool HttpWire::takeHead(const QByteArray &headText)
{
    const QList<QByteArray> lines = headText.split('\n');
    const QByteArrayView status = withoutCr(lines.value(0));
    // "HTTP/1.1 200 OK": a version, three digits, and a reason that may be empty.
    const bool versionOk = status.size() >= 12 && status.startsWith("HTTP/") && std::isdigit(uchar(status[5]))
                        && status[6] == '.' && std::isdigit(uchar(status[7])) && status[8] == ' ';
    // "HTTP/1.1 200 OK" and "HTTP/1.1 200" give 200; "HTTP/1.1 2000" fails on its fourth digit,
    // "HTTP/1.1 20x" leaves the code 0 and fails, as does any code below 100.
    int code = 0;
    for (int i = 9; versionOk && i < 12; ++i) {
        if (!std::isdigit(uchar(status[i]))) {
            code = 0;
            break;
        }
        code = code * 10 + (status[i] - '0');
    }
    if (!versionOk || code < 100 || (status.size() > 12 && status[12] != ' ')) {
        end(QStringLiteral("Not an HTTP answer"));
        return false;
    }
    Head head;
    head.status = code;
    QList<qint64> lengths;
    bool lengthBad = false;
    QByteArray transferEncoding;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = withoutCr(lines[i]);
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Every header needs a token name before its colon; the 257th header fails.
        if (colon <= 0 || !isToken(line.first(colon)) || head.headers.size() >= kMaxHeaders) {
            end(unreadableHead(head.headers.size() >= kMaxHeaders ? "too many headers" : "malformed header"));
            return false;
        }
        const QByteArray name = line.first(colon).toByteArray();
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Comma-separated lengths are all kept: "5, 5" is one length of 5, while "5, 6" or "5,
            // x" fails below unless Transfer-Encoding is present.
            for (const QByteArray &part : value.split(',')) {
                const std::optional<qint64> length = lengthValue(part);
                lengthBad = lengthBad || !length;
                if (length)
                    lengths.append(*length);
            }
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // Repeated Transfer-Encoding headers join into one list in order.
            transferEncoding += (transferEncoding.isEmpty() ? "" : ",") + value;
        }
        head.headers.append({name, value});
    }
    // 1xx heads are dropped without calling the head callback; a 101 switch would leave HTTP, so
    // it fails.
    if (code < 200) {
        if (code == 101) {
            end(QStringLiteral("Not an HTTP answer (protocol switch)"));
            return false;
        }
        return true; // an interim answer: the real head follows
    }
    const bool noBody = code == 204 || code == 304;
    if (noBody) {
        m_stage = Stage::Done;
    } else if (!transferEncoding.isEmpty()) {
        // Only the last coding frames the body: "gzip, chunked" is chunked, "chunked, gzip" is
        // read until the close. Transfer-Encoding wins over Content-Length, which then goes
        // unchecked.
        const QByteArray last = transferEncoding.split(',').last().trimmed().toLower();
        m_stage = last == "chunked" ? Stage::Chunked : Stage::UntilClose;
    } else if (lengthBad || (!lengths.isEmpty() && std::count(lengths.cbegin(), lengths.cend(), lengths.first()) != lengths.size())) {
        end(unreadableHead("bad or conflicting Content-Length"));
        return false;
    } else if (!lengths.isEmpty()) {
        m_stage = Stage::Length;
        m_remaining = lengths.first();
    } else {
        m_stage = Stage::UntilClose;
    }
    m_callbacks.head(head);
    // The head callback may have aborted the wire.
    if (m_ended)
        return false;
    if (m_stage == Stage::Done || (m_stage == Stage::Length && m_remaining == 0)) {
        // A zero Content-Length with bytes already after the head fails; bytes after a 204 or 304
        // head are ignored.
        if (m_stage == Stage::Length && !m_buffer.isEmpty())
            end(QStringLiteral("The answer runs past its announced length"));
        else
            end({});
        return false;
    }
    return true;
}

bool HttpWire::feedChunked()
{
    // `at` is how far m_buffer has been consumed in this call; keepRest drops that much and keeps
    // the rest for the next read.
    qsizetype at = 0;
    auto keepRest = [this, &at] {
        m_buffer.remove(0, at);
        return true;
    };
    while (!m_ended) {
        switch (m_chunkStage) {
        case ChunkStage::Size: {
            const qsizetype newline = m_buffer.indexOf('\n', at);
            if (newline < 0) {
                if (m_buffer.size() - at > kMaxChunkLineBytes) {
                    end(QStringLiteral("Unreadable answer body (bad chunk)"));
                    return false;
                }
                return keepRest();
            }
            QByteArrayView line = withoutCr(QByteArrayView(m_buffer).sliced(at, newline - at));
            // Chunk extensions after ';' are ignored: "1a;x=y" announces 26 bytes.
            if (const qsizetype semicolon = line.indexOf(';'); semicolon >= 0)
                line = line.first(semicolon);
            const std::optional<qint64> size = hexValue(line.trimmed());
            // The length test also catches a complete size line longer than the limit.
            if (!size || newline - at > kMaxChunkLineBytes) {
                end(QStringLiteral("Unreadable answer body (bad chunk)"));
                return false;
            }
            at = newline + 1;
            m_remaining = *size;
            m_chunkStage = *size == 0 ? ChunkStage::Trailer : ChunkStage::Data;
            break;
        }
        case ChunkStage::Data: {
            const qint64 take = std::min<qint64>(m_remaining, m_buffer.size() - at);
            if (take <= 0)
                return keepRest();
            // When the whole buffer is chunk data it is passed without slicing.
            const bool whole = at == 0 && take == m_buffer.size();
            if (!deliver(whole ? m_buffer : m_buffer.sliced(at, take)))
                return false;
            at += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_chunkStage = ChunkStage::DataEnd;
            break;
        }
        case ChunkStage::DataEnd:
            if (at >= m_buffer.size())
                return keepRest();
            // After the data comes CRLF or a bare LF; a lone '\r' at the end of the buffer waits
            // for the next read.
            if (m_buffer[at] == '\r') {
                if (at + 1 >= m_buffer.size())
                    return keepRest();
                ++at;
            }
            if (m_buffer[at] != '\n') {
                end(QStringLiteral("Unreadable answer body (bad chunk)"));
                return false;
            }
            ++at;
            m_chunkStage = ChunkStage::Size;
            break;
        case ChunkStage::Trailer: {
            const qsizetype newline = m_buffer.indexOf('\n', at);
            if (newline < 0) {
                // Trailer bytes are counted across reads, so many short trailer lines meet the
                // same cap as one long one.
                if (m_trailerBytes + (m_buffer.size() - at) > kMaxTrailerBytes) {
                    end(QStringLiteral("Unreadable answer body (bad chunk)"));
                    return false;
                }
                return keepRest();
            }
            const QByteArrayView line = withoutCr(QByteArrayView(m_buffer).sliced(at, newline - at));
            m_trailerBytes += newline + 1 - at;
            at = newline + 1;
            // Trailer lines are counted but not parsed; the first empty line ends the answer, and
            // bytes after it fail it.
            if (!line.isEmpty())
                break;
            end(at < m_buffer.size() ? QStringLiteral("The answer runs past its announced length") : QString());
            return false;
        }
        }
    }
    return false;
}

} // namespace zelvani
