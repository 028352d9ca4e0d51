#pragma once

#include <QString>

namespace zelvani::platform {

struct VersionInfo {
    QString version; // "1.2.0"
    int build = 0;   // 3
};

// The product version of the running program, as "version+build" in the runner's resource.
QString productVersionText();

// Reads the running program's version and build; nullopt-like empty version when unreadable.
VersionInfo runningVersion();

} // namespace zelvani::platform
