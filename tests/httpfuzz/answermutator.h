#pragma once

// Whole HTTP answers made hostile: from the answer a good host would give, a random mix of a
// wrong status line, lying or conflicting lengths, broken chunking, gzip cut short or followed
// by padding and garbage, bombs, redirects of every kind, malformed and oversized headers, bodies
// cut, flipped or swapped for another shape, sent in pieces with pauses and closed early.

#include "testhttpserver.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <random>

namespace zelvani::httpfuzz {

using Rng = std::mt19937_64;

struct GoodAnswer {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// `self` is the request's own target (for redirects back to the host), `secureBase` and
// `plainBase` the two hosts' base URLs (https and http).
QList<TestHttpResponse::RawPiece> mutateAnswer(Rng &rng, const GoodAnswer &good, const QByteArray &self,
                                               const QByteArray &secureBase, const QByteArray &plainBase);

} // namespace zelvani::httpfuzz
