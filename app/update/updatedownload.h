#pragma once

// The second half's first step: the package named by the manifest, streamed into the staging
// folder while its SHA-256 is computed, and accepted only when the digest matches.

#include "updatecheck.h"

#include <QFuture>
#include <QString>

#include <functional>

namespace zelvani {

struct UpdateProgress {
    QString stage;      // "downloading", "verifying" or "installing"
    qint64 received = 0;
    qint64 total = 0;   // 0 when not known

    friend bool operator==(const UpdateProgress &, const UpdateProgress &) = default;
};

struct PackageDownloadOptions {
    QString stagingDir;            // created (owner only) when absent
    int headDeadlineMs = 30 * 1000; // until the status line and headers are in; the body has no limit
};

// The manifest's file name when it is a plain one (not empty, no "\", "/" or ":", not "." or ".."),
// else "ZelvaniPlayer-Update.bin".
QString packageFileName(const UpdatePackage &package);

// Downloads the package to stagingDir/name (through name + ".part") and returns that path. The
// transfer, the file and the digest run on a thread of the download's own; at most 1 MiB waits
// unread, so a slow disk paces the socket. The cancellation test is asked there (it must be safe
// to call from that thread) on every chunk and every 50 ms while the transfer waits, so a stalled
// server is left at once. Progress reaches the calling thread: ("downloading", received, total) at
// most every 100 ms and when the total is reached, then ("verifying", received, total); all of them
// arrive before a continuation of the result runs there.
// Fails with an AppError: "Download failed (HTTP <code>)", "Download cancelled", "Checksum
// verification failed. Please retry the download.", "Updates need a secure (https) server." or
// the transfer's error. A failure leaves neither the partial nor the final file.
QFuture<QString> downloadUpdatePackage(const UpdatePackage &package, std::function<bool()> cancelled,
                                       std::function<void(const UpdateProgress &)> onProgress,
                                       const PackageDownloadOptions &options);

} // namespace zelvani
