#pragma once

// The constant tables behind languageregion.h, kept apart from the rules that read them.

namespace zelvani::regiondata {

struct RegionRow {
    const char *code;
    const char *name;
};

struct AliasGroup {
    const char *code;
    const char *words; // separated by "|"
};

struct ArabicName {
    const char16_t *name;
    const char *code;
};

inline constexpr int regionRowCount = 100;
inline constexpr int aliasGroupCount = 99;
inline constexpr int ignoredWordCount = 25;
inline constexpr int arabicNameCount = 42;
inline constexpr int preferredCodeCount = 58;

extern const RegionRow regionRows[regionRowCount];
extern const AliasGroup aliasGroups[aliasGroupCount];
extern const char *const ignoredWords[ignoredWordCount];
extern const ArabicName arabicNames[arabicNameCount];
extern const char *const preferredCodes[preferredCodeCount];

} // namespace zelvani::regiondata
