// test-labels: net
// zelvani-probe trailer through the fake yt-dlp (its whole PATH) against a loopback server.
#include "fakeytdlp.h"
#include "probepath.h"
#include "testhttpserver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

using Json = nlohmann::json;

// Runs the probe's "trailer" command with the given arguments and returns its exit code and its
// standard output parsed as JSON. Output that is not valid JSON becomes a discarded value instead
// of throwing, so a caller's is_object check fails and prints the dump.
std::pair<int, Json> runProbe(const FakeYtDlp &ytdlp, const QStringList &args)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // insert overwrites PATH instead of prepending to it, so the fake's directory is the only
    // place the probe can find a yt-dlp.
    env.insert("PATH", ytdlp.dir());
    probe.setProcessEnvironment(env);
    probe.start(probePath(), QStringList{"trailer"} + args);
    // The loopback server runs on its own thread: waiting here blocks nothing it needs.
    EXPECT_TRUE(probe.waitForFinished(30000));
    return {probe.exitCode(), Json::parse(probe.readAllStandardOutput().toStdString(), nullptr, false)};
}

} // namespace

TEST(ProbeTrailer, PrintsTheCandidatesInOrder)
{
    // The probe binary is a separate build target, so the test is skipped rather than failed when
    // it is absent.
    if (!QFileInfo::exists(probePath()))
        GTEST_SKIP() << "zelvani-probe not built";
    TestHttpServer server;
    for (const char *path : {"/v", "/a", "/m"})
        server.route(path, TestHttpResponse::make(200, "x"));
    FakeYtDlp ytdlp(false);
    ytdlp.answer("android", ytDlpJson({FakeFormat::video(server.url("/v")), FakeFormat::audio(server.url("/a")),
                                       FakeFormat::muxed(server.url("/m"))}));

    // The expected list puts the separate video and audio pair first and the muxed stream second,
    // and the muxed candidate has a null audioUrl.
    const auto [code, out] = runProbe(ytdlp, {"dQw4w9WgXcQ", "--force"});
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(out.is_object()) << out.dump();
    EXPECT_EQ(out["key"], "dQw4w9WgXcQ");
    const Json expected = Json::array({
        {{"videoUrl", server.url("/v").toStdString()}, {"audioUrl", server.url("/a").toStdString()}, {"label", "1080p"}},
        {{"videoUrl", server.url("/m").toStdString()}, {"audioUrl", nullptr}, {"label", "360p"}},
    });
    EXPECT_EQ(out["candidates"], expected);
    // The android client answered, so no other client was asked.
    EXPECT_EQ(ytdlp.clients(), QStringList{"android"});

    // In the second run android fails and every other client returns no formats. The probe must
    // exit with 1 and report android's message without its "ERROR: " prefix and trailing newline,
    // behind its own prefix.
    ytdlp.fail("android", "ERROR: [youtube] dQw4w9WgXcQ: Video unavailable\n");
    for (const char *client : {"ios", "android_vr", "web"})
        ytdlp.answer(client, "{\"formats\":[]}");
    const auto [failed, error] = runProbe(ytdlp, {"dQw4w9WgXcQ"});
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(error["error"], "Could not load trailer stream: [youtube] dQw4w9WgXcQ: Video unavailable");
}
