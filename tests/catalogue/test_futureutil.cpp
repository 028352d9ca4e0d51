// The continuation helper of the loaders and screens.
#include "futureutil.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <memory>

using namespace zelvani;

// A screen that is gone when its answer arrives: the answer is dropped (Qt's own continuation
// with a context asserts on this in Debug builds).
TEST(WhenDone, AnAnswerForAContextThatIsGoneIsDropped)
{
    QPromise<int> promise;
    promise.start();
    int calls = 0;
    {
        QObject gone;
        whenDone(promise.future(), &gone, [&calls](int) { ++calls; }, [&calls](std::exception_ptr) { ++calls; });
    }
    promise.addResult(1);
    promise.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST(WhenDone, RunsOnTheContextsThreadWithTheValueOrTheError)
{
    QObject context;
    QThread *ranOn = nullptr;
    int value = 0;
    whenDone(QtConcurrent::run([] { return 42; }), &context, [&](int v) {
        value = v;
        ranOn = QThread::currentThread();
    }, [](std::exception_ptr) {});
    QString error;
    whenDone(failedFuture<int>(QStringLiteral("broken")), &context, [](int) {},
             [&error](std::exception_ptr e) { error = errorMessage(e); });
    for (int i = 0; i < 200 && !ranOn; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(value, 42);
    EXPECT_EQ(ranOn, context.thread());
    EXPECT_EQ(error, "broken");
}
