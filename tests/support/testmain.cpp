// Runs GoogleTest inside a Qt application so that tests can spin the event loop.
#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Test programs that draw ask for a GUI application; the rest stay headless.
    std::unique_ptr<QCoreApplication> app;
#ifdef ZELVANI_TEST_GUI
    app = std::make_unique<QGuiApplication>(argc, argv);
#else
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
