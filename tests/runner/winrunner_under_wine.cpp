// The Windows runner, cross-built with mingw-w64, run under wine on a virtual display of its own
// with the embedding library's stub, which reports the window it was shown in (see
// runner/win/stub). One fresh wine prefix serves every case, so the cases run in one program.
#include "buildpaths.h"
#include "x11session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace {

using nlohmann::json;

// The cross build's output folder.
QString windowsOutput()
{
    // Resolved through buildPath like every other build output the tests use.
    return buildPath(QStringLiteral("win/out"));
}

// A path as the Windows side sees it (wine maps / to drive Z:).
QString windowsPath(const QString &path)
{
    // Prefixes the Unix path with Z:, so "/tmp/r/report.json" becomes "Z:/tmp/r/report.json".
    return QStringLiteral("Z:") + path;
}

// exitCode stays empty when the process timed out or did not exit normally; output holds stdout
// and stderr merged.
struct WineRun {
    std::optional<int> exitCode;
    QString output;
};

class WindowsRunner : public testing::Test
{
protected:
    // The display and prefix are shared by every test in the suite. s_ready is set only when
    // wineboot exits 0, and stays false if the display or prefix could not be made.
    static void SetUpTestSuite()
    {
        s_display = std::make_unique<x11::VirtualDisplay>(QSize(2560, 1600));
        s_prefix = std::make_unique<QTemporaryDir>();
        if (!s_display->isRunning() || !s_prefix->isValid())
            return;
        // A fresh prefix; wineserver kept running between the cases, ended in TearDownTestSuite.
        s_ready = wine(QStringLiteral("wineboot"), {QStringLiteral("-i")}, 240000).exitCode == 0;
        // Waits for the first server to end before starting a persistent one for the cases.
        wine(QStringLiteral("wineserver"), {QStringLiteral("-w")}, 240000);
        wine(QStringLiteral("wineserver"), {QStringLiteral("-p")});
    }
    static void TearDownTestSuite()
    {
        // Only kills the server when a prefix was made, since there is nothing to stop otherwise.
        if (s_prefix && s_prefix->isValid())
            wine(QStringLiteral("wineserver"), {QStringLiteral("-k")});
        s_prefix.reset();
        s_display.reset();
    }
    // Fails each test up front when suite setup did not finish, instead of each one timing out in
    // wine.
    void SetUp() override
    {
        if (!s_ready)
            GTEST_FAIL() << "the wine prefix could not be set up";
    }

