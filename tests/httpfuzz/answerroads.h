#pragma once

// The HTTP-answer fuzz: every request road of the program (the real HttpClient, the loaders and
// the update, metadata, image and trailer code) against a loopback host whose answers are whole
// hostile answers made by answermutator.h. A case is one road run and the answers it got, by
// request target, so that a run that crashed or hung can be replayed as a fixture.

#include "testhttpserver.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zelvani::httpfuzz {

struct RecordedAnswer {
    QByteArray target; // the request's target, exactly as sent
    QList<TestHttpResponse::RawPiece> pieces;
};

struct Case {
    QString road;
    bool secure = false; // the road's URLs on the https host
    quint64 seed = 0;
    QList<RecordedAnswer> answers; // in the order they were given
};

QStringList roadNames();

// The case file format: text lines with raw pieces between them (see answerroads.cpp). The two
// hosts' base URLs are kept as placeholders, so a replay reaches its own hosts.
QByteArray caseBytes(const Case &c, const QByteArray &secureBase, const QByteArray &plainBase);
std::optional<Case> parseCase(const QByteArray &bytes, const QByteArray &secureBase, const QByteArray &plainBase);

class AnswerFuzz
{
public:
    explicit AnswerFuzz(const QString &workDir);
    ~AnswerFuzz();

    // Runs one road against answers made from `seed`, each new answer written to `caseFile`
    // (when given) before it goes out. False when the road did not finish within `boundMs`.
    bool runGenerated(const QString &road, quint64 seed, bool secure, const QString &caseFile, int boundMs = 60000);
    // Runs a case's road against its recorded answers (a target asked more often than recorded
    // gets its last answer, an unknown one a 404).
    bool replay(const Case &c, int boundMs = 60000);

    QByteArray secureBase() const;
    QByteArray plainBase() const;

private:
    struct Hosts;
    bool runRoad(const QString &road, bool secure, int boundMs);

    std::unique_ptr<Hosts> m_hosts;
    QString m_workDir;
    int m_runs = 0;
};

} // namespace zelvani::httpfuzz
