// test-labels: gui
// The Linux runner with a stand-in app library (tests/runner/stubapp.cpp): the arguments it
// hands on, its exit codes, the window's geometry at two DPIs, its icon, and the title bar's
// theme variant from a fake desktop portal on a private bus.
#include "buildpaths.h"
#include "x11session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A copy of the runner with the stub as its data/libapp.so (or `library` instead).
struct Installation {
    QTemporaryDir dir;
    QString runner;
    QString record;

    explicit Installation(const QString &library = buildPath(QStringLiteral("tests/runner/stubapp/libapp.so")))
    {
        runner = dir.filePath(QStringLiteral("ZelvaniPlayer"));
        record = dir.filePath(QStringLiteral("record.txt"));
        QDir(dir.path()).mkdir(QStringLiteral("data"));
        QFile::copy(buildPath(QStringLiteral("out/ZelvaniPlayer")), runner);
        QFile::copy(library, dir.filePath(QStringLiteral("data/libapp.so")));
    }
    QStringList recorded() const
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }
};

// The runner as a user starts it on `display`, with a bus of the test's choosing.
class RunnerRun
{
public:
    RunnerRun(const Installation &installation, const QString &display, const QStringList &arguments,
              const QString &busAddress = QStringLiteral("unix:path=/nonexistent/zelvani-test-bus"), int entryCode = 0)
        : m_display(display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.insert(QStringLiteral("ZELVANI_STUB_RECORD"), installation.record);
        env.insert(QStringLiteral("ZELVANI_STUB_CODE"), QString::number(entryCode));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(installation.runner, arguments);
        m_process.waitForStarted();
    }
    ~RunnerRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QString waitForWindow() { return x11::waitForWindowOf(m_display, m_process.processId()); }

    // Closes `window` as a window manager would; the exit code, or nullopt when it did not end.
    std::optional<int> close(const QString &window)
    {
        x11::run(buildPath(QStringLiteral("tests/support/xclosewindow")), {window}, m_display);
        return finish();
    }
    std::optional<int> finish()
    {
        if (!m_process.waitForFinished(15000) || m_process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return m_process.exitCode();
    }

private:
    QString m_display;
    QProcess m_process;
};

QString sharedDisplay()
{
    return qEnvironmentVariable("DISPLAY");
}

TEST(Runner, HandsOnItsArgumentsAndEndsWithZeroWhenClosed)
{
    Installation installation;
    // Qt's own options are the runner's; the application gets the rest, without the program name.
    const QStringList arguments{QStringLiteral("--source"), QStringLiteral("Žluťoučký kůň"),
                                QStringLiteral("-platform"), QStringLiteral("xcb")};
    RunnerRun run(installation, sharedDisplay(), arguments);
    const QString window = run.waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << "no window appeared";

    EXPECT_EQ(installation.recorded(), (QStringList{QStringLiteral("ZelvaniPlayer"), QStringLiteral("hidden"),
                                                    QStringLiteral("--source"), QStringLiteral("Žluťoučký kůň")}));
    EXPECT_EQ(x11::geometry(sharedDisplay(), window), (QRect(40, 40, 1366, 820)));
    const QList<quint32> icon = x11::cardinalProperty(sharedDisplay(), window, "_NET_WM_ICON");
    ASSERT_EQ(icon.size(), 2 + 256 * 256) << "one 256 x 256 image";
    EXPECT_EQ(icon.mid(0, 2), (QList<quint32>{256, 256}));
    EXPECT_TRUE(std::any_of(icon.begin() + 2, icon.end(), [](quint32 pixel) { return pixel != 0; }));
    EXPECT_EQ(run.close(window), 0);
}

TEST(Runner, FailingApplicationEndsWithOneAndNoWindow)
{
    const QString notALibrary = QDir::temp().filePath(QStringLiteral("zelvani-not-a-library.so"));
    QFile garbage(notALibrary);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not an ELF file");
    garbage.close();

    struct Case {
        const char *name;
        QString library;
        int entryCode;
    };
    const Case cases[] = {
        {"entry returns 1", buildPath(QStringLiteral("tests/runner/stubapp/libapp.so")), 1},
        {"entry returns 3", buildPath(QStringLiteral("tests/runner/stubapp/libapp.so")), 3},
        {"library does not load", notALibrary, 0},
    };
    for (const Case &c : cases) {
        Installation installation(c.library);
        RunnerRun run(installation, sharedDisplay(), {}, QStringLiteral("unix:path=/nonexistent"), c.entryCode);
        EXPECT_EQ(run.finish(), 1) << c.name;
        // The window was never shown: the entry saw it hidden, and the runner ended after it.
        if (c.entryCode != 0) {
            EXPECT_EQ(installation.recorded().value(1), QStringLiteral("hidden")) << c.name;
        }
    }
    QFile::remove(notALibrary);
}

TEST(Runner, ScalesItsWindowByTheScreensDpi)
{
    // A display of its own: the resource database is the server's, shared by every client.
    x11::VirtualDisplay display(QSize(2560, 1600));
    ASSERT_TRUE(display.isRunning());
    // As xrdb writes it: a tab after the colon (Qt 6.4 does not read "Xft.dpi: 144").
    x11::run(QStringLiteral("xprop"),
             {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("RESOURCE_MANAGER"), QStringLiteral("8s"),
              QStringLiteral("-set"), QStringLiteral("RESOURCE_MANAGER"), QStringLiteral("Xft.dpi:\t144\n")},
             display.name());

    Installation installation;
    RunnerRun run(installation, display.name(), {});
    const QString window = run.waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << "no window appeared";
    EXPECT_EQ(x11::geometry(display.name(), window), (QRect(60, 60, 2049, 1230)));
    EXPECT_EQ(run.close(window), 0);
}

// The desktop portal's settings interface, answering color-scheme as the real one does (a
// variant in a variant) and announcing changes.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    FakePortal(QDBusConnection bus, uint scheme) : m_bus(std::move(bus)), m_scheme(scheme)
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
        m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakePortal() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
    void change(uint scheme)
    {
        m_scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(m_scheme));
        m_bus.send(signal);
    }

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        Q_UNUSED(group);
        Q_UNUSED(key);
        return QDBusVariant(QVariant::fromValue(QDBusVariant(m_scheme)));
    }

