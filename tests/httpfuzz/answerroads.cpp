/*
 * Runs one road of the program against two loopback hosts, one https and one plain, and records or
 * replays the answers it got. The Hosts fallback handler works under one mutex in one of two
 * modes. When generating, it builds each answer with mutateAnswer from goodRoadAnswer, then
 * appends it to the record and to the case file before returning it. When replaying, it serves
 * recorded pieces by request target. runGenerated and replay set that mode under the lock and then
 * call runRoad, which starts the road and waits up to the bound. caseBytes and parseCase turn a
 * Case into text and back, swapping the hosts' base URLs for marks.
 */
#include "answerroads.h"

#include "answermutator.h"
#include "futurewait.h"
#include "httpclient.h"
#include "imagecache.h"
#include "libraryloader.h"
#include "metadataclient.h"
#include "roadanswers.h"
#include "trailerresolver.h"
#include "updatecheck.h"
#include "updatedownload.h"
#include "waituntil.h"
#include "xtreamclient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

namespace zelvani::httpfuzz {

namespace {

const QByteArray kSecureMark = "{secure}";
const QByteArray kPlainMark = "{plain}";

// Base URLs inside piece bytes, such as a Location built from secureBase, become marks, and
// withoutMarks puts back the bases of the hosts doing the replay. The ports of the hosts that
// recorded a case therefore do not matter when it is replayed.
QByteArray withMarks(QByteArray bytes, const QByteArray &secureBase, const QByteArray &plainBase)
{
    return bytes.replace(secureBase, kSecureMark).replace(plainBase, kPlainMark);
}

QByteArray withoutMarks(QByteArray bytes, const QByteArray &secureBase, const QByteArray &plainBase)
{
    return bytes.replace(kSecureMark, secureBase).replace(kPlainMark, plainBase);
}

// Completion of any road: the future finished, or the bound passed.
template <typename T> bool finishes(const QFuture<T> &future, int boundMs)
{
    return waitForFuture(future, boundMs);
}

} // namespace

QStringList roadNames()
{
    // Each of these twelve names has a branch in runRoad.
    return {"playlist", "guide", "xtream", "shortguide", "seriesinfo", "metadata", "manifest",
            "package",  "image", "probe",  "client",     "client-file"};
}

// Case files:
//   zelvani-http-case 1
//   road NAME / secure 0|1 / seed N
//   answer TARGET, then its pieces: "piece PAUSE LENGTH", a line break, LENGTH bytes, a line break
//   end (absent when the run that wrote it crashed)
namespace {

QByteArray caseHead(const Case &c)
{
    // runGenerated writes this head alone before any answer, so a file cut by a crash has the head
    // and whole answers but no end line.
    return "zelvani-http-case 1\nroad " + c.road.toUtf8() + "\nsecure " + QByteArray::number(c.secure ? 1 : 0) + "\nseed "
         + QByteArray::number(c.seed) + '\n';
}

QByteArray answerBytes(const RecordedAnswer &answer, const QByteArray &secureBase, const QByteArray &plainBase)
{
    QByteArray out = "answer " + answer.target + '\n';
    for (const TestHttpResponse::RawPiece &piece : answer.pieces) {
        const QByteArray bytes = withMarks(piece.bytes, secureBase, plainBase);
        // The length is counted after the marks are put in, because parseCase reads that many
        // bytes first and replaces the marks only afterwards.
        out += "piece " + QByteArray::number(piece.pauseMs) + ' ' + QByteArray::number(bytes.size()) + '\n' + bytes + '\n';
    }
    return out;
}

} // namespace

QByteArray caseBytes(const Case &c, const QByteArray &secureBase, const QByteArray &plainBase)
{
    QByteArray out = caseHead(c);
    for (const RecordedAnswer &answer : c.answers)
        out += answerBytes(answer, secureBase, plainBase);
    return out + "end\n";
}

std::optional<Case> parseCase(const QByteArray &bytes, const QByteArray &secureBase, const QByteArray &plainBase)
{
    Case c;
    qsizetype at = 0;
    // Returns the text up to the next newline and moves past it. It gives nullopt when no newline
    // is left.
    auto line = [&bytes, &at]() -> std::optional<QByteArray> {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        const QByteArray text = bytes.mid(at, end - at);
        at = end + 1;
        return text;
    };
    // The first line must match exactly, so empty input or any other header is rejected.
    if (line() != QByteArray("zelvani-http-case 1"))
        return std::nullopt;
    while (const std::optional<QByteArray> text = line()) {
        // The word is the text up to the first space, and rest is everything after that space.
        const QByteArray word = text->split(' ').value(0);
        const QByteArray rest = text->mid(word.size() + 1);
        if (word == "road") {
            c.road = QString::fromUtf8(rest);
        } else if (word == "secure") {
            c.secure = rest == "1";
        } else if (word == "seed") {
            c.seed = rest.toULongLong();
        } else if (word == "answer") {
            c.answers.append({rest, {}});
        } else if (word == "piece" && !c.answers.isEmpty()) {
            const QList<QByteArray> numbers = rest.split(' ');
            const qsizetype size = numbers.value(1).toLongLong();
            // The piece line needs exactly two numbers, and its byte count must fit in what
            // remains of the input.
            if (numbers.size() != 2 || size < 0 || at + size > bytes.size())
                return std::nullopt;
            c.answers.last().pieces.append({withoutMarks(bytes.mid(at, size), secureBase, plainBase), numbers.value(0).toInt()});
            // The extra 1 skips the line break that follows the raw bytes.
            at += size + 1;
        } else if (word == "end") {
            return c;
        } else {
            return std::nullopt;
        }
    }
    return at == bytes.size() ? std::optional<Case>(c) : std::nullopt; // cut by a crash after a whole answer
}

// Both hosts send every request to answer(). The lambdas capture this, which stays valid because
// AnswerFuzz holds Hosts through a unique_ptr.
struct AnswerFuzz::Hosts {
    Hosts()
    {
        TestHttpServer::trustTestCertificate();
        secure.setFallback([this](const TestHttpRequest &r) { return answer(r); });
        plain.setFallback([this](const TestHttpRequest &r) { return answer(r); });
    }

