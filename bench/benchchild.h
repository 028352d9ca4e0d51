#pragma once

// Runs one measurement in a fresh child process (clean heap, its own peak-memory figure) and
// hands its plain result back through a pipe.

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <type_traits>

namespace zelvani::bench {

// A "VmRSS:" / "VmHWM:" figure of /proc/self/status in kB.
inline long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// "--name VALUE" of a benchmark's command line; `fallback` when absent.
inline QString optionText(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const qsizetype at = args.indexOf(name);
    return at > 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

template <typename Result, typename Measure>
Result runInChild(Measure measure)
{
    static_assert(std::is_trivially_copyable_v<Result>);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Result result = measure();
        const ssize_t written = write(fds[1], &result, sizeof result);
        _exit(written == ssize_t(sizeof result) ? 0 : 1);
    }
    close(fds[1]);
    Result result{};
    const ssize_t got = read(fds[0], &result, sizeof result);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return got == ssize_t(sizeof result) ? result : Result{};
}

} // namespace zelvani::bench
