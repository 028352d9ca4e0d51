#pragma once

// The first half of the self-update: the installed version, the version manifest of the companion
// service and whether it offers a newer release for this platform.

#include "versioninfo.h"

#include <QByteArrayView>
#include <QFuture>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace zelvani {

struct UpdatePackage {
    QString filename; // possibly empty
    QString url;      // possibly empty
    qint64 size = 0;  // 0 when not given
    QString sha256;   // lower-case hexadecimal, possibly empty

    friend bool operator==(const UpdatePackage &, const UpdatePackage &) = default;
};

struct UpdateCheckResult {
    QString installedVersion;
    int installedBuild = 0;
    QString offeredVersion;
    int offeredBuild = 0;
    bool force = false;
    QString notes;
    std::optional<UpdatePackage> package; // none when the manifest has none for this platform
};

// "1.2.0+3" -> ("1.2.0", 3); an empty version part gives "1.2.0", an unreadable build 3.
platform::VersionInfo versionFromProductText(const QString &text);
// The running program's version and build, read off the main thread; never fails.
QFuture<platform::VersionInfo> readInstalledVersion();

// The build decides first; equal builds compare the dotted versions part by part (a part that is
// not a number counts as 0, a missing one as 0): 1.10.0 is newer than 1.9.3, 1.2 equals 1.2.0.
bool isNewerVersion(int installedBuild, const QString &installedVersion, int offeredBuild,
                    const QString &offeredVersion);
// A package with a URL, and newer than what is installed.
bool isUpdateAvailable(const UpdateCheckResult &result);

UpdatePackage parseUpdatePackage(const nlohmann::json &object);
// The manifest's JSON text read against the installed version; none unless it is an object whose
// "ok" is the JSON value true. `platformKey` names the member of "downloads" to read.
std::optional<UpdateCheckResult> parseUpdateManifest(QByteArrayView utf8, const platform::VersionInfo &installed,
                                                     const QString &platformKey);

// base (trimmed, trailing "/" removed; the default companion server when empty) + "/api/player/version.php".
QString manifestUrl(const QString &serverUrl);

// Fetches and reads the manifest. Fails with an AppError whose message is "Could not check for
// updates: " followed by the text form of the failure.
QFuture<UpdateCheckResult> fetchUpdateManifest(const QString &serverUrl, int deadlineMs = 12 * 1000);

} // namespace zelvani
