// The runner's installer mode: its arguments, the file replacement with its roll-back, the wait
// for the program to end, the restart and the result file a failed run leaves behind.
#include "applyupdate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelvani::platform;

namespace {

// Parent folders are made first so nested paths such as "data/libapp.so" work. The default mode
// has no exec bit, which the permission checks rely on. ASSERT_TRUE here only returns from this
// helper; the calling test goes on.
void writeFile(const QString &path, const QByteArray &data, QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(data);
    file.close();
    // Permissions are set after closing, so the given mode replaces whatever the file was created
    // with.
    QFile::setPermissions(path, mode);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file reads as "<missing>" so a failed comparison shows why, instead of matching an
    // empty expected text.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file under a folder, relative, sorted.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDir dir(folder);
    // Hidden entries are listed too, so ".hidden" and any dot-named copies left by the replacement
    // show up; NoDotAndDotDot keeps the recursion from looping on "." and "..".
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir()) {
            // Only files end up in the list, each prefixed with its folder; an empty folder adds
            // nothing.
            for (const QString &inner : filesUnder(info.filePath()))
                files.append(info.fileName() + u'/' + inner);
        } else {
            files.append(info.fileName());
        }
    }
    // The default sort is case-sensitive, so ".hidden" (0x2E) comes before "ZelvaniPlayer" (0x5A),
    // which comes before "data/...".
    files.sort();
    return files;
}

TEST(ApplyUpdateArguments, RoundTripAndRefusals)
{
    const ApplyUpdateRequest request{4242, QStringLiteral("/c/stage"), QStringLiteral("/opt/zp"), QStringLiteral("ZelvaniPlayer"),
                                     QStringLiteral("/c/updates/p.zip")};
    const QStringList args = applyUpdateArguments(request);
    // The values sit at odd indices 2, 4, 6, 8 and 10, which the refusal cases below overwrite one
    // at a time.
    EXPECT_EQ(args, (QStringList{"--apply-update", "--pid", "4242", "--source", "/c/stage", "--install-dir", "/opt/zp",
                                 "--exe", "ZelvaniPlayer", "--package", "/c/updates/p.zip"}));
    const auto parsed = parseApplyUpdateArguments(args);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->pid, 4242);
    EXPECT_EQ(parsed->installDir, QStringLiteral("/opt/zp"));
    EXPECT_EQ(parsed->packageFile, QStringLiteral("/c/updates/p.zip"));

    struct Case {
        const char *name;
        int index; // the value replaced
        QString value;
    };
    // Index 9 is the "--package" option name itself, not a value, so that case checks that an
    // unknown option is refused.
    const Case refused[] = {
        {"pid not a number", 2, "12a"},
        {"pid zero", 2, "0"},
        {"relative source", 4, "stage"},
        {"relative install folder", 6, "opt/zp"},
        {"name with a path", 8, "../ZelvaniPlayer"},
        {"dot name", 8, ".."},
        {"relative package", 10, "p.zip"},
        {"unknown option", 9, "--other"},
    };
    for (const Case &c : refused) {
        QStringList changed = args;
        changed[c.index] = c.value;
        EXPECT_FALSE(parseApplyUpdateArguments(changed)) << c.name;
    }
    // mid(0, 10) drops the package path and leaves "--package" with no value.
    EXPECT_FALSE(parseApplyUpdateArguments(args.mid(0, 10))) << "a value missing";
}

