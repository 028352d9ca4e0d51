/*
 * Maps a playlist entry to a LanguageRegion record by matching its country attribute, its name and
 * its group against tables of codes, alias words and Arabic country names. The tables are built
 * once into a process-wide Tables instance; a letter pair outside them gets a record made once and
 * kept in an atomic slot. detect tries the explicit code, then bracket tags in the name, then two
 * name prefixes, then facts of the group, which are computed on demand and cached per thread in
 * ThreadState, or held by a RegionGroup. compareLanguagePriority orders codes by the preferred
 * list, then by code, with MULTI and INT last.
 */
#include "languageregion.h"

#include "languageregiontables.h"
#include "textscan.h"

#include <QHash>

#include <atomic>
#include <climits>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The detection runs for every entry of playlists with hundreds of thousands of entries, so the
// tag patterns are matched by hand-written scanners (each mirrors one regular expression, noted
// above it) and the tables are keyed by short ASCII words held on the stack.

namespace zelvani {

namespace {

using namespace regiondata;
using namespace textscan;

constexpr int maxKeySize = 16; // longer than every table word

// A word upper-cased into ASCII: the key of every table here.
struct WordKey {
    // Only the first size chars are meaningful; there is no terminator.
    char text[maxKeySize];
    int size = 0;
    std::string_view view() const { return {text, size_t(size)}; }
    bool isLetterPair() const
    {
        return size == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z';
    }
};

// False when the upper-cased word cannot be a table word (too long, or not ASCII).
bool makeKey(QStringView word, WordKey &key)
{
    // Checked before upper-casing: a longer word is never a table word.
    if (word.size() > maxKeySize)
        return false;
    if (!isAscii(word)) {
        // Full upper-casing can turn a few letters into ASCII ones (dotless i becomes I).
        const QString upper = word.toString().toUpper();
        if (upper.size() > maxKeySize || !isAscii(upper))
            return false;
        // The recursion takes the ASCII branch, since upper has already passed both tests.
        return makeKey(upper, key);
    }
    key.size = int(word.size());
    for (qsizetype i = 0; i < word.size(); ++i)
        key.text[i] = char(asciiUpper(word[i].unicode()));
    return true;
}

QString regionalIndicators(QLatin1String letters)
{
    QString flag;
    for (char letter : letters) {
        // Regional indicator letters start at U+1F1E6, which is 127397 above 'A' (65); a pair
        // shows as a flag, so "FR" gives U+1F1EB U+1F1F7.
        const char32_t symbol = char32_t(letter) + 127397;
        flag.append(QString::fromUcs4(&symbol, 1));
    }
    return flag;
}

QString tagOf(QLatin1String code)
{
    return QChar(u'|') + QString(code) + QChar(u'|');
}

struct WordInfo {
    int aliasRow = -1;
    bool ignored = false;
};

struct Tables {
    std::vector<LanguageRegion> rows;
    // Keys view the code strings of regionRows themselves, not copies.
    std::unordered_map<std::string_view, int> rowByCode;
    // One entry per word holding both alias and ignored facts; a word that is aliased and ignored
    // counts as ignored in every lookup here.
    std::unordered_map<std::string_view, WordInfo> words;
    std::deque<std::string> wordStore;  // owns the split alias words; a deque never moves them
    std::vector<int> preferredPosition; // per row; -1 when not preferred
    std::vector<int> arabicNameRow;     // per entry of arabicNames
    std::vector<bool> arabicNameLatin;
    NeedleSet arabicNeedles;
    int intRow = 0;
    int arRow = 0;