    // Every wine call uses the shared prefix and the suite's own virtual display.
    static QProcessEnvironment wineEnvironment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WINEPREFIX"), s_prefix->path());
        // No downloads offered, the tests' dwmapi.dll beside a runner copy before the system's.
        env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree=;mshtml=;dwmapi=n,b"));
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        env.insert(QStringLiteral("DISPLAY"), s_display->name());
        return env;
    }

    // Entries in extra are layered over the shared environment. wineboot and wineserver are
    // started directly, and any other program runs as "wine <program> <arguments>".
    static WineRun wine(const QString &program, const QStringList &arguments, int milliseconds = 60000,
                        const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment env = wineEnvironment();
        for (const QString &name : extra.keys())
            env.insert(name, extra.value(name));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        const bool tool = program == QLatin1String("wineboot") || program == QLatin1String("wineserver");
        process.start(tool ? program : QStringLiteral("wine"), tool ? arguments : QStringList{program} + arguments);
        WineRun run;
        // A run that times out is killed and waited for, and its exit code stays empty. A crash
        // leaves it empty as well.
        if (!process.waitForFinished(milliseconds)) {
            process.kill();
            process.waitForFinished();
        } else if (process.exitStatus() == QProcess::NormalExit) {
            run.exitCode = process.exitCode();
        }
        run.output = QString::fromUtf8(process.readAll());
        return run;
    }

    // The registry value under HKEY_CURRENT_USER, or removed when `value` is empty.
    static void setUserDword(const QString &key, const QString &name, std::optional<int> value)
    {
        // The key is rooted at HKCU. With a value, reg add overwrites any existing one (/f);
        // without one, reg delete removes it.
        const QString path = QStringLiteral("HKCU\\") + key;
        if (value) {
            wine(QStringLiteral("reg"),
                 {QStringLiteral("add"), path, QStringLiteral("/v"), name, QStringLiteral("/t"),
                  QStringLiteral("REG_DWORD"), QStringLiteral("/d"), QString::number(*value), QStringLiteral("/f")});
        } else {
            wine(QStringLiteral("reg"),
                 {QStringLiteral("delete"), path, QStringLiteral("/v"), name, QStringLiteral("/f")});
        }
    }
    static void setLogPixels(std::optional<int> dpi)
    {
        setUserDword(QStringLiteral("Control Panel\\Desktop"), QStringLiteral("LogPixels"), dpi);
    }
    static void setAppsUseLightTheme(std::optional<int> value)
    {
        setUserDword(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
                     QStringLiteral("AppsUseLightTheme"), value);
    }

    // A copy of the runner with the tests' dwmapi.dll, and a data folder unless `withData` is false.
    struct Installation {
        QTemporaryDir dir;
        QString runner;
        QString report;
        QString dwmLog;

        // The data folder holds an empty app.so file. Without the folder, the runner has no
        // application to start.
        explicit Installation(bool withData = true)
        {
            runner = dir.filePath(QStringLiteral("ZelvaniPlayer.exe"));
            report = dir.filePath(QStringLiteral("report.json"));
            dwmLog = dir.filePath(QStringLiteral("dwm.log"));
            QFile::copy(windowsOutput() + QStringLiteral("/ZelvaniPlayer.exe"), runner);
            QFile::copy(windowsOutput() + QStringLiteral("/tests/dwmapi.dll"),
                        dir.filePath(QStringLiteral("dwmapi.dll")));
            if (withData) {
                QDir(dir.path()).mkdir(QStringLiteral("data"));
                QFile application(dir.filePath(QStringLiteral("data/app.so")));
                application.open(QIODevice::WriteOnly);
            }
        }
    };

    struct RunnerResult {
        std::optional<int> exitCode;
        QString output;
        json report; // null when the stub wrote none
        QStringList titleBarCalls;
    };

    // Paths go to the runner as Windows paths. ZELVANI_STUB_RESIZE is set only when resize is not
    // empty.
    static RunnerResult runRunner(const Installation &installation, const QStringList &arguments = {},
                                  const QString &resize = {})
    {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("ZELVANI_STUB_REPORT"), windowsPath(installation.report));
        extra.insert(QStringLiteral("ZELVANI_DWM_LOG"), windowsPath(installation.dwmLog));
        if (!resize.isEmpty())
            extra.insert(QStringLiteral("ZELVANI_STUB_RESIZE"), resize);
        const WineRun run = wine(installation.runner, arguments, 60000, extra);
        RunnerResult result{run.exitCode, run.output, json(), {}};
        QFile report(installation.report);
        if (report.open(QIODevice::ReadOnly))
            result.report = json::parse(report.readAll().toStdString(), nullptr, false);
        QFile log(installation.dwmLog);
        if (log.open(QIODevice::ReadOnly))
            result.titleBarCalls = lines(QString::fromUtf8(log.readAll()));
        return result;
    }

    // Windows programs end their lines with CR LF.
    static QStringList lines(const QString &text)
    {
        // Splits on LF with an optional CR and drops empty lines, including the one after the last
        // line break.
        return text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    }
    // nlohmann's get throws when the value is not an array of numbers, which ends the test with an
    // error.
    static std::vector<int> rect(const json &value) { return value.get<std::vector<int>>(); }

    static inline std::unique_ptr<x11::VirtualDisplay> s_display;
    static inline std::unique_ptr<QTemporaryDir> s_prefix;
    static inline bool s_ready = false;
};

TEST_F(WindowsRunner, OpensAtItsLogicalGeometryScaledByTheMonitorDpi)
{
    struct Case {
        int dpi;
        std::vector<int> window; // left, top, right, bottom
    };
    const Case cases[] = {
        {96, {40, 40, 40 + 1366, 40 + 820}},
        {144, {60, 60, 60 + 2049, 60 + 1230}}, // 1366 x 1.5 = 2049, 820 x 1.5 = 1230
    };
    for (const Case &c : cases) {
        // LogPixels is written to the shared prefix before each case, so each run starts at that
        // case's DPI.
        setLogPixels(c.dpi);
        Installation installation;
        const RunnerResult result = runRunner(installation);
        ASSERT_EQ(result.exitCode, 0) << c.dpi << "\n" << result.output.toStdString();
        ASSERT_TRUE(result.report.is_object()) << c.dpi << ": no report";
        const json &report = result.report;
        EXPECT_EQ(report["dpi"], c.dpi);
        EXPECT_EQ(rect(report["window"]), c.window) << c.dpi;
        // The child window must cover exactly the client area.
        EXPECT_EQ(rect(report["child"]), rect(report["client"])) << c.dpi;
        EXPECT_TRUE(report["visible"].get<bool>()) << c.dpi;
        EXPECT_TRUE(report["childHasFocus"].get<bool>()) << c.dpi;
        EXPECT_TRUE(report["classIcon"].get<bool>()) << c.dpi;
        EXPECT_EQ(report["plugins"], json({"ZelvaniMediaEngineLibraries", "ZelvaniVideoOutput", "ZelvaniUrlLauncher"}));
        EXPECT_EQ(report["fontReloads"], 1) << "WM_FONTCHANGE reaches the engine";
    }
    // Removes the value so later tests in the same prefix do not inherit 144 DPI.
    setLogPixels(std::nullopt);
}