TEST(ReplaceInstalledFiles, PutsTheReleaseOverTheInstallFolder)
{
    QTemporaryDir temp;
    const QString source = temp.filePath("source"), install = temp.filePath("install");
    writeFile(source + "/ZelvaniPlayer", "new runner"); // no exec bit in the package: still 0755
    writeFile(source + "/data/libapp.so", "new app");
    writeFile(source + "/tools/helper.sh", "new helper", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(source + "/.hidden", "hidden");
    writeFile(install + "/ZelvaniPlayer", "old runner", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(install + "/data/libapp.so", "old app");
    writeFile(install + "/settings-only-here.txt", "mine");

    // A running binary keeps its old inode: a file opened before the swap still reads the old text.
    QFile running(install + "/ZelvaniPlayer");
    ASSERT_TRUE(running.open(QIODevice::ReadOnly));

    EXPECT_EQ(replaceInstalledFiles(source, install, "ZelvaniPlayer"), QString());
    EXPECT_EQ(readFile(install + "/ZelvaniPlayer"), "new runner");
    EXPECT_EQ(readFile(install + "/data/libapp.so"), "new app");
    EXPECT_EQ(readFile(install + "/tools/helper.sh"), "new helper");
    // Files found only in the install folder are kept: the release is laid over the folder, not
    // swapped in as a whole.
    EXPECT_EQ(readFile(install + "/settings-only-here.txt"), "mine");
    EXPECT_EQ(running.readAll(), "old runner");
    EXPECT_EQ(filesUnder(install), (QStringList{".hidden", "ZelvaniPlayer", "data/libapp.so", "settings-only-here.txt",
                                                "tools/helper.sh"}))
        << "no staged or kept copies left behind";

    // The exe named in the call and a file that had owner-exec in the package both end up with
    // exec for owner, group and other; a file without it in the package gets none.
    const auto exec = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(install + "/ZelvaniPlayer") & exec, exec);
    EXPECT_EQ(QFile::permissions(install + "/tools/helper.sh") & exec, exec);
    EXPECT_EQ(QFile::permissions(install + "/data/libapp.so") & exec, QFile::Permissions());
}

TEST(ReplaceInstalledFiles, AFailureMidwayPutsTheOldReleaseBack)
{
    QTemporaryDir temp;
    const QString source = temp.filePath("source"), install = temp.filePath("install");
    writeFile(source + "/a-first.txt", "new a");
    writeFile(source + "/b-blocked", "new b");
    // "c-new" is a folder the release adds; the check below expects it to be gone after the
    // roll-back.
    writeFile(source + "/c-new/inner.txt", "new c");
    writeFile(install + "/a-first.txt", "old a");
    // A non-empty folder where the release has a file: the rename over it fails after "a-first.txt"
    // was replaced.
    writeFile(install + "/b-blocked/keep.txt", "keep");

    const QString reason = replaceInstalledFiles(source, install, "ZelvaniPlayer");
    // The returned reason names the entry that failed.
    EXPECT_TRUE(reason.contains("b-blocked")) << qPrintable(reason);
    EXPECT_EQ(readFile(install + "/a-first.txt"), "old a");
    EXPECT_EQ(filesUnder(install), (QStringList{"a-first.txt", "b-blocked/keep.txt"}));
}

TEST(ReplaceInstalledFiles, RefusesWhatIsNoRelease)
{
    QTemporaryDir temp;
    writeFile(temp.filePath("install/x"), "x");
    // A missing source folder and an empty one are both refused with a non-empty reason.
    EXPECT_FALSE(replaceInstalledFiles(temp.filePath("missing"), temp.filePath("install"), "ZelvaniPlayer").isEmpty());
    QDir().mkpath(temp.filePath("empty"));
    EXPECT_FALSE(replaceInstalledFiles(temp.filePath("empty"), temp.filePath("install"), "ZelvaniPlayer").isEmpty());
    writeFile(temp.filePath("linked/real"), "r");
    // A symbolic link in the source, here pointing at an installed file, makes the call fail with
    // a reason mentioning "link", and the target keeps its old text.
    QFile::link(temp.filePath("install/x"), temp.filePath("linked/link"));
    EXPECT_TRUE(replaceInstalledFiles(temp.filePath("linked"), temp.filePath("install"), "ZelvaniPlayer").contains("link"));
    EXPECT_EQ(readFile(temp.filePath("install/x")), "x");
}

TEST(ApplyUpdate, WaitsForTheProgramThenRestartsItAndCleansUp)
{
    QTemporaryDir temp;
    const QString source = temp.filePath("stage"), install = temp.filePath("install");
    writeFile(source + "/ZelvaniPlayer", "new");
    writeFile(install + "/ZelvaniPlayer", "old");
    writeFile(temp.filePath("updates/p.zip"), "zip");

    QProcess program;
    // A 0.6 s sleep plays the running program; its pid is what applyUpdate waits on.
    program.start("sleep", {"0.6"});
    ASSERT_TRUE(program.waitForStarted());
    EXPECT_TRUE(processIsRunning(program.processId()));

    QStringList launched;
    ApplyUpdateOptions options;
    options.waitStepMs = 50;
    // The launcher is replaced so nothing starts; it records the path, the working folder and the
    // file's text at launch time, which shows the new release was in place before the restart.
    options.launch = [&](const QString &programPath, const QString &workingDir) {
        launched << programPath << workingDir << QString::fromLatin1(readFile(programPath));
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    const ApplyUpdateRequest request{program.processId(), source, install, "ZelvaniPlayer", temp.filePath("updates/p.zip")};
    EXPECT_EQ(applyUpdate(request, options), 0);
    // 400 ms is well under the sleep's 600 ms, leaving room for the 50 ms polling step and the
    // process start.
    EXPECT_GE(clock.elapsed(), 400) << "replaced while the program still ran";
    EXPECT_EQ(launched, (QStringList{install + "/ZelvaniPlayer", install, "new"}));
    // After a success the staged folder and the package are removed and no failure reason is left.
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("updates/p.zip")));
    EXPECT_FALSE(takeInstallFailure(temp.filePath("updates")));
    // Reaps the sleep process.
    program.waitForFinished();
}

TEST(ApplyUpdate, AFailedInstallRestartsTheOldReleaseAndLeavesTheReasonOnce)
{
    QTemporaryDir temp;
    const QString source = temp.filePath("stage"), install = temp.filePath("install");
    writeFile(source + "/ZelvaniPlayer", "new");
    // A file named "data" in the release meets the installed folder "data", so the replacement
    // fails.
    writeFile(source + "/data", "a file where a folder is");
    writeFile(install + "/ZelvaniPlayer", "old");
    writeFile(install + "/data/libapp.so", "old app");
    writeFile(temp.filePath("updates/p.zip"), "zip");

    QStringList launched;
    ApplyUpdateOptions options;
    options.waitTries = 0;
    options.launch = [&](const QString &programPath, const QString &) {
        launched << QString::fromLatin1(readFile(programPath));
        return true;
    };
    const ApplyUpdateRequest request{999999999, source, install, "ZelvaniPlayer", temp.filePath("updates/p.zip")};
    // A failed install returns 1 and still relaunches, but the old release; the old files stay
    // untouched.
    EXPECT_EQ(applyUpdate(request, options), 1);
    EXPECT_EQ(launched, QStringList{"old"});
    EXPECT_EQ(readFile(install + "/data/libapp.so"), "old app");
    const auto failure = takeInstallFailure(temp.filePath("updates"));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains("data")) << qPrintable(*failure);
    // takeInstallFailure hands the reason out once; a second call finds nothing.
    EXPECT_FALSE(takeInstallFailure(temp.filePath("updates"))) << "shown once";
}

} // namespace
