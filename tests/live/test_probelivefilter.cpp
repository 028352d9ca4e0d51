// zelvani-probe live-filter agrees with the Live TV tab: the same playlist file and the same
// choices give the same options, categories, filters left and channel names.
#include "livefixtures.h"
#include "livetvscreenstate.h"
#include "m3uparser.h"
#include "probepath.h"
#include "waituntil.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace zelvani;
using namespace zelvani::testing;

namespace {

// Runs the probe with the given arguments for up to 30 seconds and parses its stdout with
// exceptions off, so bad output becomes a discarded value that the is_object check below rejects.
nlohmann::json runProbe(const QStringList &args)
{
    QProcess probe;
    probe.start(probePath(), args);
    EXPECT_TRUE(probe.waitForFinished(30000));
    return nlohmann::json::parse(probe.readAllStandardOutput().toStdString(), nullptr, false);
}

} // namespace

TEST(ProbeLiveFilter, AgreesWithTheTab)
{
    // The test needs the built probe binary and is skipped when it is absent.
    if (!QFileInfo::exists(probePath()))
        GTEST_SKIP() << "zelvani-probe not built";
    QTemporaryDir dir;
    const QString path = dir.filePath("list.m3u");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The inner scope closes the file, so the contents are flushed before the tab parses it
        // and the probe reads it.
        file.write(livePlaylist("http://127.0.0.1:9", [](int n) { return QStringLiteral("/s/%1.ts").arg(n); }));
    }
    // Parsed once and shared by every case's tab, while the probe parses the same file on its own.
    auto library = std::make_shared<PlaylistLibrary>(parseM3uPlaylist(path, false, QFileInfo(path).size()));

    struct Case {
        const char *name;
        QStringList args;
        std::function<void(LiveTvScreenState &)> choose;
    };
    const Case cases[] = {
        {"defaults", {}, [](LiveTvScreenState &) {}},
        {"region and category", {"--region", "AR", "--category", "AR | News"},
         [](LiveTvScreenState &s) { s.pickRegion("AR"); s.pickCategory("AR | News"); }},
        {"a category of another region is dropped", {"--region", "FR", "--category", "UK | News"},
         [](LiveTvScreenState &s) { s.pickCategory("UK | News"); s.pickRegion("FR"); s.pickCategory("UK | News"); }},
        {"genre and pins", {"--genre", "news", "--pin", "DE | Kids", "--show-adult"},
         [](LiveTvScreenState &s) {
             s.setPinnedCategories(std::make_shared<const QStringList>(QStringList{"DE | Kids"}));
             s.setHideAdult(false);
             s.pickGenre("news");
         }},
    };
    for (const Case &c : cases) {
        LiveTvScreenState tab;
        tab.setLibrary(LibraryPtr(library));
        // Waits for indexing to finish and for a non-empty list, so every case starts from the
        // full default pass.
        ASSERT_TRUE(waitUntil([&] { return !tab.indexing() && tab.filteredCount() > 0; })) << c.name;
        c.choose(tab);
        // The case's own arguments are appended to the shared command, file path and first-row
        // option.
        const nlohmann::json probe = runProbe(QStringList{"live-filter", path, "--first", "0"} + c.args);
        ASSERT_TRUE(probe.is_object()) << c.name;
        // The fixture playlist holds 30 channels, whatever the filters.
        EXPECT_EQ(probe["channels"], 30) << c.name;
        EXPECT_EQ(probe["region"].get<std::string>(), tab.regionFilter().toStdString()) << c.name;
        EXPECT_EQ(probe["category"].get<std::string>(), tab.categoryFilter().toStdString()) << c.name;
        EXPECT_EQ(probe["filtered"], tab.filteredCount()) << c.name;
        std::vector<std::string> names;
        for (int row = 0; row < tab.channels()->rowCount(); ++row)
            names.push_back(tab.channels()->entryAt(row).name.toStdString());
        EXPECT_EQ(probe["names"].get<std::vector<std::string>>(), names) << c.name;
        std::vector<std::string> categories;
        // Categories are compared in order as "name:count" strings, so both ordering and counts
        // must agree.
        for (const CategoryCount &cc : tab.result().categoryCounts())
            categories.push_back(cc.name.toStdString() + ":" + std::to_string(cc.count));
        std::vector<std::string> probeCategories;
        for (const auto &cc : probe["categories"])
            probeCategories.push_back(cc["name"].get<std::string>() + ":" + std::to_string(cc["count"].get<int>()));
        EXPECT_EQ(probeCategories, categories) << c.name;
        // The region lists must have the same length and the same first code.
        ASSERT_EQ(probe["regions"].size(), size_t(tab.regionCount())) << c.name;
        EXPECT_EQ(probe["regions"][0]["code"].get<std::string>(),
                  tab.regionOptions().first().toMap().value("code").toString().toStdString()) << c.name;
    }
}
