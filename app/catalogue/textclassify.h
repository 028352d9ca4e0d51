#pragma once

// Text functions that turn the raw names, groups and URLs of playlist entries into the values
// the library carries: quality, live genre, adult and offline marks, display titles and groups,
// the HLS form of a stream URL; and the entity decoding and tag stripping that every screen
// applies to provider texts. All are pure, never fail and are safe on any thread.

#include "languageregion.h"
#include "librarymodel.h"

#include <QRegularExpression>
#include <QString>
#include <QStringView>

namespace zelvani {

// Decodes the common named entities and decimal ones of two to five digits. A numeric entity
// that would make invalid text (0, or a surrogate code point) stays as written.
QString decodeHtmlEntities(const QString &text);

// "8K", "4K", "FHD", "HD", "SD" or empty, from the name and group.
QString qualityTag(QStringView name, QStringView group);

// "ppv", "sports", "247", "news", "kids", "cinema" or empty; always empty for movies and series.
QString genreTag(QStringView name, QStringView group, MediaKind kind);

bool isAdultName(QStringView name, QStringView group);

// Placeholder rows of event channels ("No event scheduled", "(offline)").
bool isOfflineName(QStringView name);

// The three classifications above that share one prepared text, in one pass; for the parsers.
struct NameClasses {
    QString quality;
    QString genre;
    bool isAdult = false;
};
NameClasses classifyName(QStringView name, QStringView group, MediaKind kind);

// What classifyName finds in a group, worked out once for all the entries of that group: then
// only the name and the start of the group are searched for each entry. Same results.
class GroupWords
{
public:
    GroupWords() = default; // the empty group
    explicit GroupWords(QStringView group);

private:
    friend NameClasses classifyName(QStringView name, const GroupWords &group, MediaKind kind);
    QString m_upper;
    quint64 m_groups = 0;
    bool m_endsWithSd = false;
};
NameClasses classifyName(QStringView name, const GroupWords &group, MediaKind kind);

// Display title: the name without the first match of a (leading, anchored) tag pattern and one
// separator after it; the untouched name when nothing would be left.
QString stripPattern(const QString &name, const QRegularExpression &leadingTags);

// The name without its leading bracketed or barred tags ("[UK] | News | BBC One" gives
// "BBC One"); the untouched name when nothing would be left.
QString stripBracketPrefix(const QString &name);

// Group of an entry that came without one.
QString displayGroup(QStringView title, const LanguageRegion &region, bool isAdult, MediaKind kind, QStringView name,
                     QStringView year);

// "A–C" ... "V–Z" or "0–9 & Symbols" by the title's first character.
QString alphabetBucket(QStringView title);

// The HLS address of a live transport-stream URL (".ts" becomes ".m3u8"); other URLs unchanged.
QString hlsVariantUrl(const QString &url, MediaKind kind);
// Where hlsVariantUrl changes a URL: the URL up to `cut`, ".m3u8", then the URL from `resume`.
struct HlsVariantForm {
    bool changed = false;
    qsizetype cut = 0;
    qsizetype resume = 0;
};
HlsVariantForm hlsVariantForm(QStringView url, MediaKind kind);

} // namespace zelvani
