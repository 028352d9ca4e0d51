// Region commands: what detection makes of a name and group, one code's record, and the
// listing order of codes.
#include "probecommands.h"

#include "languageregion.h"
#include "textclassify.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace zelvani;

namespace {

// The record is printed as its four text fields in a fixed order.
nlohmann::ordered_json regionJson(const LanguageRegion &region)
{
    return {{"code", region.code.toStdString()},
            {"name", region.name.toStdString()},
            {"tag", region.tag.toStdString()},
            {"flag", region.flag.toStdString()}};
}

ProbeCommandRegistration detectCommand{
    {"region", "--name N [--group G] [--country C]", [](const QStringList &args) {
         // Either option on its own is enough, even though the usage text names only --name.
         if (!args.contains(QStringLiteral("--name")) && !args.contains(QStringLiteral("--group"))) {
             return usageError("region", QStringLiteral("--name or --group is needed"));
         }
         // The arguments are passed in the order group, then name, then country.
         const LanguageRegion region = detectLanguageRegion(optionValue(args, QStringLiteral("--group")),
                                                            optionValue(args, QStringLiteral("--name")),
                                                            optionValue(args, QStringLiteral("--country")));
         printLine(regionJson(region).dump());
         return 0;
     }}};

ProbeCommandRegistration lookupCommand{{"region-for", "CODE", [](const QStringList &args) {
                                            // Exactly one word, the code, is accepted.
                                            if (args.size() != 1) {
                                                return usageError("region-for", QStringLiteral("one code is needed"));
                                            }
                                            printLine(regionJson(languageRegionFor(args.first())).dump());
                                            return 0;
                                        }}};

ProbeCommandRegistration sortCommand{
    {"sort-codes", "CODE...", [](const QStringList &args) {
         QStringList codes = args;
         // stable_sort keeps the input order among codes that compareLanguagePriority ranks equal,
         // and a negative result puts a before b. With no codes, the output is [].
         std::stable_sort(codes.begin(), codes.end(),
                          [](const QString &a, const QString &b) { return compareLanguagePriority(a, b) < 0; });
         nlohmann::json list = nlohmann::json::array();
         for (const QString &code : codes)
             list.push_back(code.toStdString());
         printLine(list.dump());
         return 0;
     }}};

// What the classifiers make of one entry's texts.
ProbeCommandRegistration classifyCommand{
    {"classify", "--name N [--group G] [--country C] [--kind live|movie|series] [--url U] [--year Y]",
     [](const QStringList &args) {
         const QString kindText = optionValue(args, QStringLiteral("--kind"));
         // Live is the default when --kind is absent. Only the mediaKindName spellings are
         // accepted, and any other non-empty text is a usage error.
         MediaKind kind = MediaKind::Live;
         if (kindText == mediaKindName(MediaKind::Movie))
             kind = MediaKind::Movie;
         else if (kindText == mediaKindName(MediaKind::Series))
             kind = MediaKind::Series;
         else if (!kindText.isEmpty() && kindText != mediaKindName(MediaKind::Live)) {
             return usageError("classify", QStringLiteral("unknown kind: ") + kindText);
         }
         // HTML entities are decoded once here, so detection, classification and the printed name
         // all work on the same text.
         const QString name = decodeHtmlEntities(optionValue(args, QStringLiteral("--name")));
         const QString group = decodeHtmlEntities(optionValue(args, QStringLiteral("--group")));
         const LanguageRegion region =
             detectLanguageRegion(group, name, optionValue(args, QStringLiteral("--country")));
         const NameClasses classes = classifyName(name, group, kind);
         // The bracket-stripped name is what displayGroup groups by, and the raw name is passed
         // alongside it.
         const QString stripped = stripBracketPrefix(name);
         nlohmann::ordered_json out = {
             {"name", name.toStdString()},
             {"group", group.toStdString()},
             {"region", regionJson(region)},
             {"quality", classes.quality.toStdString()},
             {"genre", classes.genre.toStdString()},
             {"isAdult", classes.isAdult},
             {"isOffline", isOfflineName(name)},
             {"strippedName", stripped.toStdString()},
             {"displayGroup",
              displayGroup(stripped, region, classes.isAdult, kind, name, optionValue(args, QStringLiteral("--year")))
                  .toStdString()},
         };
         // "alternateUrl" is added only when --url is given, and it is computed for the chosen
         // kind.
         if (args.contains(QStringLiteral("--url")))
             out["alternateUrl"] = hlsVariantUrl(optionValue(args, QStringLiteral("--url")), kind).toStdString();
         printLine(out.dump());
         return 0;
     }}};

} // namespace