    TestHttpResponse answer(const TestHttpRequest &r)
    {
        // One mutex serialises the handler for both servers and guards the state that runGenerated
        // and replay reset.
        QMutexLocker lock(&mutex);
        TestHttpResponse response;
        if (replaying) {
            // operator[] creates an empty queue for a target that was never recorded, and that
            // queue yields the 404.
            QList<QList<TestHttpResponse::RawPiece>> &queue = replayAnswers[r.target];
            if (queue.isEmpty())
                return TestHttpResponse::make(404, "not in the case");
            // An answer is taken off the queue only while more than one is left, so the last
            // recorded answer repeats for every further request.
            response.raw = queue.size() > 1 ? queue.takeFirst() : queue.first();
            return response;
        }
        // count is raised before use, so each answer's Rng differs within a run. The same seed and
        // the same order of requests reproduce the same answers.
        Rng rng(record.seed ^ (0x9E3779B97F4A7C15ull * quint64(++count)));
        // The good answer depends only on the path and the action query value.
        const TestHttpResponse good = goodRoadAnswer(r.path, r.queryValue("action"));
        response.raw = mutateAnswer(rng, {good.status, good.headers, good.body}, r.target, secure.baseUrl().toUtf8(),
                                    plain.baseUrl().toUtf8());
        record.answers.append({r.target, response.raw});
        if (!caseFile.isEmpty()) { // each answer is on disk before it goes out
            QFile file(caseFile);
            // The file is reopened in append mode and unbuffered for each answer, so each write
            // reaches the file without waiting on a later flush.
            if (file.open(QIODevice::Append | QIODevice::Unbuffered))
                file.write(answerBytes(record.answers.last(), secure.baseUrl().toUtf8(), plain.baseUrl().toUtf8()));
        }
        return response;
    }

    TestHttpServer secure{{QStringLiteral("127.0.0.1"), true}};
    TestHttpServer plain;

