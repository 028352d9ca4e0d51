// XMLTV guide reading speed and memory on a generated 2,000-channel x 7-day guide (about 100 MB),
// pretty-printed, gzipped, minified (the same guide without line breaks), with one long line
// per block (a line per channel element, a line per channel's programmes) and in ISO-8859-1; and
// on a 2,000-channel x 2-day guide whose window holds most of its programmes, in UTF-8 and in
// ISO-8859-1. The floor is an expat SAX pass over the same file in the same run: the reader must
// be at least as fast on every one. Each measurement runs in a fresh child process so that its
// peak memory is its own.
#include "benchstats.h"
#include "xmltvguidegen.h"
#include "xmltvparser.h"

#include <QDir>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <expat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace zelvani;
using bench::median;

namespace {

struct Measurement {
    double seconds = 0;
    long long baselineKb = 0;
    long long peakKb = 0;
    long long keptBytes = 0;
    long long programmes = 0;
    long long channels = 0;
};

long long statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atoll(line.c_str() + length + 1);
    return 0;
}

// The programmes' own data: the records plus the characters of their texts.
long long keptBytes(const EpgGuide &guide)
{
    long long bytes = 0;
    for (const QList<EpgProgramme> &list : guide.programmesByChannel)
        for (const EpgProgramme &p : list)
            bytes += (long long)sizeof(EpgProgramme) + 2LL * (p.title.size() + p.description.size());
    return bytes;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

Measurement measureInChild(const std::string &path, const QDateTime &now)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Measurement m;
        m.baselineKb = statusKb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const EpgGuide guide = parseXmltvGuide(QString::fromStdString(path), now);
        m.seconds = seconds(start);
        m.peakKb = statusKb("VmHWM:");
        m.keptBytes = keptBytes(guide);
        m.programmes = guide.programmeCount;
        m.channels = guide.programmesByChannel.size();
        const ssize_t written = write(fds[1], &m, sizeof m);
        _exit(written == ssize_t(sizeof m) ? 0 : 1);
    }
    close(fds[1]);
    Measurement m;
    const ssize_t got = read(fds[0], &m, sizeof m);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got == ssize_t(sizeof m) ? m : Measurement{};
}

// Floors for comparison within this run: a newline count over the plain file and a bare inflate.
double memchrPass(const std::string &path, long long &bytes)
{
    std::vector<char> buffer(1 << 20);
    std::FILE *file = std::fopen(path.c_str(), "rb");
    const auto start = std::chrono::steady_clock::now();
    long long lines = 0;
    bytes = 0;
    std::size_t got;
    while (file && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        bytes += (long long)got;
        for (const char *p = buffer.data(), *end = p + got; (p = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p))));)
            ++p, ++lines;
    }
    if (file)
        std::fclose(file);
    const double s = seconds(start);
    return lines > 0 ? s : s;
}

// An expat pass that reports every element and text to empty handlers: what any SAX reader of
// the guide costs at least. Gzip files are inflated on the way, like the reader does.
double expatPass(const std::string &path)
{
    XML_Parser parser = XML_ParserCreate(nullptr); // in the encoding the document declares
    XML_SetElementHandler(
        parser, [](void *, const XML_Char *, const XML_Char **) {}, [](void *, const XML_Char *) {});
    XML_SetCharacterDataHandler(parser, [](void *, const XML_Char *, int) {});
    gzFile file = gzopen(path.c_str(), "rb"); // reads plain files as they are
    if (!file)
        return 0;
    gzbuffer(file, 1 << 18);
    std::vector<char> buffer(1 << 20);
    const auto start = std::chrono::steady_clock::now();
    int got;
    bool ok = true;
    while (ok && (got = gzread(file, buffer.data(), unsigned(buffer.size()))) > 0)
        ok = XML_Parse(parser, buffer.data(), got, 0) == XML_STATUS_OK;
    ok = ok && XML_Parse(parser, nullptr, 0, 1) == XML_STATUS_OK;
    const double s = seconds(start);
    if (!ok)
        std::fprintf(stderr, "expat: %s in %s\n", XML_ErrorString(XML_GetErrorCode(parser)), path.c_str());
    gzclose(file);
    XML_ParserFree(parser);
    return s;
}

