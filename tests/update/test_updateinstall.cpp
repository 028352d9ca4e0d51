// Installing a verified package: entry names, unpacking with the one-top-folder rule and its
// refusals, the writability probe, the installer commands and the Windows script's text.
#include "futurewait.h"
#include "packageunpack.h"
#include "testzip.h"
#include "updateinstall.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelvani;
namespace tz = zelvani::testzip;

namespace {

// Tests the install path of an update. It covers how packageEntryPath normalises zip entry names,
// how unpackUpdatePackage unpacks into a stage folder and what it refuses, isFolderWritable,
// installUpdate with an injected launch function, and the fixed Windows installer script with its
// command line. Archives are built in memory by the testzip helper and written to disk by
// writeZip. contentsOf flattens a folder into sorted path=content lines, so a whole tree compares
// in one check. InstallUpdateTest records each launch instead of starting a process, and
// launchWorks decides whether that launch reports success.
QString writeZip(const QString &path, const QList<tz::Entry> &entries)
{
    // Creates the parent folders first, since paths under the staging folder may not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Truncate, so reusing p.zip never leaves the tail of a longer earlier archive.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Returns the path, so the call can be passed straight to the unpacker.
    file.write(tz::make(entries));
    return path;
}

// "relative path=content" for every file under a folder, sorted.
QStringList contentsOf(const QString &folder)
{
    QStringList lines;
    // Hidden, so dot-files such as .version are listed. Folders are not listed, so an empty folder
    // leaves no line.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that fails to open reads as empty content.
        file.open(QIODevice::ReadOnly);
        lines.append(QDir(folder).relativeFilePath(path) + u'=' + QString::fromUtf8(file.readAll()));
    }
    // QDirIterator gives no set order, so the list is sorted to make it comparable.
    lines.sort();
    return lines;
}

// Backslashes become slashes, and . segments and repeated slashes drop out. A .. that climbs above
// the root, a leading slash or backslash, or a drive letter sets problem and returns an empty
// path. "a..b/..c" shows that dots inside a segment are allowed.
TEST(PackageEntryPath, NormalisesOrRefuses)
{
    struct Case {
        const char *name;
        const char *path;
        bool refused;
    };
    const Case cases[] = {
        {"ZelvaniPlayer", "ZelvaniPlayer", false},
        {"release/data/libapp.so", "release/data/libapp.so", false},
        {"release\\data\\app.dll", "release/data/app.dll", false},
        {"./a//b/./c", "a/b/c", false},
        {"./", "", false},
        {"a..b/..c", "a..b/..c", false},
        {"../x", "", true},
        {"a/../../x", "", true},
        {"..\\x", "", true},
        {"a\\..\\..\\x", "", true},
        {"/etc/passwd", "", true},
        {"\\windows\\x", "", true},
        {"C:/x", "", true},
        {"c:x", "", true},
    };
    for (const Case &c : cases) {
        QString problem;
        EXPECT_EQ(packageEntryPath(QString::fromLatin1(c.name), &problem), QString::fromLatin1(c.path)) << c.name;
        // Refusal is read from problem, not from an empty path, because "./" also yields an empty
        // path without being refused.
        EXPECT_EQ(!problem.isEmpty(), c.refused) << c.name << ": " << qPrintable(problem);
    }
}

