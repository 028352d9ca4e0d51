#pragma once

// A loopback host for benchmarks in a child process of its own, so that its memory never counts
// in a measurement, and the panel answers of a generated Xtream account's files (named as the
// catalogue's cache names them).

#include "testhttpserver.h"
#include "xtreamclient.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <functional>

#include <sys/types.h>
#include <unistd.h>

namespace zelvani::bench {

// Forks the host, lets `routes` set it up, answers its port; it serves until it is killed.
inline pid_t startHost(const std::function<void(TestHttpServer &)> &routes, quint16 &port)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        TestHttpServer server;
        routes(server);
        const quint16 listening = server.port();
        if (write(fds[1], &listening, sizeof listening) != ssize_t(sizeof listening))
            _exit(1);
        close(fds[1]);
        for (;;)
            pause(); // until the parent ends it
    }
    close(fds[1]);
    const ssize_t got = read(fds[0], &port, sizeof port);
    close(fds[0]);
    return got == ssize_t(sizeof port) ? pid : -1;
}

// The panel at /panel/player_api.php answering from the account's files in `data` (read from
// disk per request), except for the actions `instead` answers.
inline void servePanel(TestHttpServer &server, const QString &data, const QHash<QString, TestHttpResponse> &instead = {})
{
    server.route("/panel/player_api.php", [data, instead](const TestHttpRequest &request) {
        const QString action = request.queryValue("action");
        if (instead.contains(action))
            return instead.value(action);
        QString fileName; // the cache's name for the action's answer (the account's has no action)
        for (const XtreamCacheFile &cached : xtreamCacheFiles())
            if (action == QLatin1String(cached.action))
                fileName = QString::fromLatin1(cached.fileName);
        QFile file(QDir(data).filePath(fileName));
        file.open(QIODevice::ReadOnly);
        return TestHttpResponse::json(file.readAll());
    });
}

} // namespace zelvani::bench