double expatInChild(const std::string &path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const double s = expatPass(path);
        const ssize_t written = write(fds[1], &s, sizeof s);
        _exit(written == ssize_t(sizeof s) ? 0 : 1);
    }
    close(fds[1]);
    double s = 0;
    const ssize_t got = read(fds[0], &s, sizeof s);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got == ssize_t(sizeof s) ? s : 0;
}

double inflatePass(const std::string &path)
{
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return 0;
    gzbuffer(file, 1 << 18);
    std::vector<char> buffer(1 << 20);
    const auto start = std::chrono::steady_clock::now();
    while (gzread(file, buffer.data(), unsigned(buffer.size())) > 0) {
    }
    gzclose(file);
    return seconds(start);
}

// Programme elements in a plain file: what the kept count is out of.
long long programmesIn(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    const std::string needle = "<programme ";
    std::string buffer(1 << 20, '\0');
    long long count = 0;
    std::size_t kept = 0; // bytes of the last block that could start a cut needle
    std::size_t got;
    while ((got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file)) > 0) {
        const std::string_view text(buffer.data(), kept + got);
        for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
            ++count;
        kept = std::min(text.size(), needle.size() - 1);
        std::memmove(buffer.data(), text.data() + text.size() - kept, kept);
    }
    std::fclose(file);
    return count;
}