// The same release is packed once at the archive root and once inside a single top folder. Both
// must unpack to the same tree, with the top folder removed.
TEST(UnpackUpdatePackage, OneTopFolderOrContentAtTheRootInstallAlike)
{
    QTemporaryDir temp;
    // The runner is packed with mode 0755. Its unpacked copy must keep owner execute, while
    // entries packed without a mode must not gain it.
    const QList<tz::Entry> release = {tz::file("ZelvaniPlayer", "runner", 0755), tz::folder("data/"),
                                      tz::file("data/libapp.so", "app"), tz::file(".version", "1.3.0+7")};
    QList<tz::Entry> wrapped;
    wrapped.append(tz::folder("ZelvaniPlayer-1.3.0/"));
    // Taken by value, so prepending the folder leaves release unchanged for the first pass.
    for (tz::Entry e : release) {
        e.name.prepend("ZelvaniPlayer-1.3.0/");
        wrapped.append(e);
    }
    const QStringList expected = {".version=1.3.0+7", "ZelvaniPlayer=runner", "data/libapp.so=app"};
    const QString stage = temp.filePath("zelvaniiptv_update_stage");
    // Both passes unpack into the same stage, so the second pass also shows an existing stage
    // being replaced.
    for (const auto &entries : {release, wrapped}) {
        ASSERT_EQ(unpackUpdatePackage(writeZip(temp.filePath("p.zip"), entries), stage), QString());
        EXPECT_EQ(contentsOf(stage), expected);
        EXPECT_TRUE(QFile::permissions(stage + "/ZelvaniPlayer") & QFile::ExeOwner);
        EXPECT_FALSE(QFile::permissions(stage + "/data/libapp.so") & QFile::ExeOwner);
        // No sibling named stage + ".unpack" may remain after success.
        EXPECT_FALSE(QFileInfo::exists(stage + ".unpack"));
    }

    // A single file at the root is content, not a top folder; an earlier stage is replaced.
    ASSERT_EQ(unpackUpdatePackage(writeZip(temp.filePath("p.zip"), {tz::file("only.txt", "x")}), stage), QString());
    EXPECT_EQ(contentsOf(stage), QStringList{"only.txt=x"});
}

// Each refusal must name its reason, leave neither the stage nor the .unpack folder, and write
// nothing outside them.
TEST(UnpackUpdatePackage, RefusesHostileArchives)
{
    QTemporaryDir temp;
    const QString stage = temp.filePath("stage");
    struct Case {
        const char *name;
        QList<tz::Entry> entries;
        const char *reason;
    };
    // Some cases put a valid entry before the bad one, so the stage must still be absent
    // afterwards even though one entry was acceptable.
    const Case cases[] = {
        {"parent step", {tz::file("ok.txt", "x"), tz::file("../x", "evil")}, "leaves the package folder"},
        {"parent step with backslashes", {tz::file("a\\..\\..\\x", "evil")}, "leaves the package folder"},
        {"absolute", {tz::file("/tmp/zelvani-evil", "evil")}, "absolute path"},
        {"symlink", {tz::file("ZelvaniPlayer", "r"), tz::link("data", "/etc")}, "is a link"},
        {"device", {tz::file("ok.txt", "x"), tz::device("tty")}, "device or special file"},
        {"empty", {}, "empty"},
    };
    for (const Case &c : cases) {
        const QString reason = unpackUpdatePackage(writeZip(temp.filePath("p.zip"), c.entries), stage);
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << c.name << ": " << qPrintable(reason);
        EXPECT_FALSE(QFileInfo::exists(stage)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(stage + ".unpack")) << c.name;
    }
    // Neither the absolute target nor temp/x may exist; temp/x is where "../x" would land relative
    // to temp/stage.
    EXPECT_FALSE(QFileInfo::exists("/tmp/zelvani-evil"));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("x")));

    // A file with a .zip name but HTML content must also fail. Only a non-empty reason is
    // required.
    QFile notZip(temp.filePath("html.zip"));
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write("<html>not a package</html>");
    notZip.close();
    EXPECT_FALSE(unpackUpdatePackage(notZip.fileName(), stage).isEmpty());
}

