// test-labels: unit
// zelvani-probe parse-m3u --entries on the benchmark's generated playlist: every entry it prints,
// byte for byte, as the reader gave it before its storage was reworked for speed.
#include "m3ugenerator.h"
#include "probepath.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ProbeM3u, EntriesOfTheBenchmarkPlaylistAreUnchanged)
{
    if (!QFileInfo::exists(probePath()))
        GTEST_SKIP() << "zelvani-probe not built";
    QTemporaryDir dir;
    const QString playlist = dir.filePath("bench.m3u");
    const QString output = dir.filePath("entries.jsonl");
    {
        QFile file(playlist);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(zelvani::bench::M3uGenerator().playlist(250000)); // what bench_m3u reads
    }
    QProcess probe;
    probe.setStandardOutputFile(output);
    probe.start(probePath(), {"parse-m3u", playlist, "--entries"});
    // No limit of its own: the sanitized Debug pass takes minutes for this under load, and the
    // test run's own time-out stops a probe that hangs.
    ASSERT_TRUE(probe.waitForFinished(-1));
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(probe.exitCode(), 0);

    QFile printed(output);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    ASSERT_TRUE(hash.addData(&printed));
    // 250,000 JSON lines (about 117 MB) as the probe printed them before entries shared their texts.
    EXPECT_EQ(printed.size(), 116614899);
    EXPECT_EQ(hash.result().toHex().toStdString(), "c05109570c5fc2c8a18418fb01a7abefa8a422172077e1783b2cb606b81233d7");
}