    Tables() : arabicNeedles(arabicNeedleList())
    {
        rows.reserve(regionRowCount);
        for (int i = 0; i < regionRowCount; ++i) {
            const QLatin1String code(regionRows[i].code);
            rowByCode.emplace(regionRows[i].code, i);
            rows.push_back({code, QLatin1String(regionRows[i].name), tagOf(code), flagOf(code)});
        }
        // at() throws when a code is absent, so the table must hold SR, INT, AR and every code
        // that the alias, preferred and Arabic lists name.
        rows[size_t(rowByCode.at("SR"))].tag = QStringLiteral("|SU|");
        intRow = rowByCode.at("INT");
        arRow = rowByCode.at("AR");

        for (const AliasGroup &group : aliasGroups) {
            const int row = rowByCode.at(group.code);
            std::string_view rest(group.words);
            // Splits each group's bar-separated words: "A|B" gives A then B, "A||B" also gives an
            // empty word. A word listed in two groups keeps the row of the later group.
            while (!rest.empty()) {
                const size_t bar = rest.find('|');
                wordStore.emplace_back(rest.substr(0, bar));
                words[wordStore.back()].aliasRow = row;
                rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
            }
        }
        for (const char *word : ignoredWords)
            words[word].ignored = true;

        preferredPosition.assign(rows.size(), -1);
        // Position i in preferredCodes becomes that row's rank; unlisted rows stay -1.
        for (int i = 0; i < preferredCodeCount; ++i)
            preferredPosition[size_t(rowByCode.at(preferredCodes[i]))] = i;

        for (const ArabicName &name : arabicNames) {
            arabicNameRow.push_back(rowByCode.at(name.code));
            // A first code unit below 128 marks the name as Latin-script, so firstArabicName
            // matches it only as a whole word.
            arabicNameLatin.push_back(name.name[0] < 128);
        }
    }

    // Needle i is arabicNames[i], so the lowest group found is the first name of the list.
    static std::vector<NeedleSet::Needle> arabicNeedleList()
    {
        std::vector<NeedleSet::Needle> needles;
        for (int i = 0; i < arabicNameCount; ++i)
            needles.push_back({QStringView(arabicNames[i].name), i});
        return needles;
    }

