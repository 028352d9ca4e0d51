// test-labels: net
#include "bodywriter.h"

#include "futurewait.h"
#include "httpclient.h"
#include "testhttpserver.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelvani;

// A body of a few backlogs fed from the real client into a writer, as downloads do: however the
// writer ends, every byte the pacer counted is counted off again (a count left over would hold
// the next transfer back for ever), and a finished body is stored byte for byte.
TEST(BodyWriter, PacedDownloadEndsWithNothingPending)
{
    QByteArray body(3 * kWriterBacklogBytes, '\0');
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char((i * 7 + i / 4099) & 0xff);
    TestHttpServer server;
    server.route("/body", TestHttpResponse::make(200, body, "application/octet-stream"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    enum class End { Finish, Abandon, Fail };
    const struct {
        const char *name;
        End end;
    } cases[] = {{"finish", End::Finish}, {"abandon", End::Abandon}, {"failure", End::Fail}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto pacer = std::make_shared<BodyPacer>(kWriterBacklogBytes);
        BodyWriterOptions options;
        options.path = dir.filePath(QString::fromLatin1(c.name));
        options.pacer = pacer;
        if (c.end == End::Fail)
            options.maxBytes = kWriterBacklogBytes; // the cap fails it a third of the way in
        std::shared_ptr<BodyWriter> writer = BodyWriter::open(options);
        ASSERT_TRUE(writer);

        HttpClient client;
        HttpRequest request{server.url("/body")};
        request.pacer = pacer;
        qint64 handed = 0;
        request.onChunk = [&](const QByteArray &chunk) {
            handed += chunk.size();
            if (c.end == End::Abandon && handed > kWriterBacklogBytes) {
                writer->abandon();
                client.abortAll();
                return;
            }
            writer->write(chunk);
            if (writer->failed())
                client.abortAll();
        };
        QFuture<HttpResponse> transfer = client.get(std::move(request));
        ASSERT_TRUE(waitForFuture(transfer, 60000));
        EXPECT_EQ(futureErrorMessage(transfer).isEmpty(), c.end == End::Finish) << futureErrorMessage(transfer).toStdString();

        QFuture<BodyWriteResult> written = writer->finish();
        ASSERT_TRUE(waitForFuture(written, 60000));
        EXPECT_EQ(pacer->pending(), 0);
        const BodyWriteResult result = written.result();
        EXPECT_EQ(result.ok, c.end == End::Finish) << result.error.toStdString();
        if (c.end == End::Finish) {
            QFile file(options.path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(result.bytes, body.size());
            EXPECT_TRUE(file.readAll() == body);
        }
        if (c.end == End::Fail) {
            EXPECT_TRUE(result.error.contains(QStringLiteral("larger than"))) << result.error.toStdString();
        }
    }
}