private:
    QDBusConnection m_bus;
    uint m_scheme;
};

// The window's _GTK_THEME_VARIANT once it equals `expected` (empty: absent), else its last value.
QString waitForVariant(const QString &window, const QString &expected, int milliseconds = 8000)
{
    QString value;
    for (int waited = 0; waited < milliseconds; waited += 100) {
        value = x11::textProperty(sharedDisplay(), window, "_GTK_THEME_VARIANT");
        if (value == expected)
            break;
        QTest::qWait(100); // the fake portal answers on this thread
    }
    return value;
}

// The value once the portal has surely answered: absence cannot be waited for.
QString settledVariant(const QString &window)
{
    QTest::qWait(1500);
    return x11::textProperty(sharedDisplay(), window, "_GTK_THEME_VARIANT");
}

TEST(Runner, TitleBarFollowsTheDesktopPortal)
{
    x11::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-portal"));
    ASSERT_TRUE(connection.isConnected());

    struct Case {
        const char *name;
        std::optional<uint> scheme; // none: no portal on the bus
        QString variant;
        std::optional<uint> changeTo;
        QString changedVariant;
    };
    const Case cases[] = {
        {"dark, then light", 1u, QStringLiteral("dark"), 2u, QStringLiteral("light")},
        {"light, then no preference", 2u, QStringLiteral("light"), 0u, QString()},
        {"no preference, then dark", 0u, QString(), 1u, QStringLiteral("dark")},
        {"no portal", std::nullopt, QString(), std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        std::unique_ptr<FakePortal> portal;
        if (c.scheme)
            portal = std::make_unique<FakePortal>(connection, *c.scheme);
        Installation installation;
        RunnerRun run(installation, sharedDisplay(), {}, bus.address());
        const QString window = run.waitForWindow();
        ASSERT_FALSE(window.isEmpty()) << c.name;
        EXPECT_EQ(c.variant.isEmpty() ? settledVariant(window) : waitForVariant(window, c.variant), c.variant)
            << c.name;
        if (c.changeTo) {
            portal->change(*c.changeTo);
            EXPECT_EQ(waitForVariant(window, c.changedVariant), c.changedVariant) << c.name;
        }
        EXPECT_EQ(run.close(window), 0) << c.name;
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
}

} // namespace

#include "test_runnerwindow.moc"
