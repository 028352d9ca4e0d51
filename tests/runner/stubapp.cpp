// A stand-in for data/libapp.so in the runner's tests: writes what the runner handed it to the
// file that ZELVANI_STUB_RECORD names (the window's title, whether it was visible, then one
// argument a line) and returns ZELVANI_STUB_CODE (0 when unset).
#include <QFile>
#include <QQuickWindow>

extern "C" Q_DECL_EXPORT int zelvani_app_main(int argc, char **argv, QQuickWindow *window)
{
    QFile record(qEnvironmentVariable("ZELVANI_STUB_RECORD"));
    if (record.open(QIODevice::WriteOnly)) {
        record.write(window->title().toUtf8() + '\n');
        record.write(window->isVisible() ? "visible\n" : "hidden\n");
        for (int i = 0; i < argc; ++i)
            record.write(QByteArray(argv[i]) + '\n');
    }
    return qEnvironmentVariableIntValue("ZELVANI_STUB_CODE");
}
