// test-labels: net
// Hostile Xtream lists against the whole program (zelvani-probe load in a process of its own):
// lists far bigger than what they hold cost memory for what is kept, not for what was sent.
// The bound is on the child's peak memory, never a time.
#include "probepath.h"
#include "testhttpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

extern char **environ;

namespace {

struct ProbeRun {
    int exitCode = -1;
    long peakKb = 0;
    nlohmann::json summary; // the last line printed
};

// Runs the probe with its output in a file and answers its own peak memory.
ProbeRun runProbe(const QStringList &args, const QString &outputPath)
{
    ProbeRun run;
    std::vector<QByteArray> owned{QFile::encodeName(probePath())};
    for (const QString &arg : args)
        owned.push_back(arg.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &arg : owned)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray output = QFile::encodeName(outputPath);
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
    QFile printed(outputPath);
    if (printed.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = printed.readAll().trimmed().split('\n');
        run.summary = nlohmann::json::parse(lines.last().toStdString(), nullptr, false);
    }
    return run;
}

// A list file of `head`, `fill` bytes of `filler`, then `tail`, written a piece at a time.
bool writeList(const QString &path, const QByteArray &head, qint64 fill, char filler, const QByteArray &tail)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size())
        return false;
    const QByteArray chunk(1 << 20, filler);
    for (qint64 left = fill; left > 0; left -= chunk.size())
        if (file.write(chunk.constData(), std::min<qint64>(left, chunk.size())) < 0)
            return false;
    return file.write(tail) == tail.size();
}

const QByteArray kGoodLive = R"([{"name":"Good One","stream_id":1},{"name":"Good Two","stream_id":2},{"name":"Good Three","stream_id":3}])";

// A panel with a few good live channels and nothing else.
class Panel
{
public:
    Panel()
    {
        server.route("/panel/player_api.php", [](const TestHttpRequest &r) {
            const QString action = r.queryValue("action");
            if (action.isEmpty())
                return TestHttpResponse::json(R"({"user_info":{"auth":1,"status":"Active"}})");
            return TestHttpResponse::json(action == "get_live_streams" ? kGoodLive : QByteArray("[]"));
        });
    }
    QString url() const { return server.url("/panel/get.php?username=user&password=pass"); }

    TestHttpServer server;
};

} // namespace

TEST(XtreamHostile, MemoryFollowsWhatIsKept)
{
    if (!QFileInfo::exists(probePath()))
        GTEST_SKIP() << "zelvani-probe not built";
    QTemporaryDir dir;
    const QString cache = dir.filePath("cache");
    const QString output = dir.filePath("probe.out");
    Panel panel;
    const ProbeRun good = runProbe({"load", panel.url(), "--force", "--cache-dir", cache}, output);
    ASSERT_EQ(good.exitCode, 0);
    ASSERT_EQ(good.summary.value("live", -1), 3);
    const QStringList folders = QDir(cache).entryList({"xtream_v1_*"}, QDir::Dirs);
    ASSERT_EQ(folders.size(), 1);
    const QString cachedLive = QDir(cache).filePath(folders.first() + "/live_streams.json");
    // Twice the finished library and 150 MB; the good load's whole process stands in for the
    // library, which only makes the bound looser.
    const long boundKb = 2 * good.peakKb + 150 * 1024;

    // Each list file is written into the cache a piece at a time and read by an unforced load,
    // so that this process never holds it either.
    struct Case {
        const char *name;
        QByteArray head;
        qint64 fill; // bytes of `filler` after the head
        char filler;
        QByteArray tail;
        int kept; // live entries
    };
    const Case cases[] = {
        {"a name of 256 MB", R"([{"name":")", qint64(256) << 20, 'n', R"(","stream_id":7},{"name":"Beside","stream_id":8}])", 1},
        {"2 GiB of blanks before the list", "", qint64(2) << 30, ' ', R"([{"name":"After Blanks","stream_id":9}])", 1},
        {"1 GiB of blanks between two items", R"([{"name":"Before","stream_id":10},)", qint64(1) << 30, ' ',
         R"({"name":"After","stream_id":11}])", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeList(cachedLive, c.head, c.fill, c.filler, c.tail));
        const ProbeRun run = runProbe({"load", panel.url(), "--cache-dir", cache}, output);
        std::printf("%s: peak %ld MB (bound %ld MB)\n", c.name, run.peakKb / 1024, boundKb / 1024);
        EXPECT_LT(run.peakKb, boundKb);
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.summary.value("live", -1), c.kept) << run.summary.dump();
    }
    QFile::remove(cachedLive);
}