// The probe must leave nothing behind, and it must answer false for a path under a plain file and
// for a folder that does not exist.
TEST(InstallUpdate, WritableFolder)
{
    QTemporaryDir temp;
    EXPECT_TRUE(isFolderWritable(temp.path()));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
        << "the probe file is gone";
    // Even as root nothing can be written under a plain file.
    QFile file(temp.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(isFolderWritable(temp.filePath("file/install")));
    EXPECT_FALSE(isFolderWritable(temp.filePath("missing")));
}

// The context points at temp/install with pid 4321. Its launch function records the program, the
// working folder and the arguments as one list and returns launchWorks.
class InstallUpdateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        context.installDir = temp.filePath("install");
        context.executablePath = temp.filePath("install/ZelvaniPlayer");
        context.pid = 4321;
        context.privateRoot = temp.filePath("cache");
        // The recorded list starts with the program and the working folder, then the arguments;
        // the expected lists below follow this layout.
        context.launch = [this](const QString &program, const QStringList &arguments, const QString &workingDir) {
            launched.append(QStringList{program, workingDir} + arguments);
            return launchWorks;
        };
        // Only the install folder is created here; writeZip creates the staging folders when
        // needed.
        QDir().mkpath(context.installDir);
    }
    // Runs installUpdate and returns only its error text, which is empty on success.
    QString failureOf(const QString &package)
    {
        QFuture<InstallResult> future = installUpdate(package, context);
        EXPECT_TRUE(waitForFuture(future));
        return futureErrorMessage(future);
    }

    QTemporaryDir temp;
    UpdateContext context;
    QList<QStringList> launched;
    // When set to false, every launch reports failure.
    bool launchWorks = true;
};

// A wrapped package is unpacked into cache/zelvaniiptv_update_stage. The current executable is
// then started once, in its apply-update mode, from the install folder, with the pid, the stage,
// the install folder, the exe file name and the package path as arguments.
TEST_F(InstallUpdateTest, UnpacksAndStartsTheRunnerInItsInstallerMode)
{
    const QString package = writeZip(context.stagingDir() + "/zp.zip", {tz::folder("zp/"), tz::file("zp/ZelvaniPlayer", "new")});
    QFuture<InstallResult> future = installUpdate(package, context);
    ASSERT_TRUE(waitForFuture(future));
    ASSERT_EQ(futureErrorMessage(future), QString());
    EXPECT_TRUE(future.result().started);
    EXPECT_EQ(future.result().message, QStringLiteral("Installing update and restarting ZelvaniPlayer..."));
    const QString stage = temp.filePath("cache/zelvaniiptv_update_stage");
    ASSERT_EQ(launched.size(), 1);
    // The second item is the working folder. --exe carries only the file name, while --install-dir
    // carries the folder.
    EXPECT_EQ(launched.first(), (QStringList{context.executablePath, context.installDir, "--apply-update", "--pid", "4321",
                                             "--source", stage, "--install-dir", context.installDir, "--exe",
                                             "ZelvaniPlayer", "--package", package}));
    // The zp/ top folder is stripped in the stage.
    EXPECT_EQ(contentsOf(stage), QStringList{"ZelvaniPlayer=new"});
}

