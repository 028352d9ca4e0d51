#include "fuzzinputs.h"

#include "apperror.h"
#include "m3uparser.h"
#include "xmltvparser.h"
#include "xtreamclient.h"
#include "xtreamlibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdlib>

namespace zelvani::fuzz {

namespace {

const QDateTime &now()
{
    static const QDateTime time(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC);
    return time;
}

// A file of this process's own scratch folder holding `bytes`: in memory (/dev/shm) where there
// is such a place, since every input is written and read back.
QString scratchFile(const QString &name, QByteArrayView bytes)
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zelvani-fuzz-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/zelvani-fuzz-XXXXXX"));
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
        || file.write(bytes.data(), bytes.size()) != bytes.size())
        std::abort(); // the machine, not the input
    return path;
}

QByteArray gzipped(QByteArrayView input)
{
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    QByteArray out(qsizetype(deflateBound(&stream, uLong(input.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

bool isGzip(QByteArrayView input)
{
    return input.size() >= 2 && uchar(input[0]) == 0x1f && uchar(input[1]) == 0x8b;
}

} // namespace

void m3uPlaylist(QByteArrayView input)
{
    const PlaylistLibrary library = parseM3uText(input);
    library.forEachEntry([&library](const PlaylistEntry &entry) {
        if (!library.entryById(entry.id))
            std::abort(); // every entry must be found by its id
    });
}

void xmltvGuide(QByteArrayView input)
{
    const EpgGuide whole = parseXmltvGuide(scratchFile(QStringLiteral("guide.xml"), input), now());
    if (isGzip(input))
        return; // the file reader inflates it, the piecewise builder does not
    const qsizetype piece = 1 + (input.isEmpty() ? 0 : uchar(input.back()) % 61);
    XmltvGuideBuilder builder(now());
    for (qsizetype at = 0; at < input.size(); at += piece)
        builder.feed(input.sliced(at, std::min(piece, input.size() - at)));
    const EpgGuide pieces = builder.finish();
    if (pieces.programmeCount != whole.programmeCount || pieces.programmesByChannel != whole.programmesByChannel
        || pieces.channelIdByKey != whole.channelIdByKey)
        std::abort(); // where the data is cut must not matter
}

void xmltvGzipGuide(QByteArrayView input)
{
    QByteArray packed = gzipped(input);
    if (!input.isEmpty() && uchar(input.front()) % 3 == 0)
        packed.chop(std::min<qsizetype>(packed.size(), 1 + uchar(input.front()) % 40)); // cut short
    parseXmltvGuide(scratchFile(QStringLiteral("guide.xml.gz"), packed), now());
    if (isGzip(input))
        parseXmltvGuide(scratchFile(QStringLiteral("raw.xml.gz"), input), now()); // gzip bytes as they came
}

void xtreamList(QByteArrayView input)
{
    const QString file = scratchFile(QStringLiteral("list.json"), input);
    QHash<QString, QString> paths;
    for (const char *name : {"auth", "live_cats", "live_streams", "vod_cats", "vod_streams", "series_cats", "series"})
        paths.insert(QString::fromLatin1(name), file);
    buildXtreamLibrary(QStringLiteral("http://h"), true, QStringLiteral("p"), paths, QStringLiteral("u"), {});
    // As a list this load fetched: put in place of the cached one only when it is a list.
    const QString cached = scratchFile(QStringLiteral("cached.json"), "[{\"name\":\"Kept\",\"stream_id\":1}]");
    const QString fresh = scratchFile(QStringLiteral("fresh.json"), input);
    try {
        buildXtreamLibrary(QStringLiteral("http://h"), false, QStringLiteral("p"), {{QStringLiteral("live_streams"), cached}},
                           QStringLiteral("u"), {}, {{QStringLiteral("live_streams"), fresh}});
    } catch (const AppError &) {
        // "Xtream API did not respond.": not a list
    }
    SeriesEntry series;
    series.title = QStringLiteral("S");
    series.seriesId = 1;
    seriesInfoSeasons(QByteArray(input.data(), input.size()), series, XtreamClient(QStringLiteral("http://h"), "u", "p"));
}

} // namespace zelvani::fuzz
