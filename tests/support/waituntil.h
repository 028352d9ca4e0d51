#pragma once

// Spins the event loop until a condition holds; false on time-out. Only a failing wait runs to
// the limit, so one generous default serves the unit, loopback and whole-app tests alike on a
// loaded machine; a test that expects the condition not to come passes its own short limit.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace zelvani {

inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

} // namespace zelvani
