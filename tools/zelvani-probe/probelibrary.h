#pragma once

// Loading a library for a probe command: a playlist source the way the program loads it, or an
// M3U file from disk.

#include "downloads.h"
#include "librarymodel.h"

#include <QCoreApplication>
#include <QFuture>
#include <QString>
#include <QThread>

#include <variant>

// Runs the event loop until the future is done.
template <typename T>
void waitFor(const QFuture<T> &future)
{
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(500);
    }
}

// Xtream first for an Xtream account, the M3U road otherwise or when that fails. The library, or
// the failure's message.
std::variant<zelvani::PlaylistLibrary, QString> loadSource(const QString &url, bool force, const QString &cacheDir,
                                                           const zelvani::ProgressCallback &onProgress);

// An M3U file parsed as the loader parses it.
zelvani::PlaylistLibrary loadM3uFile(const QString &path);
