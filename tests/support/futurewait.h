#pragma once

// Waiting for a future in a test while the caller's event loop keeps running (the HTTP client and
// continuations with a context object need it).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QException>
#include <QThread>

#include <exception>
#include <type_traits>

namespace zelvani {

template <typename T>
bool waitForFuture(const QFuture<T> &future, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// The message of the AppError a future failed with; empty when it did not fail that way.
template <typename T>
QString futureErrorMessage(QFuture<T> future)
{
    try {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            (void)future.result();
    } catch (const QException &error) {
        return QString::fromUtf8(error.what());
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace zelvani

using zelvani::futureErrorMessage;
using zelvani::waitForFuture;
