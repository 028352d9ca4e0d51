// test-labels: net
// The HTTP-answer fuzz in every test run: each case of the corpus (answers that once crashed or
// hung a road, and hand-made hostile ones) replayed on its road, and a short generated run of
// every road from fixed seeds. A road must end (the sanitizers watch how).
#include "buildpaths.h"
#include "answerroads.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelvani::httpfuzz;

TEST(HttpAnswers, CorpusCasesEndOnTheirRoads)
{
    QTemporaryDir dir;
    AnswerFuzz fuzz(dir.path());
    const QDir corpus(sourcePath(QStringLiteral("tests/httpfuzz/corpus")));
    const QStringList files = corpus.entryList({"*.http"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<Case> c = parseCase(file.readAll(), fuzz.secureBase(), fuzz.plainBase());
        ASSERT_TRUE(c);
        EXPECT_TRUE(roadNames().contains(c->road));
        EXPECT_TRUE(fuzz.replay(*c, 60000));
    }
}

TEST(HttpAnswers, AShortRunOfEveryRoad)
{
    QTemporaryDir dir;
    AnswerFuzz fuzz(dir.path());
    const QString caseFile = dir.filePath("case.http");
    for (const QString &road : roadNames()) {
        for (quint64 seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(road.toStdString() + " seed " + std::to_string(seed));
            EXPECT_TRUE(fuzz.runGenerated(road, seed * 7919, seed % 4 == 0, caseFile, 60000));
            // What was recorded replays as it was written.
            QFile file(caseFile);
            if (file.open(QIODevice::ReadOnly)) {
                const std::optional<Case> c = parseCase(file.readAll(), fuzz.secureBase(), fuzz.plainBase());
                ASSERT_TRUE(c);
                EXPECT_EQ(c->road, road);
                EXPECT_EQ(c->seed, seed * 7919);
            }
            QFile::remove(caseFile);
        }
    }
}
