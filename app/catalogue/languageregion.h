#pragma once

// Language or country of a playlist entry: the table of known codes, the detection rules over
// an entry's country attribute, name and group, and the order in which codes are listed.
// Everything here is safe to call from several threads at once.

#include <QList>
#include <QString>
#include <QStringView>

#include <climits>
#include <optional>

namespace zelvani {

struct LanguageRegion {
    QString code; // upper case: two letters, or ARG, FR-CAR, FR-REU, MULTI, INT
    QString name; // display name
    QString tag;  // "|" + code + "|" (SR uses "|SU|"); generated group names are built from it
    QString flag; // flag emoji or symbol

    friend bool operator==(const LanguageRegion &, const LanguageRegion &) = default;
};

// The record of a code (upper-cased, not trimmed): a known row, a record made once for any
// other two-letter code, else the "Other / Intl" row.
LanguageRegion languageRegionFor(QStringView code);

// The region a word stands for (trimmed and upper-cased): a known alias, or with allowAnyPair
// any two-letter word. Words such as HD or VIP never name a region.
std::optional<LanguageRegion> regionCodeAlias(QStringView word, bool allowAnyPair = false);

// The first Arabic-speaking country named in the text. Latin-script names count only as
// whole words ("Romania" does not name Oman); Arabic-script names anywhere.
std::optional<LanguageRegion> arabicCountryCode(QStringView text);

// The region of an entry from its explicit country code (empty when the source has none),
// the tags in its name and group, and the country words of its group.
LanguageRegion detectLanguageRegion(QStringView group, QStringView name, QStringView countryCode = {});

// What detection reads from a group, worked out once for all the entries of that group.
class RegionGroup
{
public:
    // Everything detection derives from the group alone.
    struct Facts {
        const LanguageRegion *tag = nullptr;     // first tag word, before the Arabic refinement
        int arabicName = INT_MAX;                // first Arabic country named in it
        const LanguageRegion *leading = nullptr; // its leading word
        const LanguageRegion *words = nullptr;   // its country words
    };

    RegionGroup(); // the empty group
    explicit RegionGroup(QStringView group);

    const Facts &facts() const { return m_facts; }

private:
    Facts m_facts;
};

// detectLanguageRegion for a prepared group. The record lives as long as the program.
const LanguageRegion &detectLanguageRegion(const RegionGroup &group, QStringView name, QStringView countryCode = {});

// Negative when a is listed before b: the preferred codes in their order, then the others by
// code units, then MULTI, then INT.
int compareLanguagePriority(QStringView a, QStringView b);

// The known rows in table order.
QList<LanguageRegion> knownLanguageRegions();

} // namespace zelvani