void report(const char *name, const std::vector<Measurement> &runs, long long xmlBytes, double targetMbPerSecond,
            double expatMedianSeconds, long long programmesInFile)
{
    std::vector<double> times;
    for (const Measurement &m : runs)
        times.push_back(m.seconds);
    std::sort(times.begin(), times.end());
    const Measurement &last = runs.back();
    const double mb = double(xmlBytes) / 1e6;
    const double best = mb / times.front();
    const double median = mb / times[times.size() / 2];
    const double expat = mb / expatMedianSeconds;
    const double grownMb = double(last.peakKb - last.baselineKb) / 1024.0;
    const double keptMb = double(last.keptBytes) / (1024.0 * 1024.0);
    std::printf("%-6s  %7.1f MB/s best  %7.1f MB/s median  (target %.0f: %s)  %lld programmes kept in %lld channels\n",
                name, best, median, targetMbPerSecond, median >= targetMbPerSecond ? "met" : "MISSED",
                last.programmes, last.channels);
    if (programmesInFile > 0)
        std::printf("        kept %.0f%% of the %lld programmes in the file\n",
                    100.0 * double(last.programmes) / double(programmesInFile), programmesInFile);
    std::printf("        expat SAX pass %7.1f MB/s median; reader / expat %.2fx (floor 1.00: %s)\n", expat, median / expat,
                median >= expat ? "met" : "MISSED");
    std::printf("        peak memory +%.1f MiB over a %.1f MiB start; kept programme data %.1f MiB; ratio %.2f (target <= 2: %s)\n",
                grownMb, double(last.baselineKb) / 1024.0, keptMb, grownMb / keptMb, grownMb / keptMb <= 2.0 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    std::string dataDir = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath().toStdString() + "/data";
    int runs = 5;
    bool regenerate = false;
    std::string only; // one case by name
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc)
            dataDir = argv[++i];
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--regenerate")
            regenerate = true;
        else if (arg == "--case" && i + 1 < argc)
            only = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_xmltv [--data DIR] [--runs N] [--regenerate] [--case NAME]\n");
            return 2;
        }
    }
    QDir().mkpath(QString::fromStdString(dataDir));
    const xmltvgen::Shape shape;
    xmltvgen::Shape flatShape;
    flatShape.minified = true;
    xmltvgen::Shape blockShape;
    blockShape.linePerBlock = true;
    xmltvgen::Shape latin1Shape;
    latin1Shape.latin1 = true;
    xmltvgen::Shape mostShape;
    mostShape.days = 2;
    xmltvgen::Shape mostLatin1Shape = mostShape;
    mostLatin1Shape.latin1 = true;
    const std::string plain = dataDir + "/guide-2000x7.xml";
    const std::string packed = plain + ".gz";
    const std::string flat = dataDir + "/guide-2000x7-minified.xml";
    const std::string block = dataDir + "/guide-2000x7-line-per-block.xml";
    const std::string latin1 = dataDir + "/guide-2000x7-latin1.xml";
    const std::string most = dataDir + "/guide-2000x2.xml";
    const std::string mostLatin1 = dataDir + "/guide-2000x2-latin1.xml";
    for (const auto &[path, pathShape, gzip] : {std::tuple{plain, shape, false}, std::tuple{packed, shape, true},
                                                std::tuple{flat, flatShape, false}, std::tuple{block, blockShape, false},
                                                std::tuple{latin1, latin1Shape, false}, std::tuple{most, mostShape, false},
                                                std::tuple{mostLatin1, mostLatin1Shape, false}}) {
        if (!regenerate && QFileInfo::exists(QString::fromStdString(path)))
            continue;
        std::printf("generating %s ...\n", path.c_str());
        std::fflush(stdout);
        if (xmltvgen::writeGuide(path, pathShape, gzip) < 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    // Three and a half days in: the kept window lies inside the guide.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(shape.startSeconds + 3 * 86400 + 12 * 3600, Qt::UTC);
    // The 30-hour window in the middle of the two days: it holds most of their programmes.
    const QDateTime mostNow = QDateTime::fromSecsSinceEpoch(mostShape.startSeconds + 11 * 3600, Qt::UTC);

    long long xmlBytes = 0;
    memchrPass(plain, xmlBytes); // warms the page cache
    const double scanSeconds = memchrPass(plain, xmlBytes);
    const double inflateSeconds = inflatePass(packed);
    const long long gzBytes = QFileInfo(QString::fromStdString(packed)).size();
    std::printf("guide: %d channels x %d days, %.1f MB of XML, %.1f MB gzipped; %u cores (the reader uses one)\n",
                shape.channels, shape.days, double(xmlBytes) / 1e6, double(gzBytes) / 1e6,
                std::thread::hardware_concurrency());
    std::printf("floors this run: memchr line scan %.0f MB/s, zlib inflate %.0f MB/s of output\n",
                double(xmlBytes) / 1e6 / scanSeconds, double(xmlBytes) / 1e6 / inflateSeconds);
    std::printf("most: %d channels x %d days, window in the middle (now %s)\n", mostShape.channels, mostShape.days,
                mostNow.toString(Qt::ISODate).toUtf8().constData());

    const auto size = [](const std::string &path) { return QFileInfo(QString::fromStdString(path)).size(); };
    const long long mostProgrammes = programmesIn(most);
    const std::tuple<const char *, std::string, long long, double, QDateTime, long long> cases[] = {
        {"plain", plain, xmlBytes, 100.0, now, 0},
        {"gzip", packed, xmlBytes, 80.0, now, 0},
        {"flat", flat, size(flat), 100.0, now, 0},
        {"block", block, size(block), 100.0, now, 0},
        {"latin1", latin1, size(latin1), 100.0, now, 0},
        {"most", most, size(most), 100.0, mostNow, mostProgrammes},
        {"most-latin1", mostLatin1, size(mostLatin1), 100.0, mostNow, mostProgrammes},
    };
    for (const auto &[name, path, bytes, target, caseNow, inFile] : cases) {
        if (!only.empty() && only != name)
            continue;
        std::vector<Measurement> results;
        std::vector<double> expat;
        for (int run = 0; run < runs; ++run) { // taken in turns, so a busy moment hits both
            results.push_back(measureInChild(path, caseNow));
            expat.push_back(expatInChild(path));
        }
        report(name, results, bytes, target, median(expat), inFile);
    }
    return 0;
}
