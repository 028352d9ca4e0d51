#pragma once
// What the runner's tests need around a program under test: X11 look-ups through the usual
// tools (xdotool, xwininfo, xprop), a virtual display of their own and a private session bus.

#include "qtprinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <ostream>

namespace x11 {

// Runs a tool to its end on `display` (the inherited one when empty) and returns its output.
inline QString run(const QString &program, const QStringList &arguments, const QString &display = {},
                   int milliseconds = 15000)
{
    QProcess process;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    if (!process.waitForFinished(milliseconds))
        process.kill();
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The first mapped window of process `pid`, as a decimal id; empty when none appears in time.
inline QString waitForWindowOf(const QString &display, qint64 pid, int milliseconds = 20000)
{
    for (int waited = 0; waited < milliseconds; waited += 100) {
        const QString found = run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(pid)},
                                  display)
                                  .section(QLatin1Char('\n'), 0, 0)
                                  .trimmed();
        if (!found.isEmpty())
            return found;
        QTest::qWait(100);
    }
    return {};
}

// Position and size in the display's pixels, as xwininfo reports them.
inline QRect geometry(const QString &display, const QString &window)
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, display);
    auto field = [&info](const char *name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// xprop's report of one property of `window`.
inline QString property(const QString &display, const QString &window, const char *name)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QLatin1String(name)}, display);
}

// A property of 32-bit numbers, as a list.
inline QList<quint32> cardinalProperty(const QString &display, const QString &window, const char *name)
{
    const QString text = run(QStringLiteral("xprop"),
                             {QStringLiteral("-len"), QStringLiteral("16777216"), QStringLiteral("-id"), window,
                              QStringLiteral("-f"), QLatin1String(name), QStringLiteral("32c"), QLatin1String(name)},
                             display);
    QList<quint32> values;
    for (const QString &item : text.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        values.append(item.trimmed().toUInt());
    return values;
}

// A text property's value; empty when the window does not carry it.
inline QString textProperty(const QString &display, const QString &window, const char *name)
{
    const QRegularExpression value(QStringLiteral("= \"(.*)\""));
    return value.match(property(display, window, name)).captured(1);
}

// An Xvfb server of the test's own that never resets, so that properties set on its root
// window by one client stay for the next.
class VirtualDisplay
{
public:
    explicit VirtualDisplay(QSize size)
    {
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                        QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (m_server.waitForStarted() && m_server.waitForReadyRead(15000))
            m_name = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    bool isRunning() const { return m_server.state() == QProcess::Running && m_name.size() > 1; }
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// A session bus of the test's own: no services but those the test registers.
class PrivateBus
{
public:
    PrivateBus()
    {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                   m_dir.path().toUtf8() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(15000))
            m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }
    bool isRunning() const { return m_daemon.state() == QProcess::Running && !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace x11
