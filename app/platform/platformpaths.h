#pragma once

#include <QString>

namespace zelvani::platform {

// Per-user private folder for cache files (created with mode 0700). Never the shared /tmp:
// the cache holds stream URLs with account passwords.
QString cacheDirectory();

// Per-user folder of the settings file.
QString configDirectory();

// Creates `path` (and parents) and restricts it to its owner. False when it cannot be made.
bool ensurePrivateDirectory(const QString &path);

} // namespace zelvani::platform
