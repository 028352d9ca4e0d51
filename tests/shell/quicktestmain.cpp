// Qt Quick Test runner for the controls and the home layout.
#include "testhomeshell.h"

#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

// The same static plugins as the focus walk, so the QML modules are found without loading plugins
// at run time.
Q_IMPORT_QML_PLUGIN(Zelvani_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_LivePlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_VodPlugin)

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // Called once the engine exists and before the test QML is loaded.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Test QML imports this type from Zelvani.Test 1.0.
        qmlRegisterType<TestHomeShell>("Zelvani.Test", 1, 0, "TestHomeShell");
    }
};

QUICK_TEST_MAIN_WITH_SETUP(shell, Setup)

#include "quicktestmain.moc"
