/*
 * Turns the library's movies and series into lookup tables and answers which library items
 * correspond to a metadata item. The tables are keyed by TMDB id, by poster image file name and by
 * a normalised title key. The title key lower-cases and folds accents, then uses hand-written
 * scanners to cut leading language or quality tags, trailing release words and a trailing year,
 * and keeps only a-z and 0-9. The TitleIndex constructor fills all six tables in one pass over the
 * library and nothing changes them afterwards. The match methods query the id, poster and title
 * tables in that order, drop duplicates and sort the results so the preferred version comes first.
 */
#include "titleindex.h"

#include "languageregion.h"
#include "textscan.h"

#include <QSet>

#include <algorithm>

namespace zelvani {

using namespace Qt::Literals::StringLiterals;

namespace {

// The three title patterns are matched by hand: they run once per library item, and a regex
// engine costs several times the whole budget of an index build. Each function mirrors its
// pattern exactly (tests hold them against the patterns):
//   leadingTitleTagPattern  ^(?:[\|\[\(]\s*[A-Za-z0-9\-\s]{2,12}\s*[\|\]\)]\s*|(?:en|us|...|top)\s*[:\|\-–—]\s*)+
//   releaseTagPattern       (?:[\s\-\|\(\[]+(?:repack|proper|...|theatrical\s*cut)[\)\]]*)+\s*$
//   yearSuffixPattern       \s+[\(\[]?(19|20)\d{2}[\)\]]?\s*$
// Both tag patterns are case-insensitive; \s is the ASCII white space of the regex engine.

// \s of the patterns: ASCII white space only.
bool isPatternSpace(QChar c)
{
    return textscan::isAsciiSpace(c.unicode());
}

bool isAsciiAlnum(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Lower-cases only A-Z; every other code unit, accented capitals included, comes back unchanged.
char16_t asciiLower(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
}

// Case-insensitive equality of text[at, at + word.size()) with a lower-case ASCII word.
inline bool wordAt(QStringView text, qsizetype at, QLatin1StringView word)
{
    // Windows that fall outside the text count as no match instead of reading out of range. This
    // includes the negative starts that releaseWordStart probes near the beginning.
    if (at < 0 || at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (asciiLower(text.at(at + i)) != char16_t(word.at(i).unicode()))
            return false;
    return true;
}

// True only when [begin, end) is exactly one of the words, since the sizes must agree before the
// letters are compared; "hdr" never matches "hd".
template <typename Words>
bool isWordIn(QStringView text, qsizetype begin, qsizetype end, const Words &words)
{
    for (const QLatin1StringView view : words) {
        if (view.size() == end - begin && wordAt(text, begin, view))
            return true;
    }
    return false;
}

// End of the leading run of tags, 0 when the text does not start with one.
qsizetype leadingTagsEnd(QStringView text)
{
    static constexpr QLatin1StringView words[] = {
        "en"_L1, "us"_L1, "uk"_L1, "fr"_L1, "de"_L1, "ar"_L1, "es"_L1, "it"_L1, "nl"_L1, "be"_L1, "pt"_L1, "tr"_L1, "ca"_L1, "au"_L1, "br"_L1, "mx"_L1, "in"_L1,
        "pk"_L1, "ru"_L1, "ua"_L1, "pl"_L1, "ro"_L1, "se"_L1, "no"_L1, "dk"_L1, "fi"_L1, "gr"_L1, "ch"_L1, "at"_L1, "ie"_L1, "multi"_L1, "vostfr"_L1,
        "truefrench"_L1, "french"_L1, "german"_L1, "arabic"_L1, "spanish"_L1, "italian"_L1, "turkish"_L1, "sub"_L1, "dub"_L1, "4k"_L1, "uhd"_L1,
        "fhd"_L1, "hd"_L1, "sd"_L1, "vod"_L1, "top"_L1};
    const qsizetype size = text.size();
    const auto skipSpace = [&](qsizetype at) {
        while (at < size && isPatternSpace(text.at(at)))
            ++at;
        return at;
    };
    // end marks how far tags have been consumed. Each pass takes one bracketed tag or one listed
    // word with its mark, and the first thing that fits neither returns the position reached.
    // Example: "|fr| en - heat" takes "|fr| " up to 5 and "en - " up to 10, then stops at "heat"
    // and returns 10.
    qsizetype end = 0;
    for (;;) {
        qsizetype at = end;
        if (at >= size)
            return end;
        const QChar first = text.at(at);
        if (first == u'|' || first == u'[' || first == u'(') {
            // Inside: only letters, digits, "-" and white space, 2 to 12 of them once white space
            // at both ends is set aside, up to the first closing mark.
            qsizetype inner = at + 1;
            while (inner < size && (isAsciiAlnum(text.at(inner)) || text.at(inner) == u'-' || isPatternSpace(text.at(inner))))
                ++inner;
            // Any of the three closing marks ends the tag whatever opened it, so "(fr]" counts.
            // Reaching the end of the text, or a character outside the class, stops the whole run.
            const QChar close = inner < size ? text.at(inner) : QChar();
            if (close != u'|' && close != u']' && close != u')')
                return end;
            qsizetype coreBegin = at + 1;
            qsizetype coreEnd = inner;
            while (coreBegin < coreEnd && isPatternSpace(text.at(coreBegin)))
                ++coreBegin;
            while (coreEnd > coreBegin && isPatternSpace(text.at(coreEnd - 1)))
                --coreEnd;
            // The minimum counts the raw inside, white space included, while the maximum counts
            // the inside without its outer white space. So "( a )" passes with a raw length of 3,
            // and "[ab cd ef gh ij]" fails with a core of 14.
            if (inner - (at + 1) < 2 || coreEnd - coreBegin > 12)
                return end;
            end = skipSpace(inner + 1);
            continue;
        }
        // The word is the whole run of letters and digits, so "top10" is not "top". A listed word
        // only counts with a mark after it: "top gun" keeps its first word, while "top: gun" loses
        // it.
        qsizetype wordEnd = at;
        while (wordEnd < size && isAsciiAlnum(text.at(wordEnd)))
            ++wordEnd;
        if (wordEnd == at || !isWordIn(text, at, wordEnd, words))
            return end;
        const qsizetype sep = skipSpace(wordEnd);
        if (sep >= size)
            return end;
        const QChar mark = text.at(sep);
        if (mark != u':' && mark != u'|' && mark != u'-' && mark != QChar(0x2013) && mark != QChar(0x2014))
            return end;
        end = skipSpace(sep + 1);
    }
}

bool isReleaseSeparator(QChar c)
{
    return isPatternSpace(c) || c == u'-' || c == u'|' || c == u'(' || c == u'[';
}

// Start of a release word that ends at `end` (exclusive) after a separator, or -1. ("cam" and
// "hdcam" both end a text, but only one of them can follow a separator.)
qsizetype releaseWordStart(QStringView text, qsizetype end)
{
    // start > 0 means a word at the very start of the text never counts, so a title that is only
    // "proper" is left whole.
    const auto afterSeparator = [&text](qsizetype start) { return start > 0 && isReleaseSeparator(text.at(start - 1)); };
    static constexpr QLatin1StringView words[] = {
        "repack"_L1, "proper"_L1, "extended"_L1, "uncut"_L1, "unrated"_L1, "remastered"_L1, "imax"_L1, "multi"_L1, "vostfr"_L1, "truefrench"_L1,
        "vff"_L1, "vfq"_L1, "french"_L1, "german"_L1, "arabic"_L1, "spanish"_L1, "italian"_L1, "turkish"_L1, "dutch"_L1, "sub"_L1, "dub"_L1,
        "subbed"_L1, "dubbed"_L1, "cam"_L1, "hdcam"_L1, "ts"_L1, "hdrip"_L1, "webrip"_L1, "web-dl"_L1, "bluray"_L1, "bdrip"_L1, "dvdrip"_L1, "4k"_L1,
        "8k"_L1, "uhd"_L1, "fhd"_L1, "hd"_L1, "sd"_L1, "hdr"_L1, "hdr10"_L1, "dv"_L1, "hevc"_L1, "h265"_L1, "x265"_L1, "h264"_L1, "x264"_L1, "1080p"_L1,
        "2160p"_L1, "720p"_L1};
    if (end <= 0)
        return -1;
    // Comparing the last character first skips most words cheaply. The list is tried in order, and
    // the first word that fits both the ending and a preceding separator wins. Example: "heat
    // 1080p" with end 10 matches "1080p" at 5, after the space at 4.
    const char16_t last = asciiLower(text.at(end - 1));
    for (const QLatin1StringView view : words) {
        if (char16_t(view.back().unicode()) == last && wordAt(text, end - view.size(), view)
            && afterSeparator(end - view.size()))
            return end - view.size();
    }
    // directors?\s*cut and theatrical\s*cut
    if (!wordAt(text, end - 3, QLatin1StringView("cut")))
        return -1;
    // Spaces between the qualifier and "cut" are stepped over, so "director cut", "directorcut"
    // and "directors  cut" all work. Example: "film directors cut" (end 18) gives at 14, finds "s"
    // at 13 and "director" at 5, and returns 5.
    qsizetype at = end - 3;
    while (at > 0 && isPatternSpace(text.at(at - 1)))
        --at;
    if (wordAt(text, at - 10, QLatin1StringView("theatrical")) && afterSeparator(at - 10))
        return at - 10;
    // The optional s sits between "director" and the spaces, so when it is present the word is
    // looked for nine places back, otherwise eight.
    if (at > 0 && asciiLower(text.at(at - 1)) == u's' && wordAt(text, at - 9, QLatin1StringView("director"))
        && afterSeparator(at - 9))
        return at - 9;
    if (wordAt(text, at - 8, QLatin1StringView("director")) && afterSeparator(at - 8))
        return at - 8;
    return -1;
}

// Start of the run of release words at the end of the text, or -1.
qsizetype releaseTagsStart(QStringView text)
{
    // Walks backwards from the end. It skips closing brackets, takes one release word and then
    // every separator before it, and lets start record how far the run reaches. It stops at the
    // first position where no release word ends. Example: "heat multi 1080p" takes "1080p", then
    // "multi", and returns 4, the space after "heat".
    qsizetype at = text.size();
    while (at > 0 && isPatternSpace(text.at(at - 1)))
        --at;
    qsizetype start = -1;
    for (;;) {
        while (at > 0 && (text.at(at - 1) == u')' || text.at(at - 1) == u']'))
            --at;
        const qsizetype word = releaseWordStart(text, at);
        if (word < 0)
            return start;
        at = word;
        while (at > 0 && isReleaseSeparator(text.at(at - 1)))
            --at;
        start = at;
    }
}

// Start of a final year (1900 to 2099, optionally in brackets, after white space), or -1.
qsizetype yearSuffixStart(QStringView text)
{
    qsizetype at = text.size();
    while (at > 0 && isPatternSpace(text.at(at - 1)))
        --at;
    // Only one closing bracket is dropped, and the opening one is checked separately, so "heat
    // 1995)" and "heat (1995" count as well.
    if (at > 0 && (text.at(at - 1) == u')' || text.at(at - 1) == u']'))
        --at;
    if (at < 4)
        return -1;
    const qsizetype digits = at - 4;
    for (qsizetype i = digits; i < at; ++i)
        if (!textscan::isAsciiDigit(text.at(i).unicode()))
            return -1;
    const bool century = (text.at(digits) == u'1' && text.at(digits + 1) == u'9')
        || (text.at(digits) == u'2' && text.at(digits + 1) == u'0');
    if (!century)
        return -1;
    at = digits;
    if (at > 0 && (text.at(at - 1) == u'(' || text.at(at - 1) == u'['))
        --at;
    // A year needs white space before it, so a text that is only a year, or "heat1995", keeps it.
    // Example: "heat (1995)" returns 4, the end of "heat".
    if (at == 0 || !isPatternSpace(text.at(at - 1)))
        return -1;
    while (at > 0 && isPatternSpace(text.at(at - 1)))
        --at;
    return at;
}

// Trims like trimmed() and also drops a byte-order mark, which trimmed() keeps.
QStringView trimText(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin).isSpace() || text.at(begin) == QChar(0xFEFF)))
        ++begin;
    while (end > begin && (text.at(end - 1).isSpace() || text.at(end - 1) == QChar(0xFEFF)))
        --end;
    return text.sliced(begin, end - begin);
}

QStringView withoutReleaseTags(QStringView text)
{
    const qsizetype start = releaseTagsStart(text);
    // A start of -1 leaves the text whole; either way the result is trimmed.
    return trimText(start >= 0 ? text.first(start) : text);
}

// Lower case with the accents folded, in one pass for the common all-ASCII title.
QString lowerFolded(const QString &title)
{
    // Non-ASCII titles go through toLower first, so capitals such as É become é and can then be
    // folded. The ASCII path has only A-Z to lower and nothing to fold.
    const bool ascii = std::all_of(title.begin(), title.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii)
        return foldAccents(title.toLower());
    QString lower(title.size(), Qt::Uninitialized);
    QChar *out = lower.data();
    for (const QChar c : title)
        *out++ = QChar(asciiLower(c));
    return lower;
}

// The TMDB image file name in a URL: "image.tmdb.org/t/p/" SIZE "/" NAME "." EXT, the host and path
// in any letter case; the first place where the whole shape is found counts.
std::optional<QString> tmdbImageFileName(QStringView url)
{
    static constexpr QLatin1StringView marker = "image.tmdb.org/t/p/"_L1;
    static constexpr QLatin1StringView extensions[] = {"jpg"_L1, "jpeg"_L1, "png"_L1, "webp"_L1};
    const auto isNameChar = [](QChar c) { return isAsciiAlnum(c) || c == u'_'; };
    // Every position is tried in turn. A candidate that fails any step is abandoned for the next
    // position, so a broken earlier occurrence does not hide a later one.
    for (qsizetype found = 0; found + marker.size() <= url.size(); ++found) {
        if (asciiLower(url.at(found)) != u'i' || !wordAt(url, found, marker))
            continue;
        const qsizetype sizeBegin = found + marker.size();
        // indexOf gives -1 when no slash follows, and sizeEnd == sizeBegin means an empty size
        // segment; both cases move on.
        const qsizetype sizeEnd = url.indexOf(u'/', sizeBegin);
        if (sizeEnd <= sizeBegin)
            continue;
        const qsizetype nameBegin = sizeEnd + 1;
        qsizetype at = nameBegin;
        while (at < url.size() && isNameChar(url.at(at)))
            ++at;
        // The name needs at least one letter, digit or underscore, followed directly by a dot.
        if (at == nameBegin || at >= url.size() || url.at(at) != u'.')
            continue;
        const qsizetype extBegin = at + 1;
        qsizetype extEnd = extBegin;
        while (extEnd < url.size() && isNameChar(url.at(extEnd)))
            ++extEnd;
        // The extension ends at the first other character and must be one of the four words
        // exactly, so "x.jpg?w=1" passes and "x.jpgs" does not. Example: ".../t/p/w500/AbC_1.JPG"
        // gives "abc_1.jpg".
        if (isWordIn(url, extBegin, extEnd, extensions))
            return url.sliced(nameBegin, extEnd - nameBegin).toString().toLower();
    }
    return std::nullopt;
}

} // namespace