    static QString flagOf(QLatin1String code)
    {
        static const char *const globes[][2] = {
            {"AR", "\U0001F30D"}, {"YU", "\U0001F30D"},    {"AF", "\U0001F30D"},  {"LA", "\U0001F30E"},
            {"CB", "\U0001F334"}, {"MULTI", "\U0001F310"}, {"INT", "\U0001F310"},
        };
        // Codes with no single country get a globe or network symbol, a few borrow another
        // country's letters, and the rest become their own regional-indicator pair.
        for (const auto &globe : globes)
            if (code == QLatin1String(globe[0]))
                return QString::fromUtf8(globe[1]);
        if (code == "EN" || code == "UK")
            return regionalIndicators(QLatin1String("GB"));
        if (code == "FR-CAR")
            return regionalIndicators(QLatin1String("MQ"));
        if (code == "FR-REU")
            return regionalIndicators(QLatin1String("RE"));
        if (code == "ARG")
            return regionalIndicators(QLatin1String("AR"));
        return regionalIndicators(code);
    }
};

const Tables &tables()
{
    static const Tables *const instance = new Tables(); // never destroyed: worker threads may outlive main
    return *instance;
}

// One record per two-letter code outside the table for the whole process, shared by all threads.
std::atomic<const LanguageRegion *> syntheticRegions[26 * 26];

// The slot is (first - 'A') * 26 + (second - 'A'), so "QX" uses 16 * 26 + 23 = 439; the only
// caller passes keys for which isLetterPair holds, keeping the index in 0..675.
const LanguageRegion *syntheticRegion(const WordKey &key)
{
    std::atomic<const LanguageRegion *> &slot = syntheticRegions[(key.text[0] - 'A') * 26 + (key.text[1] - 'A')];
    if (const LanguageRegion *known = slot.load(std::memory_order_acquire))
        return known;
    const QLatin1String code(key.text, 2);
    const LanguageRegion *made = new LanguageRegion{code, code, tagOf(code), regionalIndicators(code)};
    const LanguageRegion *expected = nullptr;
    // The first thread to swap its record in wins; a losing thread finds the winner in expected. A
    // published record is never freed, so returned pointers hold for the whole process.
    if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    delete made; // another thread made the same record first
    return expected;
}

// A table code gives its row; another letter pair gets a synthetic record unless it is an ignored
// word; anything else, such as an unlisted three-letter code, gives the INT row.
const LanguageRegion *regionForKey(const WordKey &key)
{
    const Tables &t = tables();
    const auto row = t.rowByCode.find(key.view());
    if (row != t.rowByCode.end())
        return &t.rows[size_t(row->second)];
    if (key.isLetterPair()) {
        const auto word = t.words.find(key.view());
        if (word == t.words.end() || !word->second.ignored)
            return syntheticRegion(key);
    }
    return &t.rows[size_t(t.intRow)];
}

// An ignored word stops the lookup before the pair fallback, so it never becomes a region even
// with allowAnyPair. Without allowAnyPair, a table code that is no alias gives null; a non-pair
// code such as INT that is no alias gives null either way.
const LanguageRegion *aliasRegion(QStringView word, bool allowAnyPair)
{
    WordKey key;
    const QStringView trimmed = trimmedView(word);
    if (trimmed.isEmpty() || !makeKey(trimmed, key))
        return nullptr;
    const Tables &t = tables();
    const auto found = t.words.find(key.view());
    if (found != t.words.end()) {
        if (found->second.ignored)
            return nullptr;
        if (found->second.aliasRow >= 0)
            return &t.rows[size_t(found->second.aliasRow)];
    }
    if (allowAnyPair && key.isLetterPair())
        return regionForKey(key);
    return nullptr;
}

// Index in arabicNames of the first name that the text holds, INT_MAX when none. Latin-script
// names count only as whole words: as plain substrings "ROMANIA" would name Oman.
int firstArabicName(QStringView text, QString &upperBuffer)
{
    const Tables &t = tables();
    const QStringView upper = upperInto(text, upperBuffer);
    int best = INT_MAX;
    // Matches with a higher index than the best so far are passed over; the callback returns false
    // only once index 0, the best possible, is found.
    t.arabicNeedles.scan(upper, [&](int index, qsizetype at) {
        if (index >= best)
            return true;
        if (t.arabicNameLatin[size_t(index)]) {
            const qsizetype end = at + t.arabicNeedles.needle(index).text.size();
            // A Latin name needs a non-letter right before its start and at its end, tested in the
            // upper-cased text.
            if (letterBefore(upper, at) || letterAt(upper, end))
                return true;
        }
        best = index;
        return best > 0;
    });
    return best;
}

bool isTagWordChar(char16_t c)
{
    return isAsciiLetter(c) || c == u'-';
}

// [\|\[\(]\s*([A-Za-z][A-Za-z\-]{1,9})\s*[\|\]\)], every match in order; visit returns true to stop.
template <typename Visit> void forEachBracketTag(QStringView text, Visit &&visit)
{
    const qsizetype n = text.size();
    qsizetype at = 0;
    while (at < n) {
        if (isTagOpener(text[at].unicode())) {
            qsizetype begin = at + 1;
            while (begin < n && isTextSpace(text[begin].unicode()))
                ++begin;
            if (begin < n && isAsciiLetter(text[begin].unicode())) {
                qsizetype end = begin + 1;
                // Caps the word at ten characters, a letter then up to nine letters or hyphens; a
                // longer run fails because the eleventh character is neither a space nor a closer.
                while (end < n && end - begin < 10 && isTagWordChar(text[end].unicode()))
                    ++end;
                // At least two characters, so "(A)" is no tag.
                if (end - begin >= 2) {
                    qsizetype close = end;
                    while (close < n && isTextSpace(text[close].unicode()))
                        ++close;
                    if (close < n && isTagCloser(text[close].unicode())) {
                        if (visit(text.sliced(begin, end - begin)))
                            return;
                        // Resumes past the closer, so in "[FR|DE]" the bar that closes FR cannot
                        // open DE and only FR is visited.
                        at = close + 1;
                        continue;
                    }
                }
            }
        }
        // A failed try moves on by a single character.
        ++at;
    }
}

// (?:^|\s)([A-Z]{2,3})\s*:\s*, first match.
QStringView firstCodeBeforeColon(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype begin = 0; begin < n; ++begin) {
        // A code starts only at the text start or after a space; "ABCD:" gives nothing, as a
        // fourth capital rejects the run, while "EN : x" gives EN.
        if (begin > 0 && !isTextSpace(text[begin - 1].unicode()))
            continue;
        qsizetype end = begin;
        while (end < n && end - begin < 3 && isAsciiUpper(text[end].unicode()))
            ++end;
        if (end - begin < 2 || (end < n && isAsciiUpper(text[end].unicode())))
            continue;
        qsizetype colon = end;
        while (colon < n && isTextSpace(text[colon].unicode()))
            ++colon;
        if (colon < n && text[colon] == u':')
            return text.sliced(begin, end - begin);
    }
    return {};
}

bool isAsciiWordChar(char16_t c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_';
}

// \b(UK|US|USA|DE|FR|ES|IT|NL|BE|PT|BR|MX|CA|AU|AR|PL|TR|AL|GR)\s*$
QStringView trailingCountry(QStringView text)
{
    static constexpr std::u16string_view codes[] = {u"UK", u"US", u"USA", u"DE", u"FR", u"ES", u"IT",
                                                    u"NL", u"BE", u"PT",  u"BR", u"MX", u"CA", u"AU",
                                                    u"AR", u"PL", u"TR",  u"AL", u"GR"};
    qsizetype end = text.size();
    while (end > 0 && isTextSpace(text[end - 1].unicode()))
        --end;
    // Example: "Match USA " ends after USA, so length 3 finds USA before US is tried; "xUS" gives
    // nothing since x is a word character. Matching is case-sensitive, so "usa" is not found.
    for (qsizetype length : {3, 2}) { // the leftmost start wins
        const qsizetype begin = end - length;
        if (begin < 0 || (begin > 0 && isAsciiWordChar(text[begin - 1].unicode())))
            continue;
        const QStringView word = text.sliced(begin, length);
        for (std::u16string_view code : codes)
            if (word == QStringView(code))
                return word;
    }
    return {};
}

bool isLeadingSeparator(char16_t c)
{
    return c == u':' || c == u'|' || c == u'-' || c == u'/' || c == u'\u2013' || c == u'\u2014';
}

// ^\s*([A-Za-z]{2,10})\s*[:\|\-–—/]\s*
QStringView leadingWord(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype begin = 0;
    while (begin < n && isTextSpace(text[begin].unicode()))
        ++begin;
    qsizetype end = begin;
    while (end < n && end - begin < 10 && isAsciiLetter(text[end].unicode()))
        ++end;
    // A run of more than ten letters fails instead of taking its first ten; "News: x" gives News,
    // "Sports x" gives nothing as x is no separator.
    if (end - begin < 2 || (end < n && isAsciiLetter(text[end].unicode())))
        return {};
    qsizetype separator = end;
    while (separator < n && isTextSpace(text[separator].unicode()))
        ++separator;
    if (separator < n && isLeadingSeparator(text[separator].unicode()))
        return text.sliced(begin, end - begin);
    return {};
}

// [A-Za-z\-]{2,14}, every match in order, upper-cased.
const LanguageRegion *groupWordRegion(QStringView group, QStringView upperGroup)
{
    static constexpr std::string_view skipped[] = {"IN", "AT", "NO", "IT", "IS", "DO", "LA"};
    const Tables &t = tables();
    const bool beAllowed = upperGroup.startsWith(u"BE ");
    const qsizetype n = group.size();
    qsizetype at = 0;
    while (at < n) {
        if (!isTagWordChar(group[at].unicode())) {
            ++at;
            continue;
        }
        qsizetype end = at + 1;
        // Runs longer than 14 split into 14-character pieces and the rest; each piece is ASCII and
        // shorter than maxKeySize, so makeKey below always succeeds.
        while (end < n && end - at < 14 && isTagWordChar(group[end].unicode()))
            ++end;
        if (end - at >= 2) {
            WordKey key;
            makeKey(group.sliced(at, end - at), key);
            const std::string_view word = key.view();
            // The listed two-letter words never match here, and BE matches only when the
            // upper-cased group begins with "BE ".
            bool skip = word == "BE" && !beAllowed;
            for (std::string_view s : skipped)
                skip = skip || word == s;
            if (!skip) {
                const auto found = t.words.find(word);
                // Only alias words count; a bare table code that is no alias does not.
                if (found != t.words.end() && !found->second.ignored && found->second.aliasRow >= 0)
                    return &t.rows[size_t(found->second.aliasRow)];
            }
        }
        at = end;
    }
    return nullptr;
}

// Playlists list the entries of a group one after the other, so each thread keeps the facts
// of the last group it saw.
using GroupFacts = RegionGroup::Facts;

// Per thread, so the cache needs no locks; upperGroup and upperName are scratch buffers that
// upper-casing reuses.
struct ThreadState {
    QString group;
    bool valid = false;
    GroupFacts facts;
    // Groups seen before (providers interleave a few hundred of them); bounded so odd input
    // cannot grow it without end.
    QHash<QString, GroupFacts> known;
    QString upperGroup;
    QString upperName;
};

ThreadState &threadState()
{
    static thread_local ThreadState state;
    return state;
}

GroupFacts readGroupFacts(QStringView group, QString &upperGroup)
{
    const Tables &t = tables();
    GroupFacts facts;
    forEachBracketTag(group, [&](QStringView word) {
        facts.tag = aliasRegion(word, true);
        return facts.tag != nullptr;
    });
    // firstArabicName fills upperGroup with the upper-cased group, which the MBC test and
    // groupWordRegion below read, so it must run first.
    facts.arabicName = firstArabicName(group, upperGroup);
    facts.leading = aliasRegion(leadingWord(group), false);
    // An empty group gets no word region. Otherwise the sources rank: an Arabic country name, then
    // MBC meaning AR, then alias words.
    if (!group.isEmpty()) {
        if (facts.arabicName != INT_MAX)
            facts.words = &t.rows[size_t(t.arabicNameRow[size_t(facts.arabicName)])];
        else if (QStringView(upperGroup).contains(u"MBC"))
            facts.words = &t.rows[size_t(t.arRow)];
        else
            facts.words = groupWordRegion(group, upperGroup);
    }
    return facts;
}

const GroupFacts &groupFacts(QStringView group)
{
    ThreadState &state = threadState();
    // A repeat of the last group returns its facts without hashing.
    if (state.valid && state.group == group)
        return state.facts;
    // The last group is kept in a buffer of its own, never shared, so refilling it allocates
    // only when it grows.
    state.group.resize(0);
    state.group.append(group);
    // Wraps the caller's characters without copying, for the lookup only; the key stored at insert
    // is a copy made by toString.
    const QString key = QString::fromRawData(reinterpret_cast<const QChar *>(group.data()), group.size());
    if (auto it = state.known.constFind(key); it != state.known.constEnd()) {
        state.facts = it.value();
        state.valid = true;
        return state.facts;
    }
    // state.group already holds the new group, so the old facts must not pass as its own until
    // replaced.
    state.valid = false;
    const GroupFacts facts = readGroupFacts(group, state.upperGroup);
    constexpr qsizetype MaxKnownGroups = 4096;
    // At 4096 groups the whole cache is dropped rather than one entry, bounding memory at the cost
    // of recomputing.
    if (state.known.size() >= MaxKnownGroups)
        state.known.clear();
    state.known.insert(group.toString(), facts);
    state.facts = facts;
    state.valid = true;
    return state.facts;
}

// A tag that says only "Arabic" is narrowed to the country that the group or name names.
// `facts` gives the group's facts when asked.
template <typename FactsOfGroup>
const LanguageRegion *refineArabic(const LanguageRegion *region, const FactsOfGroup &facts, QStringView name)
{
    const Tables &t = tables();
    // Only the AR row is narrowed, and facts() is called only past this test, so other tags never
    // compute group facts.
    if (region != &t.rows[size_t(t.arRow)])
        return region;
    const int inGroup = facts().arabicName;
    // The lower arabicNames index wins, not the earlier place in the text: a group naming index 5
    // and a name naming index 2 gives index 2's country.
    const int first = std::min(inGroup, firstArabicName(name, threadState().upperName));
    return first == INT_MAX ? region : &t.rows[size_t(t.arabicNameRow[size_t(first)])];
}

const LanguageRegion *firstTagRegion(QStringView text)
{
    const LanguageRegion *region = nullptr;
    forEachBracketTag(text, [&](QStringView word) {
        region = aliasRegion(word, true);
        return region != nullptr;
    });
    return region;
}

// `groupFactsOf` gives the group's facts when asked; most entries are decided before.
template <typename FactsOfGroup>
const LanguageRegion &detect(const FactsOfGroup &groupFactsOf, QStringView name, QStringView countryCode)
{
    // An explicit code wins when it resolves, any letter pair allowed; an unresolvable one such as
    // "XYZ" falls through to the name rules.
    if (!countryCode.isEmpty())
        if (const LanguageRegion *explicitRegion = aliasRegion(countryCode, true))
            return *explicitRegion;

    if (const LanguageRegion *tagged = firstTagRegion(name))
        return *refineArabic(tagged, groupFactsOf, name);

    // Only names starting with |FIGHT| or |F1| try the colon code and the trailing country; the
    // front check rejects the others cheaply.
    if (!name.isEmpty() && name.front() == u'|' && (name.startsWith(u"|FIGHT|") || name.startsWith(u"|F1|"))) {
        if (const LanguageRegion *beforeColon = aliasRegion(firstCodeBeforeColon(name), false))
            return *beforeColon;
        if (const LanguageRegion *trailing = aliasRegion(trailingCountry(name), false))
            return *trailing;
    }

    // Group facts are first asked for here, after every name-only rule, so entries decided by
    // their name never compute them.
    const GroupFacts &facts = groupFactsOf();
    if (facts.tag)
        return *refineArabic(facts.tag, groupFactsOf, name);
    // The name's leading word outranks the group's leading word and country words, but not the
    // group's bracket tag.
    if (const LanguageRegion *leading = aliasRegion(leadingWord(name), false))
        return *leading;
    if (facts.leading)
        return *facts.leading;
    if (facts.words)
        return *facts.words;
    const Tables &t = tables();
    return t.rows[size_t(t.intRow)];
}

int preferredPosition(QStringView upperCode)
{
    WordKey key;
    if (!makeKey(upperCode, key))
        return -1;
    const Tables &t = tables();
    const auto row = t.rowByCode.find(key.view());
    return row == t.rowByCode.end() ? -1 : t.preferredPosition[size_t(row->second)];
}

} // namespace

