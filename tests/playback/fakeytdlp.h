#pragma once

// A stand-in for yt-dlp: a /bin/sh script in a temporary folder that becomes the whole PATH, so
// the real one (which would reach the internet) is never found. Every call logs its arguments and
// process ids; each client profile answers from the files the test wrote: JSON on stdout, an
// error output, an exit code, or a sleep past the time-out.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>

namespace zelvani {

class FakeYtDlp
{
public:
    explicit FakeYtDlp(bool installOnPath = true)
    {
        const QString script = QStringLiteral(R"(#!/bin/sh
dir='%1'
line=''
for a in "$@"; do line="$line$a	"; done
printf '%s\n' "$line" >> "$dir/calls.log"
printf 'sh %s\n' "$$" >> "$dir/pids.log"
client=''
for a in "$@"; do
  case "$a" in youtube:player_client=*) client=${a#youtube:player_client=}; client=${client%%;*};; esac
done
if [ -f "$dir/$client.sleep" ]; then
  read secs < "$dir/$client.sleep"
  /bin/sleep "$secs" &
  printf 'child %s\n' "$!" >> "$dir/pids.log"
  wait
fi
[ -f "$dir/$client.err" ] && /bin/cat "$dir/$client.err" >&2
[ -f "$dir/$client.json" ] && /bin/cat "$dir/$client.json"
code=0
[ -f "$dir/$client.exit" ] && read code < "$dir/$client.exit"
exit "$code"
)")
                                   .arg(m_dir.path());
        write(QStringLiteral("yt-dlp"), script.toUtf8());
        QFile::setPermissions(path(QStringLiteral("yt-dlp")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (installOnPath) {
            m_oldPath = qgetenv("PATH");
            qputenv("PATH", m_dir.path().toLocal8Bit());
        }
    }
    ~FakeYtDlp()
    {
        if (m_oldPath)
            qputenv("PATH", *m_oldPath);
    }
    FakeYtDlp(const FakeYtDlp &) = delete;
    FakeYtDlp &operator=(const FakeYtDlp &) = delete;

    QString dir() const { return m_dir.path(); }

    void answer(const QString &client, const QByteArray &json) { write(client + QStringLiteral(".json"), json); }
    void fail(const QString &client, const QByteArray &stderrText, int exitCode = 1)
    {
        write(client + QStringLiteral(".err"), stderrText);
        write(client + QStringLiteral(".exit"), QByteArray::number(exitCode) + '\n');
    }
    void sleep(const QString &client, int seconds) { write(client + QStringLiteral(".sleep"), QByteArray::number(seconds) + '\n'); }
    // What yt-dlp 2023.03.04 says for a client it lacks, before it falls back to its defaults.
    void warnUnsupported(const QString &client, const QByteArray &json)
    {
        write(client + QStringLiteral(".err"), "WARNING: [youtube] Skipping unsupported client " + client.toUtf8() + '\n');
        answer(client, json);
    }

    // One argument list per call, in call order.
    QList<QStringList> calls() const
    {
        QList<QStringList> out;
        for (const QByteArray &line : read(QStringLiteral("calls.log")).split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList args = QString::fromUtf8(line).split(QLatin1Char('\t'));
            args.removeLast(); // after the last tab
            out.append(args);
        }
        return out;
    }
    // The client profile of each call.
    QStringList clients() const
    {
        QStringList out;
        for (const QStringList &args : calls()) {
            for (const QString &a : args) {
                if (a.startsWith(QLatin1String("youtube:player_client=")))
                    out << a.section(QLatin1Char('='), 1).section(QLatin1Char(';'), 0, 0);
            }
        }
        return out;
    }
    // The processes of the calls ("sh"), and those they started ("child": the sleeps).
    QList<qint64> pids(const QByteArray &kind) const
    {
        QList<qint64> out;
        for (const QByteArray &line : read(QStringLiteral("pids.log")).split('\n'))
            if (line.startsWith(kind + ' '))
                out << line.mid(kind.size() + 1).toLongLong();
        return out;
    }

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    std::optional<QByteArray> m_oldPath;
};

// One entry of the "formats" list of a -J answer.
struct FakeFormat {
    QString url;
    const char *protocol = "https";
    const char *vcodec = "avc1.640028";
    const char *acodec = "mp4a.40.2";
    const char *ext = "mp4";
    int height = 720;
    double tbr = 1000;

    static FakeFormat muxed(const QString &url, int height = 360) { return {url, "https", "avc1.42001E", "mp4a.40.2", "mp4", height}; }
    static FakeFormat hls(const QString &url, int height = 720) { return {url, "m3u8_native", "avc1.4d401f", "mp4a.40.2", "mp4", height}; }
    static FakeFormat video(const QString &url, int height = 1080) { return {url, "https", "avc1.640028", "none", "mp4", height}; }
    static FakeFormat audio(const QString &url) { return {url, "https", "none", "mp4a.40.2", "m4a", 0, 128}; }
};

inline QByteArray ytDlpJson(const QList<FakeFormat> &formats)
{
    nlohmann::json list = nlohmann::json::array();
    for (const FakeFormat &f : formats) {
        nlohmann::json format = {{"url", f.url.toStdString()}, {"protocol", f.protocol}, {"vcodec", f.vcodec},
                                 {"acodec", f.acodec}, {"ext", f.ext}, {"tbr", f.tbr}};
        if (f.height > 0) {
            format["height"] = f.height;
            format["format_note"] = std::to_string(f.height) + "p";
        }
        list.push_back(format);
    }
    return QByteArray::fromStdString(nlohmann::json{{"id", "trailer"}, {"formats", list}}.dump());
}

// A process of ours that was reaped has no entry left at all.
inline bool processExists(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1").arg(pid)).exists();
}

// Still running: it exists and is not a zombie waiting for a parent that is not ours to be.
inline bool processRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

} // namespace zelvani