// The comparisons are exact and case-sensitive, so "fhd" or "Full HD" rank 0, like an empty
// quality.
int qualityRank(const QString &quality)
{
    if (quality == QLatin1String("8K"))
        return 5;
    if (quality == QLatin1String("4K"))
        return 4;
    if (quality == QLatin1String("FHD"))
        return 3;
    if (quality == QLatin1String("HD"))
        return 2;
    if (quality == QLatin1String("SD"))
        return 1;
    return 0;
}

QString foldAccents(const QString &text)
{
    // Only lower-case letters are listed, which is why lowerFolded lowers before folding. ß is the
    // one letter that grows, to two characters.
    const auto folded = [](char16_t c) -> const char * {
        switch (c) {
        case u'à': case u'á': case u'â': case u'ã': case u'ä': case u'å': return "a";
        case u'è': case u'é': case u'ê': case u'ë': return "e";
        case u'ì': case u'í': case u'î': case u'ï': return "i";
        case u'ò': case u'ó': case u'ô': case u'õ': case u'ö': case u'ø': return "o";
        case u'ù': case u'ú': case u'û': case u'ü': return "u";
        case u'ñ': return "n";
        case u'ç': return "c";
        case u'ý': case u'ÿ': return "y";
        case u'ß': return "ss";
        default: return nullptr;
        }
    };
    // A text with nothing to fold is returned as it is. Otherwise the reserve leaves room for a
    // few ß expansions.
    const auto needsFolding = std::any_of(text.begin(), text.end(), [&](QChar c) { return folded(c.unicode()); });
    if (!needsFolding)
        return text;
    QString result;
    result.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (const char *plain = folded(c.unicode()))
            result.append(QLatin1String(plain));
        else
            result.append(c);
    }
    return result;
}

