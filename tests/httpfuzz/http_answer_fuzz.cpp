// The HTTP-answer fuzz pass: for --seconds (60), road after road of the program against hostile
// answers (see answerroads.h), in the sanitized build. Each case is written to
// OUT/last-case.http before its answers go out, so a crash leaves it behind; a road that does not
// finish is a failure too, kept as OUT/hang-SEED.http. A case that found a fault goes into
// tests/httpfuzz/corpus/ once the fault is fixed: the corpus test replays it in every test run.
#include "answerroads.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>

#include <cstdio>
#include <random>

using namespace zelvani::httpfuzz;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"seconds", "How long to run.", "N", "60"},
                       {"seed", "Seed of the whole run (default: the clock).", "N"},
                       {"out", "Folder for the case files.", "DIR", QDir::currentPath()}});
    parser.addHelpOption();
    parser.process(app);
    // The roads log every hostile answer they meet; the figures are what matter here.
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.warning=false\n*.debug=false"));

    const QString out = parser.value("out");
    QDir().mkpath(out);
    const QString caseFile = QDir(out).filePath("last-case.http");
    const quint64 runSeed = parser.isSet("seed") ? parser.value("seed").toULongLong()
                                                 : quint64(QDateTime::currentMSecsSinceEpoch());
    const qint64 seconds = parser.value("seconds").toLongLong();
    std::printf("http answer fuzz: seed %llu, %lld s\n", static_cast<unsigned long long>(runSeed), static_cast<long long>(seconds));
    std::fflush(stdout);

    AnswerFuzz fuzz(QDir(out).filePath("work"));
    std::mt19937_64 rng(runSeed);
    const QStringList roads = roadNames();
    QElapsedTimer clock;
    clock.start();
    qint64 runs = 0;
    qint64 answers = 0;
    while (clock.elapsed() < seconds * 1000) {
        const QString road = roads.at(qsizetype(rng() % quint64(roads.size())));
        const bool secure = rng() % 5 == 0;
        const quint64 seed = rng();
        if (!fuzz.runGenerated(road, seed, secure, caseFile)) {
            const QString kept = QDir(out).filePath(QStringLiteral("hang-%1.http").arg(seed));
            QFile::remove(kept);
            QFile::rename(caseFile, kept);
            std::printf("http answer fuzz: road %s did not finish; its case is %s\n", qPrintable(road), qPrintable(kept));
            return 1;
        }
        ++runs;
        QFile file(caseFile);
        if (file.open(QIODevice::ReadOnly))
            answers += file.readAll().count("\nanswer ");
    }
    QFile::remove(caseFile);
    const double elapsed = double(clock.elapsed()) / 1000.0;
    std::printf("http answer fuzz: %lld road runs, %lld answers (%.0f answers/s), no crash\n", static_cast<long long>(runs),
                static_cast<long long>(answers), double(answers) / elapsed);
    return 0;
}