    QMutex mutex;
    bool replaying = false;
    Case record;
    int count = 0;
    QString caseFile;
    QHash<QByteArray, QList<QList<TestHttpResponse::RawPiece>>> replayAnswers;
};

AnswerFuzz::AnswerFuzz(const QString &workDir) : m_hosts(std::make_unique<Hosts>()), m_workDir(workDir) {}

AnswerFuzz::~AnswerFuzz() = default;

QByteArray AnswerFuzz::secureBase() const
{
    return m_hosts->secure.baseUrl().toUtf8();
}

QByteArray AnswerFuzz::plainBase() const
{
    return m_hosts->plain.baseUrl().toUtf8();
}

bool AnswerFuzz::runGenerated(const QString &road, quint64 seed, bool secure, const QString &caseFile, int boundMs)
{
    {
        // The lock is released before runRoad, because the hosts' handler takes this same mutex
        // while the road runs.
        QMutexLocker lock(&m_hosts->mutex);
        m_hosts->replaying = false;
        m_hosts->record = Case{road, secure, seed, {}};
        m_hosts->count = 0;
        m_hosts->caseFile = caseFile;
        QFile file(caseFile);
        // Truncating the file and writing the head drops whatever case the previous run left
        // there.
        if (!caseFile.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(caseHead(m_hosts->record));
    }
    return runRoad(road, secure, boundMs);
}

bool AnswerFuzz::replay(const Case &c, int boundMs)
{
    {
        QMutexLocker lock(&m_hosts->mutex);
        m_hosts->replaying = true;
        m_hosts->replayAnswers.clear();
        // Pieces are grouped by target in recorded order, which is the order answer() takes them.
        for (const RecordedAnswer &answer : c.answers)
            m_hosts->replayAnswers[answer.target].append(answer.pieces);
    }
    return runRoad(c.road, c.secure, boundMs);
}

bool AnswerFuzz::runRoad(const QString &road, bool secure, int boundMs)
{
    // Each road sends its requests to the host chosen by secure. Its files go to a folder of its
    // own under the work directory.
    const QString base = secure ? m_hosts->secure.baseUrl() : m_hosts->plain.baseUrl();
    const QString dir = QDir(m_workDir).filePath(road);
    const XtreamClient account(base, QStringLiteral("user"), QStringLiteral("pass"));
    ++m_runs;
    if (road == u"playlist")
        return finishes(loadM3uLibrary(base + "/list.m3u", true, {}, dir), boundMs);
    if (road == u"guide")
        return finishes(fetchGuide(account.xmltvUrl(), true, dir), boundMs);
    if (road == u"xtream")
        return finishes(account.loadXtreamLibrary(true, {}, dir), boundMs);
    if (road == u"shortguide") {
        clearXtreamCaches();
        return finishes(account.fetchShortEpg(1), boundMs);
    }
    if (road == u"seriesinfo") {
        clearXtreamCaches();
        SeriesEntry show;
        show.title = QStringLiteral("A Show");
        show.seriesId = 3;
        return finishes(account.fetchSeriesInfo(show), boundMs);
    }
    if (road == u"metadata") {
        resetLastGoodMetadataBase();
        return finishes(metadataRequest(base, {{"action", "discover"}}), boundMs);
    }
    if (road == u"manifest")
        return finishes(fetchUpdateManifest(base), boundMs);
    if (road == u"package") {
        const QByteArray package = roadPackage();
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
        return finishes(downloadUpdatePackage({"zp.zip", base + "/pkg.zip", package.size(), sha}, [] { return false; }, {},
                                              {QDir(dir).filePath("updates"), 30000}),
                        boundMs);
    }
    if (road == u"image") {
        ImageCache cache(ImageCache::Options{});
        QObject receiver;
        bool answered = false;
        // The fourth argument alternates between runs with the parity of m_runs. Completion here
        // is the callback setting answered, not a future.
        cache.request(base + "/img.png", {8, 8}, m_runs % 2 == 0, &receiver, [&answered](const QImage &) { answered = true; });
        return waitUntil([&answered] { return answered; }, boundMs);
    }
    if (road == u"probe")
        return finishes(TrailerResolver::probeStreamUrl(base + "/trailer.mp4"), boundMs);
    if (road == u"client" || road == u"client-file") {
        HttpClient client;
        HttpRequest request(base + "/list.m3u");
        request.headers = {{"User-Agent", "ZelvaniPlayer/1.1"}};
        // With the default 60000 ms bound the request gets a 30000 ms deadline, well inside the
        // wait. Its body is capped at 16 MiB.
        request.deadlineMs = boundMs / 2;
        request.maxBodyBytes = qint64(16) << 20;
        if (road == u"client-file") {
            QDir().mkpath(dir);
            request.bodyFile = QDir(dir).filePath("body");
        }
        return finishes(client.get(request), boundMs);
    }
    // An unknown road name counts as finished.
    return true;
}

} // namespace zelvani::httpfuzz
