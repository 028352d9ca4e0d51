/*
 * Turns the answer a good host would give into a hostile one and cuts it into timed delivery
 * pieces. Every choice in mutateAnswer is drawn from the one Rng it is handed, so in one build the
 * same seed and good answer give the same pieces. The answer goes through these steps in order:
 * status line, body mutated by mutateBody, compression by gzipped or zlibbed, redirect and auth
 * headers, framing (chunked builds the chunk stream), malformed headers, a partial shuffle,
 * assembly with a possible junk tail or early cut, and finally the split into pieces. blanks and
 * blankMember are built once per process and shared by every answer.
 */
#include "answermutator.h"

#include <QUrl>

#include <zlib.h>

#include <algorithm>

namespace zelvani::httpfuzz {

namespace {

// True with probability p. The draw lies in [0, 1), so a p of 1 always passes and a p of 0 never
// does.
bool chance(Rng &rng, double p)
{
    return std::uniform_real_distribution<double>(0, 1)(rng) < p;
}

// Both ends are inclusive, so upTo(rng, 9) gives one of ten values. When most is zero or less it
// returns 0 without advancing the Rng.
qint64 upTo(Rng &rng, qint64 most)
{
    return most <= 0 ? 0 : std::uniform_int_distribution<qint64>(0, most)(rng);
}

template <typename T> const T &pick(Rng &rng, const QList<T> &list)
{
    // The index runs from 0 to size - 1. An entry listed twice in a caller's list is drawn twice
    // as often, as with 200 at 305.
    return list.at(qsizetype(upTo(rng, list.size() - 1)));
}

QByteArray randomBytes(Rng &rng, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Each byte is drawn on its own from the full 0..255 range. A size of 0 gives an empty array.
    for (char &c : bytes)
        c = char(upTo(rng, 255));
    return bytes;
}

QByteArray deflated(const QByteArray &data)
{
    // This is a gzip member, not raw deflate. The bomb in gzipped stacks several of these members
    // one after another.
    return TestHttpServer::gzipBytes(data);
}

// The zlib format of a "deflate" content encoding.
QByteArray zlibbed(const QByteArray &data)
{
    // compressBound is the worst-case output size, so one compress2 call at level 1 fits in the
    // buffer. The resize then keeps only the bytes it wrote.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 1);
    out.resize(qsizetype(size));
    return out;
}

// Blanks, and a gzip member of 1 MiB of them: made once, shared by every answer.
const QByteArray &blanks()
{
    // A function-local static is built once and is thread-safe to initialise, so every answer
    // shares the same 1 MiB of blanks.
    static const QByteArray text(1 << 20, ' ');
    return text;
}

const QByteArray &blankMember()
{
    static const QByteArray member = deflated(blanks());
    return member;
}

QByteArray mutateBody(Rng &rng, QByteArray body)
{
    // There are ten outcomes and two of them fall to default, so the body is kept as it is in 2 of
    // 10 draws.
    switch (upTo(rng, 9)) {
    case 0:
        return {};
    case 1:
        return "<html><body>Please log in</body></html>";
    case 2:
        return pick(rng, QList<QByteArray>{"{}", "[]", "null", "{\"error\":\"busy\"}", "[1,2", "{\"ok\":true}", "\"text\"",
                                           "[[[[[[[[[[", "{\"user_info\":{\"auth\":0}}"});
    case 3: // cut
        // The cut can keep nothing or the whole body.
        return body.left(upTo(rng, body.size()));
    case 4: // bytes flipped
        // This changes 1 to 9 bytes at random positions, possibly the same position twice. An
        // empty body is returned untouched.
        for (int i = 0, n = int(upTo(rng, 8)) + 1; i < n && !body.isEmpty(); ++i)
            body[qsizetype(upTo(rng, body.size() - 1))] = char(upTo(rng, 255));
        return body;
    case 5: // random junk
        return randomBytes(rng, upTo(rng, 4096));
    case 6: // padded with blanks
        // Up to 1 MiB of leading blanks and up to 4096 trailing newlines.
        return blanks().left(upTo(rng, blanks().size())) + body + QByteArray(upTo(rng, 4096), '\n');
    case 7: // repeated
        // From 1 to 51 copies of the body, back to back.
        return body.repeated(int(upTo(rng, 50)) + 1);
    default:
        return body;
    }
}

// The body as a gzip file or member: whole, cut, padded, followed by garbage or another member.
QByteArray gzipped(Rng &rng, const QByteArray &body)
{
    QByteArray packed;
    // Gzip members in a row decode to their contents joined, so 32 blank members put 32 MiB of
    // blanks in front of a body that looks small on the wire.
    if (chance(rng, 0.1)) // a bomb: members of blanks, then the body
        packed = blankMember().repeated(int(upTo(rng, 32))) + deflated(body);
    else
        packed = deflated(body);
    // Six outcomes: a random cut, zero padding, random bytes, a second member of the same body
    // (the body twice if a decoder reads every member), or two outcomes that leave it whole.
    switch (upTo(rng, 5)) {
    case 0:
        packed.chop(upTo(rng, packed.size()));
        break;
    case 1:
        packed += QByteArray(upTo(rng, 4096), '\0');
        break;
    case 2:
        packed += randomBytes(rng, upTo(rng, 64));
        break;
    case 3:
        packed += deflated(body);
        break;
    default:
        break;
    }
    return packed;
}

QByteArray chunked(Rng &rng, const QByteArray &body)
{
    QByteArray out;
    qsizetype at = 0;
    while (at < body.size()) {
        // Chunks are 1 to 5001 bytes long, and the last one takes whatever is left.
        const qsizetype n = std::min<qsizetype>(body.size() - at, upTo(rng, 5000) + 1);
        QByteArray size = QByteArray::number(n, 16);
        if (chance(rng, 0.03))
            size = pick(rng, QList<QByteArray>{"zz", "-1", "ffffffffffffffffff", "", QByteArray::number(n + 7, 16)});
        if (chance(rng, 0.05))
            size += ";ext=1";
        // Sometimes the size line ends with a bare LF, and 2% of chunks lose the CRLF after their
        // data.
        out += size + (chance(rng, 0.05) ? "\n" : "\r\n") + body.mid(at, n) + (chance(rng, 0.02) ? "" : "\r\n");
        at += n;
    }
    // In 10% of answers the terminating zero chunk is missing, so the reader learns of the end
    // only when the connection closes. An empty body gives no data chunks at all.
    if (!chance(rng, 0.1))
        out += chance(rng, 0.1) ? "0\r\nX-Trailer: 1\r\n\r\n" : "0\r\n\r\n";
    return out;
}

QByteArray location(Rng &rng, const QByteArray &self, const QByteArray &secureBase, const QByteArray &plainBase)
{
    // The hop parameter joins with & when self already has a query: "/a?x=1" with hop 42 gives
    // "/a?x=1&hop=42".
    const QByteArray again = self + (self.contains('?') ? "&" : "?") + "hop=" + QByteArray::number(upTo(rng, 99));
    return pick(rng, QList<QByteArray>{again, again, secureBase + again, plainBase + again, self, "file:///etc/passwd",
                                       "ftp://127.0.0.1/x", "http://[bad", "", "//", "https://127.0.0.1:1/x",
                                       QByteArray(upTo(rng, 9000), 'a'), "relative/path", "?only=query"});
}

} // namespace

QList<TestHttpResponse::RawPiece> mutateAnswer(Rng &rng, const GoodAnswer &good, const QByteArray &self,
                                               const QByteArray &secureBase, const QByteArray &plainBase)
{
    // The status line.
    int status = good.status;
    // 30% of answers get another status, which may be informational, a redirect or the three-digit
    // code 999.
    if (chance(rng, 0.3))
        status = pick(rng, QList<int>{200, 200, 204, 206, 301, 302, 303, 304, 307, 308, 100, 101, 400, 401, 404, 500, 503, 999});
    QByteArray statusLine = "HTTP/1.1 " + QByteArray::number(status) + " Whatever";
    if (chance(rng, 0.05))
        statusLine = pick(rng, QList<QByteArray>{"HTTP/1.0 200 OK", "HTTP/2 200", "HTTP/1.1 2000 OK", "HTTP/1.1 20", "ICY 200 OK",
                                                 "", "garbage", "HTTP/1.1 200", "HTTP/1.1 -200 OK"});
    // The same line ending is used for every line of this answer.
    const QByteArray eol = chance(rng, 0.05) ? "\n" : "\r\n";

    // The body and how it is wrapped.
    QByteArray body = chance(rng, 0.4) ? mutateBody(rng, good.body) : good.body;
    QList<QPair<QByteArray, QByteArray>> headers = good.headers;
    const auto add = [&headers](const QByteArray &name, const QByteArray &value) { headers.append(qMakePair(name, value)); };
    if (chance(rng, 0.25)) {
        body = gzipped(rng, body);
        // Only 60% of gzipped bodies are announced, and the label may not match (br or deflate on
        // gzip bytes). The rest arrive compressed with no encoding header.
        if (chance(rng, 0.6))
            add("Content-Encoding", pick(rng, QList<QByteArray>{"gzip", "gzip", "x-gzip", "deflate", "br", "gzip, gzip"}));
    } else if (chance(rng, 0.03)) {
        add("Content-Encoding", "deflate");
        body = zlibbed(body);
    }
    // Redirect statuses get a Location 90% of the time. When it is missing, the client has a
    // redirect with nowhere to go.
    if (status >= 300 && status < 400 && !chance(rng, 0.1))
        add("Location", location(rng, self, secureBase, plainBase));
    if (status == 401 && chance(rng, 0.5))
        add("WWW-Authenticate", "Basic realm=\"x\"");

    // Framing: lengths that tell the truth, lie or disagree; chunks whole or broken; none.
    QByteArray wire = body;
    // Ten outcomes: a true length (three of them), a short one, one longer by 1 to 100001, an
    // unparsable one, chunked (two), or no framing (two). Chunked framing wraps the body after any
    // compression.
    switch (upTo(rng, 9)) {
    case 0:
    case 1:
    case 2:
        add("Content-Length", QByteArray::number(body.size()));
        break;
    case 3:
        add("Content-Length", QByteArray::number(std::max<qint64>(0, body.size() - upTo(rng, body.size()))));
        break;
    case 4:
        add("Content-Length", QByteArray::number(body.size() + upTo(rng, 100000) + 1));
        break;
    case 5:
        add("Content-Length", pick(rng, QList<QByteArray>{"-1", "12abc", "", "99999999999999999999", "0x10",
                                                                      QByteArray::number(body.size()) + ", 3"}));
        break;
    case 6:
    case 7:
        add("Transfer-Encoding", pick(rng, QList<QByteArray>{"chunked", "chunked", "Chunked", "gzip, chunked", "identity"}));
        if (chance(rng, 0.1))
            add("Content-Length", QByteArray::number(body.size()));
        wire = chunked(rng, body);
        break;
    default:
        break; // until the connection closes
    }

    // Headers that are wrong in themselves.
    if (chance(rng, 0.1)) {
        // Seven outcomes. The last two both pick a Content-Type.
        switch (upTo(rng, 6)) {
        case 0:
            add("X-Long", QByteArray(upTo(rng, 70000), 'v'));
            break;
        case 1:
            for (int i = 0, n = int(upTo(rng, 400)); i < n; ++i)
                add("X-Many-" + QByteArray::number(i), "1");
            break;
        case 2:
            add("Bad Name", "x");
            break;
        case 3:
            // A name starting with a space is written at 387 on a line of its own, as a folded
            // continuation, and its value is dropped.
            add(" folded", "line");
            break;
        case 4:
            add("X-Nul", QByteArray("a\0b", 3));
            break;
        default:
            add("Content-Type", pick(rng, QList<QByteArray>{"text/plain; charset=utf-16", "application/json; charset=x",
                                                                        "text/html; charset=\"utf-8\"", "application/json"}));
            break;
        }
    }
    // Only the tail from a random index is shuffled, so the headers before it keep their order.
    // With five headers and a start of 2, the first two stay in place.
    std::shuffle(headers.begin() + (headers.isEmpty() ? 0 : qsizetype(upTo(rng, headers.size() - 1))), headers.end(), rng);

    // 2% of answers begin with a stray empty line before the status line.
    QByteArray answer = (chance(rng, 0.02) ? eol : QByteArray()) + statusLine + eol;
    for (const auto &h : headers)
        answer += h.first.startsWith(' ') ? h.first + eol : h.first + ": " + h.second + eol;
    answer += eol + wire;
    if (chance(rng, 0.1))
        answer += randomBytes(rng, upTo(rng, 200)); // runs past its end
    if (chance(rng, 0.1))
        answer.truncate(upTo(rng, answer.size())); // closed early

    // Delivery: in pieces, with pauses now and then.
    QList<TestHttpResponse::RawPiece> pieces;
    // Half the answers go out whole. The rest get up to six cut points, and equal cut points give
    // empty pieces.
    const int cuts = chance(rng, 0.5) ? 0 : int(upTo(rng, 6));
    QList<qsizetype> at;
    for (int i = 0; i < cuts; ++i)
        at.append(qsizetype(upTo(rng, answer.size())));
    std::sort(at.begin(), at.end());
    // The answer size closes the list, so the last piece always runs to the end of the answer.
    at.append(answer.size());
    qsizetype from = 0;
    for (const qsizetype to : std::as_const(at)) {
        // Mostly none, now and then a few milliseconds, rarely long enough to look like a stall.
        const double p = std::uniform_real_distribution<double>(0, 1)(rng);
        // The first piece has no pause when p < 0.9, a later one when p < 0.7. Otherwise the pause
        // is 0 to 5 ms below 0.97, else 0 to 200 ms. With p = 0.8 the first piece goes at once and
        // a later piece waits 0 to 5 ms.
        const int pause = (from == 0 && p < 0.9) || p < 0.7 ? 0 : p < 0.97 ? int(upTo(rng, 5)) : int(upTo(rng, 200));
        pieces.append({answer.mid(from, to - from), pause});
        from = to;
    }
    return pieces;
}

} // namespace zelvani::httpfuzz
