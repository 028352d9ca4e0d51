/*
 * Checks how versions of one title are told apart. releaseTag finds a tag such as CAM, SUB, DUB,
 * MULTI or a cut in an entry's name, or else in its group. labelMovieVersions and
 * labelSeriesVersions turn each entry into a VersionLabel holding the region, a group tag and a
 * display text. The text joins the upper-case region (INT when empty), the release tag and the
 * quality with the dot separator, and leaves out empty parts. A group appears where two entries
 * share that text.
 */
#include "versionlabels.h"

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// Builds a movie entry whose id, name and title all equal name, so the test's text is what
// releaseTag reads. The default group "Movies" adds no tag.
PlaylistEntry version(const QString &region, const QString &name, const QString &quality, const QString &group = "Movies")
{
    PlaylistEntry entry;
    entry.id = name;
    entry.name = name;
    entry.title = name;
    entry.regionCode = region;
    entry.quality = quality;
    entry.group = group;
    entry.kind = MediaKind::Movie;
    return entry;
}

// Separator expected between label parts, with a space on each side.
const QString dot = QStringLiteral(" \u00B7 ");

} // namespace

TEST(VersionLabels, ReleaseTag)
{
    struct Case {
        const char *name;
        const char *group;
        const char *tag;
    };
    // The cases pin these rules. Tags come out upper-case, with runs of spaces and tabs cut to one
    // space. A tag may end a longer word ("HDCAM") or follow a dot ("Film.TS"), but it is not
    // found in ordinary words such as "Subway" or "Cats". The group supplies a tag when the name
    // has none. When MULTI and VOSTFR both appear, MULTI is expected.
    const Case cases[] = {
        {"Film HDCAM", "", "CAM"},
        {"Film subbed", "", "SUB"},
        {"Film dubbed", "", "DUB"},
        {"Film Director's Cut", "", "DIRECTOR'S CUT"},
        {"Film Director's  \tcut", "", "DIRECTOR'S CUT"},
        {"Film directors cut", "", "DIRECTORS CUT"},
        {"Film DIRECTORCUT", "", "DIRECTORCUT"},
        {"Film", "", ""},
        {"Film", "VOSTFR Movies", "VOSTFR"},
        {"Subway Stories", "", ""},
        {"Cats", "", ""},
        {"Film MULTI VOSTFR", "", "MULTI"},
        {"|FR| Le Film multi", "", "MULTI"},
        {"Film.TS", "", "TS"},
        {"Film", "Extended", "EXTENDED"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(releaseTag(QString::fromUtf8(c.name), QString::fromUtf8(c.group)), QString::fromUtf8(c.tag))
            << c.name << " / " << c.group;
}

TEST(VersionLabels, MovieLabels)
{
    struct Case {
        const char *name;
        QList<PlaylistEntry> entries;
        QList<VersionLabel> labels;
    };
    const QString longGroup = QStringLiteral("A very long group name 25"); // 25 characters
    // Labels come back one per entry, in input order. A group loses a leading bracketed region
    // such as "|FR| ", but a group that is only a bracket stays. The two 25-character groups
    // become #1 and #2, counted within their key, and the DE entry between them does not count;
    // the 24-character group stays. A tag equal to the region appears once.
    const Case cases[] = {
        {"single entry", {version("fr", "|FR| Le Film MULTI", "FHD")}, {{"FR", "", "FR" + dot + "MULTI" + dot + "FHD"}}},
        {"no region, no quality", {version("", "Film", "")}, {{"INT", "", "INT"}}},
        {"same key, group tags",
         {version("FR", "Film MULTI", "FHD", "|FR| Films 4K"), version("FR", "Film MULTI", "FHD", "VIP Cinema")},
         {{"FR", "Films 4K", "FR" + dot + "MULTI" + dot + "FHD"}, {"FR", "VIP Cinema", "FR" + dot + "MULTI" + dot + "FHD"}}},
        {"a bare bracket group is kept",
         {version("FR", "Film MULTI", "FHD", "[FR]"), version("FR", "Film MULTI", "FHD", "VIP Cinema")},
         {{"FR", "[FR]", "FR" + dot + "MULTI" + dot + "FHD"}, {"FR", "VIP Cinema", "FR" + dot + "MULTI" + dot + "FHD"}}},
        {"long groups number by key",
         {version("EN", "Film", "HD", longGroup), version("DE", "Film", "HD"), version("EN", "Film", "HD", longGroup),
          version("EN", "Film", "HD", QStringLiteral("A very long group name 2"))},
         {{"EN", "#1", "EN" + dot + "HD"}, {"DE", "", "DE" + dot + "HD"}, {"EN", "#2", "EN" + dot + "HD"},
          {"EN", "A very long group name 2", "EN" + dot + "HD"}}},
        {"different quality, different keys",
         {version("EN", "Film", "HD"), version("EN", "Film", "FHD")},
         {{"EN", "", "EN" + dot + "HD"}, {"EN", "", "EN" + dot + "FHD"}}},
        {"release tag equal to the language", {version("multi", "Film MULTI", "4K")}, {{"MULTI", "", "MULTI" + dot + "4K"}}},
        {"empty list", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(labelMovieVersions(c.entries), c.labels) << c.name;
}

TEST(VersionLabels, SeriesLabelsUseTitleAndGroup)
{
    SeriesEntry a;
    a.title = "Dark VOSTFR";
    a.regionCode = "de";
    a.quality = "HD";
    a.group = "|DE| Serien";
    SeriesEntry b = a;
    b.group = "Netflix";
    SeriesEntry c = a;
    c.title = "Dark";
    c.group = "Dubbed";
    // b differs from a only in group, so the two share a key and both show their group, with "|DE|
    // " stripped. c's title has no tag, so DUB comes from its "Dubbed" group, which gives c a key
    // of its own and no group.
    EXPECT_EQ(labelSeriesVersions({a, b, c}), (QList<VersionLabel>{
                                                  {"DE", "Serien", "DE" + dot + "VOSTFR" + dot + "HD"},
                                                  {"DE", "Netflix", "DE" + dot + "VOSTFR" + dot + "HD"},
                                                  {"DE", "", "DE" + dot + "DUB" + dot + "HD"},
                                              }));
}