LanguageRegion languageRegionFor(QStringView code)
{
    WordKey key;
    // Codes too long or not ASCII give the INT row; others go through regionForKey, so an unlisted
    // letter pair gets a synthetic record.
    if (!makeKey(code, key))
        return tables().rows[size_t(tables().intRow)];
    return *regionForKey(key);
}

std::optional<LanguageRegion> regionCodeAlias(QStringView word, bool allowAnyPair)
{
    if (const LanguageRegion *region = aliasRegion(word, allowAnyPair))
        return *region;
    return std::nullopt;
}

std::optional<LanguageRegion> arabicCountryCode(QStringView text)
{
    // Uses its own upper-casing buffer, leaving the thread's upperName untouched.
    QString buffer;
    const int first = firstArabicName(text, buffer);
    if (first == INT_MAX)
        return std::nullopt;
    const Tables &t = tables();
    return t.rows[size_t(t.arabicNameRow[size_t(first)])];
}

LanguageRegion detectLanguageRegion(QStringView group, QStringView name, QStringView countryCode)
{
    // Group facts come from the per-thread cache and are worked out only when detect asks for
    // them.
    return detect([group]() -> const GroupFacts & { return groupFacts(group); }, name, countryCode);
}

// The empty group has no tag, leading word or country words, and arabicName stays INT_MAX.
RegionGroup::RegionGroup() : RegionGroup(QStringView()) {}

