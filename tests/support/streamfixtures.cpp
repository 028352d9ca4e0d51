/*
 * Builds, once per test process, short media files with the ffmpeg command-line tool. It makes a 5
 * s 320 x 240 colour-bar video with a 440 Hz tone as MPEG-TS, an HLS copy in one-second segments,
 * and MP4 copies with both streams, video only and audio only. get runs the build on its first
 * call and returns the same result afterwards; on any failure ok stays false and error holds
 * ffmpeg's message. barColours gives the bar colours to expect in decoded frames, and colourNear
 * compares a pixel with them within a tolerance.
 */
#include "streamfixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace zelvani {

namespace {

bool runFfmpeg(const QStringList &args, QString *error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                       QStringLiteral("error"), QStringLiteral("-y")}
                                               + args);
    // A run fails when it exceeds 60 s, crashes or exits non-zero; the message combines ffmpeg's
    // error output and the process error text.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        *error = QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(ffmpeg.readAllStandardError())
            + ffmpeg.errorString();
        return false;
    }
    return true;
}

StreamFixtures make()
{
    StreamFixtures f;
    // Static, so the folder and its files last for the rest of the process.
    static std::unique_ptr<QTemporaryDir> dir;
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) {
        f.error = QStringLiteral("no temporary folder");
        return f;
    }
    f.seconds = 5;
    f.width = 320;
    f.height = 240;
    // -g 25 at 25 frames per second puts a keyframe every second, so the one-second HLS segments
    // can be cut on keyframes.
    const QStringList sources = {
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("smptebars=size=%1x%2:rate=25").arg(f.width).arg(f.height),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=48000"),
        QStringLiteral("-t"), QString::number(f.seconds),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
        QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"),
    };
    f.tsPath = dir->filePath(QStringLiteral("stream.ts"));
    if (!runFfmpeg(sources + QStringList{QStringLiteral("-f"), QStringLiteral("mpegts"), f.tsPath}, &f.error))
        return f;
    f.hlsDir = dir->filePath(QStringLiteral("hls"));
    QDir().mkpath(f.hlsDir);
    // A list size of 0 keeps every segment in the VOD playlist.
    if (!runFfmpeg(sources
                       + QStringList{QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"),
                                     QStringLiteral("1"), QStringLiteral("-hls_list_size"), QStringLiteral("0"),
                                     QStringLiteral("-hls_playlist_type"), QStringLiteral("vod"),
                                     QStringLiteral("-hls_segment_filename"), f.hlsDir + QStringLiteral("/seg%03d.ts"),
                                     f.hlsDir + QStringLiteral("/index.m3u8")},
                   &f.error))
        return f;
    // Copies of the TS streams, no new encoding.
    const auto remux = [&](const QStringList &select, const QString &path) {
        return runFfmpeg(QStringList{QStringLiteral("-i"), f.tsPath} + select
                             + QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart"), path},
                         &f.error);
    };
    f.mp4Path = dir->filePath(QStringLiteral("stream.mp4"));
    f.videoOnlyPath = dir->filePath(QStringLiteral("video.mp4"));
    f.audioOnlyPath = dir->filePath(QStringLiteral("audio.m4a"));
    // -an drops the audio and -vn drops the video; faststart moves the MP4 index to the front of
    // the file.
    if (!remux({QStringLiteral("-c"), QStringLiteral("copy")}, f.mp4Path)
        || !remux({QStringLiteral("-an"), QStringLiteral("-c:v"), QStringLiteral("copy")}, f.videoOnlyPath)
        || !remux({QStringLiteral("-vn"), QStringLiteral("-c:a"), QStringLiteral("copy")}, f.audioOnlyPath))
        return f;
    f.ok = true;
    return f;
}

} // namespace

const StreamFixtures &StreamFixtures::get()
{
    // Built on the first call only, so ffmpeg runs once however many tests ask.
    static const StreamFixtures fixtures = make();
    return fixtures;
}

QList<QColor> StreamFixtures::barColours()
{
    return {QColor(192, 192, 192), QColor(192, 192, 0), QColor(0, 192, 192), QColor(0, 192, 0),
            QColor(192, 0, 192),   QColor(192, 0, 0),   QColor(0, 0, 192)};
}

QByteArray fixtureBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each of red, green and blue must lie within the tolerance; for example, 190 against 192 passes
// with a tolerance of 2 and fails with 1.
bool colourNear(const QColor &actual, const QColor &expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace zelvani