// Three failures before the app would exit: an unpack refusal, a launch that fails, and an install
// folder that cannot be written.
TEST_F(InstallUpdateTest, FailuresBeforeTheExit)
{
    const QString bad = writeZip(context.stagingDir() + "/bad.zip", {tz::file("../x", "evil")});
    const QString message = failureOf(bad);
    // The unpack reason is wrapped in installUpdate's own message and quotes the entry name.
    EXPECT_TRUE(message.startsWith("The update package could not be unpacked: the entry \"../x\" leaves")) << qPrintable(message);

    // From here on, the recorded launch returns false.
    launchWorks = false;
    const QString good = writeZip(context.stagingDir() + "/zp.zip", {tz::file("ZelvaniPlayer", "new")});
    EXPECT_TRUE(failureOf(good).startsWith("The installer could not be started")) << qPrintable(failureOf(good));

    // A protected install folder: a notice naming the package, nothing unpacked or started.
    launched.clear();
    QFile blocker(temp.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a plain file can never be created, so the writability probe fails.
    context.installDir = temp.filePath("blocker/install");
    QFuture<InstallResult> future = installUpdate(good, context);
    ASSERT_TRUE(waitForFuture(future));
    // This is not an error. The result arrives with started false and a notice naming the folder
    // and the package path.
    EXPECT_FALSE(future.result().started);
    EXPECT_EQ(future.result().message, QStringLiteral("Install folder is protected (%1). Update downloaded to: %2")
                                           .arg(context.installDir, good));
    EXPECT_TRUE(launched.isEmpty());
    // The downloaded package is kept, so the path in the notice still points at a file.
    EXPECT_TRUE(QFile::exists(good));
}

// The script is fixed text that opens with a param block, and the values reach it only as
// command-line parameters.
TEST(WindowsInstaller, FixedScriptTakesTheValuesAsParameters)
{
    const QString script = windowsInstallerScript();
    EXPECT_TRUE(script.startsWith("param(\n")) << "parameters first: nothing is written into the text";
    for (const char *name : {"[int]$appPid", "[string]$zipPath", "[string]$stageDir", "[string]$installDir", "[string]$exeName"})
        EXPECT_TRUE(script.contains(QLatin1String(name))) << name;
    // Each step must be found at or after the previous one, so this list also fixes their order.
    // First comes a wait of at most 40 rounds of 250 ms (10 s) for the process to end, then the
    // copies and the result file, then the restart from the install folder, and last the removal
    // of the stage and the zip.
    const char *steps[] = {
        "$ErrorActionPreference = 'Stop'",
        "for ($i = 0; $i -lt 40; $i++)",
        "Get-Process -Id $appPid -ErrorAction SilentlyContinue",
        "Start-Sleep -Milliseconds 250",
        "'zelvaniiptv_update_result.txt'",
        "Get-ChildItem -LiteralPath $root -Recurse -File -Force",
        "Copy-Item -LiteralPath $file.FullName -Destination $target -Force",
        "Copy-Item -LiteralPath $pair[1] -Destination $pair[0] -Force",
        "Set-Content -LiteralPath $resultFile -Value $reason",
        "Start-Process -FilePath (Join-Path $installDir $exeName) -WorkingDirectory $installDir",
        "Remove-Item -LiteralPath $stageDir -Recurse -Force -ErrorAction SilentlyContinue",
        "Remove-Item -LiteralPath $zipPath -Force -ErrorAction SilentlyContinue",
    };
    qsizetype at = 0;
    for (const char *step : steps) {
        const qsizetype found = script.indexOf(QLatin1String(step), at);
        EXPECT_GE(found, 0) << "missing or out of order: " << step;
        // max keeps the search start from moving back when a step is missing and found is -1.
        at = std::max(at, found);
    }
    // Every cmdlet that takes a path reads it literally ("[" is no wildcard).
    static const QRegularExpression wildcardPath(QStringLiteral(R"((Test-Path|Remove-Item|Copy-Item|Get-ChildItem|Get-Item|Set-Content|Split-Path) -Path)"));
    // Each such cmdlet must use -LiteralPath, since a -Path use would treat the brackets of an
    // install folder such as "[x]" as a pattern.
    EXPECT_FALSE(script.contains(wildcardPath));
    EXPECT_FALSE(script.contains("Invoke-Expression"));
    EXPECT_FALSE(script.contains("Expand-Archive")) << "the package was unpacked before the exit";

    // The paths contain an apostrophe, square brackets and typographic quotes. Each must reach
    // powershell unchanged apart from native separators.
    const InstallerCommand command = windowsInstallerCommand(
        "C:/Users/O'Brien/AppData/Local/Temp/zelvaniiptv_self_update.ps1", 77, "C:/Temp/updates/zp.zip",
        "C:/Temp/zelvaniiptv_update_stage", "C:/Program Files/Zelvani [x] ‘q’", "ZelvaniPlayer.exe");
    EXPECT_EQ(command.program, QStringLiteral("powershell.exe"));
    const QStringList expected = {"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-File",
                                  QDir::toNativeSeparators("C:/Users/O'Brien/AppData/Local/Temp/zelvaniiptv_self_update.ps1"),
                                  "-appPid", "77", "-zipPath", QDir::toNativeSeparators("C:/Temp/updates/zp.zip"),
                                  "-stageDir", QDir::toNativeSeparators("C:/Temp/zelvaniiptv_update_stage"),
                                  "-installDir", QDir::toNativeSeparators("C:/Program Files/Zelvani [x] ‘q’"),
                                  "-exeName", "ZelvaniPlayer.exe"};
    EXPECT_EQ(command.arguments, expected) << "paths pass as they are, quotes and brackets included";
}

} // namespace
