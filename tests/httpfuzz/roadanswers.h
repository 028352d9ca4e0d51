#pragma once

// What a well-behaved host answers on each request road of the program: the playlist, the guide,
// every Xtream API action, the metadata service, the update manifest and package, a picture and
// a trailer stream. Hostile hosts start from these.

#include "testhttpserver.h"

#include <QByteArray>
#include <QString>

namespace zelvani::httpfuzz {

// The update package the good host serves.
QByteArray roadPackage();
// By the request's path and, for the Xtream API, its action ("" for the account request).
TestHttpResponse goodRoadAnswer(const QString &path, const QString &action);

} // namespace zelvani::httpfuzz