QString titleKey(const QString &title)
{
    // Lower-casing never moves white space, so trimming after it is the same as before it.
    const QString lowered = lowerFolded(title);
    QStringView text = trimText(lowered);
    // Only a run at the very start is cut; tags further in stay in the key.
    if (const qsizetype tags = leadingTagsEnd(text); tags > 0)
        text = trimText(text.sliced(tags));
    const QStringView withoutRelease = withoutReleaseTags(text);
    text = withoutRelease;
    // If cutting the year would leave nothing, the year stays and only the release words are
    // removed.
    if (const qsizetype year = yearSuffixStart(text); year >= 0) {
        text = trimText(text.first(year));
        if (text.isEmpty())
            text = withoutRelease;
    }
    // Release words that stood before the year.
    text = withoutReleaseTags(text);

    // The worst case is three output characters per input character, for a text made only of &,
    // and the key is then cut to what was written. Everything but a-z, 0-9 and & is dropped, so
    // "Fast & Furious (2001)" becomes "fastandfurious".
    QString key(text.size() * 3, Qt::Uninitialized);
    QChar *out = key.data();
    for (const QChar c : text) {
        if (c == u'&') {
            *out++ = u'a';
            *out++ = u'n';
            *out++ = u'd';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            *out++ = c;
        }
    }
    key.truncate(out - key.constData());
    return key;
}

