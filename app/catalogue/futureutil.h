#pragma once

// Small helpers for the loaders' hand-written future chains (Qt 6.4 has no unwrap()).

#include "apperror.h"

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <exception>
#include <memory>

namespace zelvani {

template <typename T>
QFuture<T> failedFuture(const QString &message)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(AppError(message)));
    promise.finish();
    return promise.future();
}

// A finished future holding `value` (QtFuture::makeReadyFuture would split a list into results).
template <typename T>
QFuture<T> readyFuture(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

// A promise that many continuations share; finished exactly once.
template <typename T>
class SharedPromise
{
public:
    SharedPromise() : m_promise(std::make_shared<QPromise<T>>()) { m_promise->start(); }

    QFuture<T> future() const { return m_promise->future(); }
    bool isDone() const { return *m_done; }

    template <typename V>
    void resolve(V &&value) const
    {
        if (std::exchange(*m_done, true))
            return;
        m_promise->addResult(std::forward<V>(value));
        m_promise->finish();
    }
    void reject(std::exception_ptr error) const
    {
        if (std::exchange(*m_done, true))
            return;
        m_promise->setException(error);
        m_promise->finish();
    }
    void reject(const QString &message) const { reject(std::make_exception_ptr(AppError(message))); }
    // The result is dropped: continuations of the future do not run.
    void cancel() const
    {
        if (std::exchange(*m_done, true))
            return;
        m_promise->future().cancel();
        m_promise->finish();
    }

private:
    std::shared_ptr<QPromise<T>> m_promise;
    std::shared_ptr<bool> m_done = std::make_shared<bool>(false);
};

// Runs `onValue(result)` or `onError(exception_ptr)` on `context`'s thread when `future` ends;
// nothing when `context` is gone by then. Not `.then(context, ...)`: Qt 6.4 asserts (in Debug
// builds) when that context dies before the future ends; this drops the answer instead, as Qt's
// release builds do.
template <typename T, typename OnValue, typename OnError>
void whenDone(QFuture<T> future, QObject *context, OnValue onValue, OnError onError)
{
    future.then(QtFuture::Launch::Sync, [guard = QPointer<QObject>(context), onValue, onError](QFuture<T> done) {
        if (!guard)
            return;
        QMetaObject::invokeMethod(guard.data(), [done, onValue, onError]() mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    done.waitForFinished();
                    onValue();
                } else {
                    onValue(done.result());
                }
            } catch (...) {
                onError(std::current_exception());
            }
        });
    });
}

// Deletes through the event loop; at the application's end (when posting could wait for the
// event queue being torn down) the object is left to the process's exit instead.
inline void deleteSoon(QObject *object)
{
    if (!QCoreApplication::closingDown())
        object->deleteLater();
}

// A context object for continuations; deleted through the event loop, since the last
// continuation to run is often what releases it.
using ContextPtr = std::shared_ptr<QObject>;
inline ContextPtr makeContext()
{
    return ContextPtr(new QObject, [](QObject *object) { deleteSoon(object); });
}

// The message of an exception carried by a future: an AppError's message, else what() text.
QString errorMessage(std::exception_ptr error);

} // namespace zelvani
