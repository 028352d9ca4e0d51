#pragma once

// Test streams made by ffmpeg at test time: a few seconds of colour bars (SMPTE pattern) with a
// 440 Hz tone, as one MPEG-TS file, as an HLS playlist with one-second segments and as MP4 files.

#include <QColor>
#include <QList>
#include <QString>

namespace zelvani {

struct StreamFixtures {
    bool ok = false;
    QString error;
    QString tsPath;   // stream.ts
    QString hlsDir;   // index.m3u8 and its segments
    // The same stream as MP4 files (moov first): picture and sound, picture only, sound only.
    QString mp4Path;       // stream.mp4
    QString videoOnlyPath; // video.mp4
    QString audioOnlyPath; // audio.m4a
    double seconds = 0;
    int width = 0;
    int height = 0;

    // Made once per test program (in a temporary folder removed at exit).
    static const StreamFixtures &get();

    // The seven bars of the pattern's upper part, left to right.
    static QList<QColor> barColours();
};

// The bytes of a fixture file (empty when unreadable).
QByteArray fixtureBytes(const QString &path);

// True when `actual` is within `tolerance` of `expected` on each channel.
bool colourNear(const QColor &actual, const QColor &expected, int tolerance = 48);

} // namespace zelvani
