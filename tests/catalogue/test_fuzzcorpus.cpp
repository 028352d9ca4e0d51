// Every seed of the fuzz targets and every input that once crashed one (kept next to the seeds)
// goes through the same readers in each test run, sanitized builds included.
#include "buildpaths.h"
#include "fuzzinputs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

void replay(const char *folder, const std::function<void(QByteArrayView)> &read)
{
    const QDir dir(sourcePath(QStringLiteral("tests/catalogue/fuzz-corpus/") + QString::fromLatin1(folder)));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << dir.path().toStdString();
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        read(bytes);
    }
}

} // namespace

TEST(FuzzCorpus, Playlists)
{
    replay("m3u", zelvani::fuzz::m3uPlaylist);
}

TEST(FuzzCorpus, Guides)
{
    replay("xmltv", zelvani::fuzz::xmltvGuide);
    replay("xmltv", zelvani::fuzz::xmltvGzipGuide);
}

TEST(FuzzCorpus, XtreamLists)
{
    replay("xtream", zelvani::fuzz::xtreamList);
}
