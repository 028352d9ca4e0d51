// Every zelvani-probe command run with a missing or bad argument says what is wrong and prints
// its own usage line with its options, and exits with 2.
#include "probepath.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

} // namespace

// Each case runs the probe on its own with no cache folder or server set up, so only the argument
// checks can answer.
TEST(ProbeUsage, MissingOrBadArgumentsPrintTheCommandsOwnOptions)
{
    if (!QFileInfo::exists(probePath()))
        GTEST_SKIP() << "zelvani-probe not built";
    // One case is one bad command line and two texts its error must contain.
    struct Case {
        QStringList args;
        const char *problem; // in the first line
        const char *usage;   // a part of the command's own usage line
    };
    // The cases cover a missing argument, an option without a value, a value of the wrong form, an
    // unknown option and an unknown choice for an option.
    const Case cases[] = {
        {{"live-filter"}, "one playlist file", "live-filter PLAYLIST [--region C] [--category G]"},
        {{"live-filter", "a.m3u", "--first", "many"}, "--first", "[--first N]"},
        {{"live-filter", "a.m3u", "--region"}, "--region needs a value", "[--custom-keyword K]"},
        {{"live-filter", "a.m3u", "--regoin", "UK"}, "unknown option --regoin", "[--show-offline]"},
        {{"parse-m3u"}, "one playlist file", "parse-m3u FILE [--entries]"},
        {{"load", "--guide"}, "--guide needs a value", "load URL [--guide URL] [--force] [--cache-dir D]"},
        {{"parse-xmltv", "g.xml", "--now", "yesterday"}, "--now: not an ISO-8601 time", "parse-xmltv FILE [--now ISO-8601]"},
        {{"guide", "g.xml"}, "--channel", "guide FILE --channel ID"},
        {{"metadata"}, "an action", "details TYPE ID | season ID N"},
        {{"metadata", "search", "dune", "--page", "two"}, "--page", "search Q [--type T --page N]"},
        {{"match", "--library", "a.m3u"}, "--item", "match --library FILE.m3u --item JSON|@FILE"},
        {{"region"}, "--name", "region --name N [--group G] [--country C]"},
        {{"region-for"}, "one code", "region-for CODE"},
        {{"classify", "--name", "A", "--kind", "film"}, "unknown kind: film", "[--kind live|movie|series]"},
        {{"sort-codes", "--all"}, "unknown option --all", "sort-codes CODE..."},
        {{"trailer"}, "one trailer key", "trailer KEY [--force]"},
        {{"vod-rows", "--server", "http://127.0.0.1:9"}, "--library", "vod-rows --server URL (--library FILE | --source URL)"},
        {{"details", "--server", "http://127.0.0.1:9", "--library", "a.m3u", "movie", "six"}, "numeric id", "TYPE ID [--version K]"},
    };
    // The command line joined with spaces names the case in every failure message.
    for (const Case &c : cases) {
        const std::string name = c.args.join(' ').toStdString();
        QProcess probe;
        probe.start(probePath(), c.args);
        ASSERT_TRUE(probe.waitForFinished(30000)) << name;
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        EXPECT_EQ(probe.exitCode(), 2) << name;
        // section('\n', 0, 0) takes only the first line of standard error, so the problem must be
        // stated there and not only further down.
        EXPECT_TRUE(err.section('\n', 0, 0).contains(QLatin1String(c.problem))) << name << ": " << err.toStdString();
        // The usage line must begin with the command that was run, so another command's usage does
        // not pass.
        EXPECT_TRUE(err.contains(QStringLiteral("usage: zelvani-probe ") + c.args.first() + ' ')) << name << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.usage))) << name << ": " << err.toStdString();
        // Standard output stays empty, so the error and usage go to standard error alone.
        EXPECT_TRUE(probe.readAllStandardOutput().isEmpty()) << name;
    }
}
