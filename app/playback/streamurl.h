#pragma once

#include <QString>

namespace zelvani {

// Stream addresses carry account credentials (Xtream puts the password in the path): log lines
// keep only scheme, host and port of every address in the text.
QString redactStreamText(const QString &text);

} // namespace zelvani