std::optional<QString> posterFileKey(const QString &url)
{
    // The registrable domain first: a cheap test that rules out most provider logos.
    const auto hasDomain = [&url] {
        const QChar *text = url.constData();
        for (qsizetype at = 0; at + 8 <= url.size(); ++at)
            if (text[at] == u't' && text[at + 1] == u'm' && text[at + 2] == u'd' && text[at + 3] == u'b'
                && text[at + 4] == u'.' && text[at + 5] == u'o' && text[at + 6] == u'r' && text[at + 7] == u'g')
                return true;
        return false;
    };
    if (url.isEmpty() || !hasDomain())
        return std::nullopt;
    return tmdbImageFileName(url);
}

// Entries are stored as pointers into m_library's lists, which is why the index keeps the library.
// Adult movies are skipped, but series get no such test. An entry without a positive TMDB id, a
// title key or a poster key is missing from that table, so it can appear in anywhere from none to
// three tables.
TitleIndex::TitleIndex(LibraryPtr library) : m_library(std::move(library))
{
    if (!m_library)
        return;
    m_moviesByTitleKey.reserve(m_library->movies.size());
    m_moviesByPosterKey.reserve(m_library->movies.size());
    m_moviesByTmdbId.reserve(m_library->movies.size());
    for (const PlaylistEntry &entry : m_library->movies) {
        if (entry.isAdult)
            continue;
        if (entry.tmdbId && *entry.tmdbId > 0)
            m_moviesByTmdbId.add(*entry.tmdbId, &entry);
        if (const QString key = titleKey(entry.title); !key.isEmpty())
            m_moviesByTitleKey.add(key, &entry);
        if (const std::optional<QString> key = posterFileKey(entry.logoUrl))
            m_moviesByPosterKey.add(*key, &entry);
    }
    m_seriesByTitleKey.reserve(m_library->series.size());
    m_seriesByPosterKey.reserve(m_library->series.size());
    m_seriesByTmdbId.reserve(m_library->series.size());
    for (const SeriesEntry &series : m_library->series) {
        if (series.tmdbId && *series.tmdbId > 0)
            m_seriesByTmdbId.add(*series.tmdbId, &series);
        if (const QString key = titleKey(series.title); !key.isEmpty())
            m_seriesByTitleKey.add(key, &series);
        if (const std::optional<QString> key = posterFileKey(series.coverUrl))
            m_seriesByPosterKey.add(*key, &series);
    }
}