TEST_F(WindowsRunner, ResizedWindowKeepsItsChildFillingTheClientArea)
{
    Installation installation;
    // Asks the stub to resize the window to 900 x 700 before reporting.
    const RunnerResult result = runRunner(installation, {}, QStringLiteral("900x700"));
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    ASSERT_TRUE(result.report.is_object());
    const std::vector<int> window = rect(result.report["window"]);
    EXPECT_EQ(window[2] - window[0], 900);
    EXPECT_EQ(window[3] - window[1], 700);
    const std::vector<int> client = rect(result.report["client"]);
    // The client area is narrower than the 900 px window, so the window frame is taken into
    // account.
    EXPECT_LT(client[2], 900);
    EXPECT_EQ(rect(result.report["child"]), client);
}

TEST_F(WindowsRunner, TitleBarFollowsAppsUseLightTheme)
{
    struct Case {
        const char *name;
        std::optional<int> appsUseLightTheme;
        QStringList calls; // "attribute value", at creation and on WM_DWMCOLORIZATIONCOLORCHANGED
    };
    const Case cases[] = {
        {"dark applications", 0, {QStringLiteral("20 1"), QStringLiteral("20 1")}},
        {"light applications", 1, {QStringLiteral("20 0"), QStringLiteral("20 0")}},
        {"no setting", std::nullopt, {}},
    };
    for (const Case &c : cases) {
        // The last case deletes the value, so the shared prefix ends without it.
        setAppsUseLightTheme(c.appsUseLightTheme);
        Installation installation;
        const RunnerResult result = runRunner(installation);
        ASSERT_EQ(result.exitCode, 0) << c.name << "\n" << result.output.toStdString();
        EXPECT_EQ(result.titleBarCalls, c.calls) << c.name;
    }
}

TEST_F(WindowsRunner, HandsOnItsArgumentsAsUtf8WithoutTheProgramName)
{
    Installation installation;
    const RunnerResult result = runRunner(installation, {QStringLiteral("--source"), QStringLiteral("Žluťoučký kůň")});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    ASSERT_TRUE(result.report.is_object());
    EXPECT_EQ(result.report["arguments"], json({"--source", "Žluťoučký kůň"}));
}

TEST_F(WindowsRunner, EngineThatCannotStartEndsWithOneAndNoWindow)
{
    // No data folder, so the runner has no application to load and must fail before showing a
    // window.
    Installation installation(false);
    const RunnerResult result = runRunner(installation);
    EXPECT_EQ(result.exitCode, 1) << result.output.toStdString();
    EXPECT_TRUE(result.report.is_null()) << "the stub never reported a shown window";
}

TEST_F(WindowsRunner, VersionResourceCarriesTheProductVersion)
{
    const WineRun run = wine(windowsOutput() + QStringLiteral("/tests/versionprobe.exe"),
                             {windowsPath(windowsOutput() + QStringLiteral("/ZelvaniPlayer.exe"))});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QStringList lines = WindowsRunner::lines(run.output);
    // ZELVANI_PRODUCT_VERSION is defined for this file by the build. The numeric form swaps '+'
    // for '.', so a version such as "1.2.3+4" is expected as Numeric=1.2.3.4.
    const QString version = QStringLiteral(ZELVANI_PRODUCT_VERSION);
    EXPECT_TRUE(lines.contains(QStringLiteral("Translation=040904e4"))) << run.output.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("ProductVersion=") + version)) << run.output.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("FileVersion=") + version)) << run.output.toStdString();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Numeric=") + QString(version).replace(QLatin1Char('+'), QLatin1Char('.'))))
        << run.output.toStdString();
}

TEST_F(WindowsRunner, ArgumentConversionCases)
{
    // The checks program prints each failing case, and its exit code is 0 only when all cases
    // pass.
    const WineRun run = wine(windowsOutput() + QStringLiteral("/tests/commandlinechecks.exe"), {});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

} // namespace