RegionGroup::RegionGroup(QStringView group)
{
    // Facts are worked out at once; their pointers refer to the process-wide table rows or
    // synthetic records, so the scratch buffer can go.
    QString upperGroup;
    m_facts = readGroupFacts(group, upperGroup);
}

const LanguageRegion &detectLanguageRegion(const RegionGroup &group, QStringView name, QStringView countryCode)
{
    return detect([&group]() -> const GroupFacts & { return group.facts(); }, name, countryCode);
}

int compareLanguagePriority(QStringView a, QStringView b)
{
    // Thread-local, so upperInto reuses their storage across calls without locks.
    static thread_local QString bufferA;
    static thread_local QString bufferB;
    const QStringView upperA = upperInto(a, bufferA);
    const QStringView upperB = upperInto(b, bufferB);
    // Comparison is case-insensitive: "fr" and "FR" give 0.
    if (upperA == upperB)
        return 0;
    // INT is tested before MULTI, so INT sorts after MULTI.
    if (upperA == u"INT")
        return 1;
    if (upperB == u"INT")
        return -1;
    if (upperA == u"MULTI")
        return 1;
    if (upperB == u"MULTI")
        return -1;
    const int positionA = preferredPosition(upperA);
    const int positionB = preferredPosition(upperB);
    // Both preferred: the difference of positions, e.g. positions 0 and 3 give -3.
    if (positionA >= 0 && positionB >= 0)
        return positionA - positionB;
    if (positionA >= 0)
        return -1;
    if (positionB >= 0)
        return 1;
    // Neither preferred: by UTF-16 code units of the upper-cased codes, clamped to -1, 0 or 1.
    const int order = upperA.compare(upperB, Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QList<LanguageRegion> knownLanguageRegions()
{
    // Copies each table row; synthetic records are not included.
    const std::vector<LanguageRegion> &rows = tables().rows;
    return QList<LanguageRegion>(rows.begin(), rows.end());
}

} // namespace zelvani