QList<const SeriesEntry *> TitleIndex::seriesMatches(const MetadataItem &item) const
{
    QList<const SeriesEntry *> result;
    QSet<QString> seen;
    // Each series is added once, by its id, whichever table finds it first.
    const auto add = [&](const auto &map, const auto &key) {
        for (const SeriesEntry *series : map.value(key))
            if (!seen.contains(series->id)) {
                seen.insert(series->id);
                result.append(series);
            }
    };
    // Ids of 0 or below are never keys in the tables, so they are not looked up.
    if (item.id > 0)
        add(m_seriesByTmdbId, item.id);
    if (const std::optional<QString> key = posterFileKey(item.posterUrl))
        add(m_seriesByPosterKey, *key);
    if (const QString key = titleKey(item.title); !key.isEmpty())
        add(m_seriesByTitleKey, key);

    // A negative compareLanguagePriority puts a first. After that come more episodes, a higher
    // quality rank and then the lower-cased title. Items that are equal on all of these keep their
    // gathering order of id, poster, title.
    std::stable_sort(result.begin(), result.end(), [](const SeriesEntry *a, const SeriesEntry *b) {
        if (const int language = compareLanguagePriority(a->regionCode, b->regionCode); language != 0)
            return language < 0;
        if (a->episodeCount != b->episodeCount)
            return a->episodeCount > b->episodeCount;
        if (const int quality = qualityRank(a->quality) - qualityRank(b->quality); quality != 0)
            return quality > 0;
        return a->title.toLower() < b->title.toLower();
    });
    return result;
}

QList<const PlaylistEntry *> TitleIndex::movieMatches(const MetadataItem &item) const
{
    QList<const PlaylistEntry *> result;
    QSet<QString> seen;
    const auto add = [&](const QList<const PlaylistEntry *> &entries) {
        for (const PlaylistEntry *entry : entries) {
            // Movies are told apart by URL, or by id when the URL is empty, so two entries with
            // one stream URL count once.
            const QString &key = entry->url.isEmpty() ? entry->id : entry->url;
            if (!seen.contains(key)) {
                seen.insert(key);
                result.append(entry);
            }
        }
    };
    if (item.id > 0)
        add(m_moviesByTmdbId.value(item.id));
    if (const std::optional<QString> key = posterFileKey(item.posterUrl))
        add(m_moviesByPosterKey.value(*key));
    if (const QString key = titleKey(item.title); !key.isEmpty()) {
        const QList<const PlaylistEntry *> titled = m_moviesByTitleKey.value(key);
        if (!titled.isEmpty()) {
            // With no year on the item, every title match counts. Example: for item year "1995",
            // title matches from 1995, without a year and from 2005 keep the first two. If all of
            // them were from 2005, they are added only when the id and poster tables found
            // nothing.
            if (item.year.isEmpty()) {
                add(titled);
            } else {
                QList<const PlaylistEntry *> sameYear;
                for (const PlaylistEntry *entry : titled)
                    if (entry->year == item.year || entry->year.isEmpty())
                        sameYear.append(entry);
                // Entries of other years only count when nothing else matched.
                if (!sameYear.isEmpty())
                    add(sameYear);
                else if (result.isEmpty())
                    add(titled);
            }
        }
    }

    // Same order as for series but without the episode count: language priority, quality rank,
    // then the lower-cased name.
    std::stable_sort(result.begin(), result.end(), [](const PlaylistEntry *a, const PlaylistEntry *b) {
        if (const int language = compareLanguagePriority(a->regionCode, b->regionCode); language != 0)
            return language < 0;
        if (const int quality = qualityRank(a->quality) - qualityRank(b->quality); quality != 0)
            return quality > 0;
        return a->name.toLower() < b->name.toLower();
    });
    return result;
}

QList<SeriesEntry> TitleIndex::matchSeries(const MetadataItem &item) const
{
    QList<SeriesEntry> result;
    for (const SeriesEntry *series : seriesMatches(item))
        result.append(*series);
    return result;
}

std::optional<SeriesEntry> TitleIndex::findSeries(const MetadataItem &item) const
{
    const QList<const SeriesEntry *> matches = seriesMatches(item);
    // The first match after sorting is the preferred one; no match gives nullopt.
    return matches.isEmpty() ? std::nullopt : std::optional<SeriesEntry>(*matches.first());
}

QList<PlaylistEntry> TitleIndex::matchMovies(const MetadataItem &item) const
{
    QList<PlaylistEntry> result;
    for (const PlaylistEntry *entry : movieMatches(item))
        result.append(*entry);
    return result;
}

std::optional<PlaylistEntry> TitleIndex::findMovie(const MetadataItem &item) const
{
    const QList<const PlaylistEntry *> matches = movieMatches(item);
    // Same as findSeries: the best-sorted movie match, or nullopt.
    return matches.isEmpty() ? std::nullopt : std::optional<PlaylistEntry>(*matches.first());
}

TitleIndexPtr buildTitleIndex(LibraryPtr library)
{
    return std::make_shared<const TitleIndex>(std::move(library));
}

std::optional<PlaylistEntry> bestEpisodeItem(const SeriesEntry &series, int season, int episode)
{
    // best points into this local list, so it must be read before the function returns.
    const QList<SeriesEpisode> episodes = series.seasons.episodes(season);
    const SeriesEpisode *best = nullptr;
    // The strict > keeps the first of equally ranked entries. A season or episode with no entries
    // gives nullopt.
    for (const SeriesEpisode &candidate : episodes)
        if (candidate.episode == episode && (!best || qualityRank(candidate.entry.quality) > qualityRank(best->entry.quality)))
            best = &candidate;
    return best ? std::optional<PlaylistEntry>(best->entry) : std::nullopt;
}

} // namespace zelvani
