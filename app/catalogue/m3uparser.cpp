#include "m3uparser.h"

#include "apperror.h"
#include "hugepages.h"
#include "m3uclassify.h"
#include "m3ulinereader.h"
#include "m3useries.h"
#include "m3utext.h"
#include "textarena.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelvani {

using namespace m3utext;

namespace {

// A playlist line starting with "#EXTINF" followed by a line that is the stream URL.
constexpr std::string_view kExtInf = "#EXTINF";
constexpr std::string_view kExtM3u = "#EXTM3U";
constexpr std::string_view kExtGrp = "#EXTGRP:";

bool startsWith(QByteArrayView text, std::string_view prefix)
{
    return text.size() >= qsizetype(prefix.size()) && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Attribute values of one #EXTINF line (views into it; empty = absent).
struct InfAttributes {
    QByteArrayView tvgId;
    QByteArrayView tvgName;
    QByteArrayView tvgLogo;
    QByteArrayView groupTitle;
    QByteArrayView tvgCountry;
};

InfAttributes infAttributes(QByteArrayView line)
{
    InfAttributes result;
    std::array<AttributeSlot, 5> wanted{{
        {"tvg-id", &result.tvgId},
        {"tvg-name", &result.tvgName},
        {"tvg-logo", &result.tvgLogo},
        {"group-title", &result.groupTitle},
        {"tvg-country", &result.tvgCountry},
    }};
    findAttributes(line, wanted);
    return result;
}

// The title part of an #EXTINF line: after the first comma outside double quotes.
QByteArrayView infTitle(QByteArrayView line)
{
    const qsizetype start = unquotedCommaEnd(line, qsizetype(kExtInf.size()));
    return start < 0 ? QByteArrayView() : trimmedUtf8(line.sliced(start));
}

// Header rows start with a run of one of these marks (the bullets and the star are UTF-8).
bool mayBeHeaderRow(const QString &name)
{
    if (name.isEmpty())
        return false;
    switch (name.front().unicode()) {
    case u'#':
    case u'=':
    case u'*':
    case u'-':
    case u'\u2022':
    case u'\u25CF':
    case u'\u2605':
        return true;
    default:
        return false;
    }
}

// What the classifiers read from a group, worked out once for all its entries.
struct PreparedGroup {
    PreparedGroup() = default;
    explicit PreparedGroup(QStringView text) : words(text), region(text) {}

    GroupWords words;
    RegionGroup region;
};

struct GroupInfo {
    QString text;            // entity-decoded, shared instance
    PreparedGroup prepared;
    bool seriesWord = false; // lower-cased text contains "series" or "show"
    bool movieWord = false;  // ... "vod", "movie" or "film"
};

// Byte-keyed lookups without building a key per line.
struct BytesHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Texts met again and again (channel logos across quality variants, series covers across
// episodes, guide ids), one instance each, looked up by their bytes.
class InternedTexts
{
public:
    QString text(QByteArrayView value)
    {
        const std::string_view key(value.data(), size_t(value.size()));
        // Neighbours share them most of the time: compare with the last one before hashing.
        if (m_last != nullptr && m_last->first == key)
            return m_last->second;
        auto it = m_texts.find(key);
        if (it == m_texts.end())
            it = m_texts.emplace(std::string(key), QString::fromUtf8(value)).first;
        m_last = &*it;
        return it->second;
    }

private:
    std::unordered_map<std::string, QString, BytesHash, std::equal_to<>> m_texts;
    const std::pair<const std::string, QString> *m_last = nullptr; // nodes stay put
};

class M3uBuilder
{
public:

    explicit M3uBuilder(qint64 sizeHint);

    void line(QByteArrayView raw, bool overlong);
    PlaylistLibrary finish(bool fromCache, qint64 sizeBytes);

private:
    void headerLine(QByteArrayView line);
    void buildEntry(QByteArrayView urlLine);
    const GroupInfo *groupInfo(QByteArrayView value, bool fromGroupLine);
    QString logoText(QByteArrayView value, MediaKind kind);
    QString alternateUrl(const QString &url, MediaKind kind);
    QString decodedText(const QString &text);
    const QString &shared(const QString &text);
    QString yearText(const QString &title);

    std::string m_pendingInf;
    bool m_hasPendingInf = false;
    std::string m_pendingGroup; // trimmed, not decoded
    bool m_hasPendingGroup = false;
    QString m_sectionTitle;
    PreparedGroup m_section;
    std::optional<QString> m_epgUrl;
    qsizetype m_index = 0;
    ReadProgress m_progress; // for the huge pages of the lists and texts

    // The texts of each entry: a few big blocks instead of a heap block per field. Texts that
    // many entries share stay apart, so a copy of an entry kept after a reload holds on to
    // little more than its own block.
    TextArena m_text;
    QList<PlaylistEntry> m_live;
    QList<PlaylistEntry> m_movies;
    EntryNumbers m_numbers; // each entry's list, by entry index
    PageRunway m_liveRunway{&m_progress};
    PageRunway m_moviesRunway{&m_progress};
    QSet<QString> m_sharedTexts;
    std::unordered_map<std::string, GroupInfo, BytesHash, std::equal_to<>> m_groups;
    std::string m_groupKey;
    const std::pair<const std::string, GroupInfo> *m_lastGroup = nullptr; // nodes stay put
    // Movie posters are one per movie and not worth a lookup.
    InternedTexts m_logos;
    InternedTexts m_guideIds;
    std::array<QString, 200> m_years; // 1900..2099
    M3uSeriesBuilder m_series;
    std::string m_lowerUrl;

    M3uClassifier m_classify;
    const QRegularExpression m_headerPattern;
};

M3uBuilder::M3uBuilder(qint64 sizeHint)
    : m_progress{0, std::max<qint64>(sizeHint, 0)},
      // Text blocks sized for the file: a small playlist does not reserve (and, under a
      // sanitizer, poison) a whole big block; a large one starts with big blocks at once.
      m_text(std::clamp<qsizetype>(qsizetype(sizeHint), 4096, TextArena::DefaultBlockChars), TextArena::DefaultBlockChars),
      m_series(sizeHint, &m_progress),
      m_headerPattern(QStringLiteral("^(?:#{2,}|={3,}|\\*{3,}|-{3,}|\u2022{2,}|\u25CF{2,}|\u2605{2,})\\s*(.+?)\\s*"
                                     "(?:#{2,}|={3,}|\\*{3,}|-{3,}|\u2022{2,}|\u25CF{2,}|\u2605{2,})?$"))
{
    m_pendingInf.reserve(1024);
    // Every entry is built once, in its place: the lists are sized for the file up front. Room
    // that stays unused is never touched and costs no memory; a list that needs more grows by
    // remapping its pages. Huge pages come as the lists and texts fill (PageRunway), so the
    // unfilled end of the last one does not count.
    m_text.followProgress(&m_progress);
    const qsizetype perList = qsizetype(m_progress.total / 110) + 16;
    m_live.reserve(perList);
    m_movies.reserve(perList);
    m_numbers.reserve(size_t(m_progress.total / 64) + 16);
}

const QString &M3uBuilder::shared(const QString &text)
{
    return *m_sharedTexts.insert(text);
}

void M3uBuilder::line(QByteArrayView raw, bool overlong)
{
    m_progress.done += raw.size() + 1; // and its terminator
    if (overlong) {
        // Far too long for a playlist line: junk, which ends a pending pair like any other.
        m_hasPendingInf = false;
        m_hasPendingGroup = false;
        return;
    }
    const QByteArrayView line = trimmedUtf8(raw);
    if (line.isEmpty())
        return;
    if (line.front() == '#') {
        if (startsWith(line, kExtInf)) {
            m_pendingInf.assign(line.data(), size_t(line.size()));
            m_hasPendingInf = true;
        } else if (startsWith(line, kExtM3u)) {
            headerLine(line);
        } else if (startsWith(line, kExtGrp)) {
            const QByteArrayView rest = trimmedUtf8(line.sliced(qsizetype(kExtGrp.size())));
            m_pendingGroup.assign(rest.data(), size_t(rest.size()));
            m_hasPendingGroup = true;
        }
        return;
    }
    if (!m_hasPendingInf)
        return;
    if (startsWith(line, "http://") || startsWith(line, "https://"))
        buildEntry(line);
    m_hasPendingInf = false;
    m_hasPendingGroup = false;
}

void M3uBuilder::headerLine(QByteArrayView line)
{
    QByteArrayView urlTvg;
    QByteArrayView xTvgUrl;
    std::array<AttributeSlot, 2> wanted{{{"url-tvg", &urlTvg}, {"x-tvg-url", &xTvgUrl}}};
    findAttributes(line, wanted);
    const QByteArrayView value = !urlTvg.isEmpty() ? urlTvg : xTvgUrl;
    if (value.isEmpty())
        return;
    const QString text = QString::fromUtf8(value);
    const qsizetype comma = text.indexOf(u',');
    m_epgUrl = M3uClassifier::trimmed(comma < 0 ? text : text.left(comma));
}

const GroupInfo *M3uBuilder::groupInfo(QByteArrayView value, bool fromGroupLine)
{
    // The key carries the source: #EXTGRP values are decoded once more than attributes.
    const char source = fromGroupLine ? 'g' : 'a';
    // Entries of one group mostly follow each other: compare with the last one before hashing.
    if (m_lastGroup != nullptr && m_lastGroup->first.size() == size_t(value.size()) + 1 &&
        m_lastGroup->first.front() == source &&
        std::memcmp(m_lastGroup->first.data() + 1, value.data(), size_t(value.size())) == 0)
        return &m_lastGroup->second;
    m_groupKey.assign(1, source);
    m_groupKey.append(value.data(), size_t(value.size()));
    auto it = m_groups.find(std::string_view(m_groupKey));
    if (it != m_groups.end()) {
        m_lastGroup = &*it;
        return &it->second;
    }
    QString text = QString::fromUtf8(value);
    if (fromGroupLine)
        text = m_classify.decodeEntities(text);
    text = m_classify.decodeEntities(text);
    GroupInfo info;
    const QString lower = text.toLower();
    info.seriesWord = lower.contains(u"series") || lower.contains(u"show");
    info.movieWord = lower.contains(u"vod") || lower.contains(u"movie") || lower.contains(u"film");
    info.text = shared(text);
    info.prepared = PreparedGroup(info.text);
    m_lastGroup = &*m_groups.emplace(m_groupKey, std::move(info)).first;
    return &m_lastGroup->second;
}

QString M3uBuilder::logoText(QByteArrayView value, MediaKind kind)
{
    if (value.isEmpty())
        return {};
    return kind == MediaKind::Movie ? m_text.fromUtf8(value) : m_logos.text(value);
}

QString M3uBuilder::alternateUrl(const QString &url, MediaKind kind)
{
    const HlsVariantForm form = m_classify.hlsVariantForm(url, kind);
    if (!form.changed)
        return url;
    static constexpr char16_t hls[] = u".m3u8";
    const qsizetype size = form.cut + 5 + url.size() - form.resume;
    char16_t *out = m_text.open(size);
    std::memcpy(out, url.utf16(), size_t(form.cut) * sizeof(char16_t));
    std::memcpy(out + form.cut, hls, 5 * sizeof(char16_t));
    std::memcpy(out + form.cut + 5, url.utf16() + form.resume, size_t(url.size() - form.resume) * sizeof(char16_t));
    return m_text.close(out + size);
}

QString M3uBuilder::decodedText(const QString &text)
{
    const QString decoded = m_classify.decodeEntities(text);
    return decoded.constData() == text.constData() ? text : m_text.copy(decoded);
}

QString M3uBuilder::yearText(const QString &title)
{
    const int year = firstParenthesisedYear(title);
    if (year < 0)
        return {};
    QString &slot = m_years[size_t(year - 1900)];
    if (slot.isNull())
        slot = QString::number(year);
    return slot;
}

void M3uBuilder::buildEntry(QByteArrayView urlLine)
{
    const QByteArrayView inf(m_pendingInf.data(), qsizetype(m_pendingInf.size()));
    const QByteArrayView titleBytes = infTitle(inf);
    QString rawName = m_text.fromUtf8(titleBytes);
    if (titleBytes.contains('&'))
        rawName = decodedText(rawName);
    if (mayBeHeaderRow(rawName)) {
        const QRegularExpressionMatch header = m_headerPattern.match(rawName);
        if (header.hasMatch()) {
            const QString title = M3uClassifier::trimmed(header.captured(1));
            if (!title.isEmpty() && title != m_sectionTitle) {
                m_sectionTitle = shared(title);
                m_section = PreparedGroup(m_sectionTitle);
            }
            return;
        }
    }

    const InfAttributes attrs = infAttributes(inf);
    const qsizetype n = m_index;
    QString tvgName;
    if (attrs.tvgName == titleBytes && !rawName.isEmpty()) {
        tvgName = rawName; // tvg-name usually repeats the title: one instance for both
    } else if (!attrs.tvgName.isEmpty()) {
        tvgName = m_text.fromUtf8(attrs.tvgName);
        if (attrs.tvgName.contains('&'))
            tvgName = decodedText(tvgName);
    }
    QString name = rawName;
    if (name.isEmpty()) {
        char number[32];
        const int length = std::snprintf(number, sizeof number, "Channel %lld", static_cast<long long>(n + 1));
        name = !tvgName.isEmpty() ? tvgName : m_text.fromLatin1(QByteArrayView(number, length));
    }

    const GroupInfo *group = nullptr;
    if (!attrs.groupTitle.isEmpty())
        group = groupInfo(attrs.groupTitle, false);
    else if (m_hasPendingGroup && !m_pendingGroup.empty())
        group = groupInfo(QByteArrayView(m_pendingGroup.data(), qsizetype(m_pendingGroup.size())), true);

    QString url = m_text.fromUtf8(urlLine);
    const MediaKind kind = mediaKindOf(group ? group->seriesWord : false, group ? group->movieWord : false, name,
                                       asciiLowerUrl(urlLine, url, m_lowerUrl));
    // Live channels and movies are written straight into their list; an episode goes to its
    // series once its title is known.
    PlaylistEntry episode;
    PlaylistEntry &entry = kind == MediaKind::Live    ? m_live.emplaceBack()
                         : kind == MediaKind::Movie ? m_movies.emplaceBack()
                                                    : episode;
    entry.kind = kind;
    entry.url = std::move(url);
    static const PreparedGroup noGroup;
    const PreparedGroup *prepared = &noGroup;
    if (group && !group->text.isEmpty()) {
        entry.group = group->text;
        prepared = &group->prepared;
    } else if (kind == MediaKind::Live) {
        entry.group = m_sectionTitle;
        prepared = &m_section;
    }

    const QString country = QString::fromUtf8(attrs.tvgCountry);
    const M3uClassifier::Region &region = m_classify.region(prepared->region, name, country);
    entry.alternateUrl = alternateUrl(entry.url, kind);
    NameClasses classes = m_classify.nameClasses(name, prepared->words, kind);
    entry.quality = std::move(classes.quality);
    entry.title = m_classify.title(name);
    entry.year = yearText(entry.title);
    entry.isAdult = classes.isAdult;
    entry.isOffline = m_classify.isOfflineName(name);
    entry.genreTag = std::move(classes.genre);
    if (entry.group.isEmpty())
        entry.group = shared(m_classify.displayGroup(entry.title, region, entry.isAdult, kind, name, entry.year));

    char id[48];
    entry.id = m_text.fromLatin1(m3uEntryIdText(n, urlHashOf(urlLine, entry.url), id));
    entry.logoUrl = logoText(attrs.tvgLogo, kind);
    entry.regionCode = region.code;
    entry.regionName = region.name;
    if (!attrs.tvgId.isEmpty())
        entry.epgChannelId = m_guideIds.text(attrs.tvgId);
    entry.epgName = tvgName.isEmpty() ? name : tvgName;
    entry.name = std::move(name);

    switch (kind) {
    case MediaKind::Live:
        m_numbers.append(EntryRef::Live);
        followList(m_liveRunway, m_live);
        break;
    case MediaKind::Movie:
        m_numbers.append(EntryRef::Movie);
        followList(m_moviesRunway, m_movies);
        break;
    case MediaKind::Series:
        m_numbers.append(EntryRef::Episode);
        m_series.addEpisode(std::move(episode));
        break;
    }
    m_index = n + 1;
}

PlaylistLibrary M3uBuilder::finish(bool fromCache, qint64 sizeBytes)
{
    PlaylistLibrary library;
    library.fromCache = fromCache;
    library.sizeBytes = sizeBytes;
    library.epgUrl = m_epgUrl;

    M3uSeriesBuilder::Finished series = m_series.finish();
    // The episodes' places in the id table, now that series and seasons are in order.
    std::vector<quint32> &places = series.perEpisode;
    for (qsizetype i = 0; i < series.episodes.size(); ++i) {
        const std::optional<size_t> index = EntryIdTable::runningNumberOf(series.episodes.at(i).entry.id);
        Q_ASSERT(index && *index < m_numbers.size() && m_numbers.listOf(*index) == EntryRef::Episode);
        places[m_numbers.rankOf(*index)] = quint32(i);
    }
    library.series = std::move(series.series);
    library.live = std::move(m_live);
    library.movies = std::move(m_movies);
    library.entriesById =
        EntryIdTable::byRunningNumber(std::move(m_numbers), std::move(places), std::move(series.episodes));
    return library;
}

template <typename Device> PlaylistLibrary parseDevice(Device &device, bool fromCache, qint64 sizeBytes)
{
    M3uBuilder builder(sizeBytes);
    M3uLineReader reader;
    const bool ok =
        reader.read(device, [&builder](QByteArrayView line, bool overlong) { builder.line(line, overlong); });
    if (!ok)
        throw AppError(QStringLiteral("Could not read the playlist file: %1").arg(device.errorString()));
    return builder.finish(fromCache, sizeBytes);
}

} // namespace

PlaylistLibrary parseM3uPlaylist(const QString &path, bool fromCache, qint64 sizeBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw AppError(QStringLiteral("Could not open the playlist file: %1").arg(file.errorString()));
    return parseDevice(file, fromCache, sizeBytes);
}

PlaylistLibrary parseM3uText(QByteArrayView text)
{
    QByteArray data = QByteArray::fromRawData(text.data(), text.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return parseDevice(buffer, false, text.size());
}

MediaKind detectMediaKind(const QString &group, const QString &name, const QString &url)
{
    const QString lowerGroup = group.toLower();
    const bool seriesWord = lowerGroup.contains(u"series") || lowerGroup.contains(u"show");
    const bool movieWord = lowerGroup.contains(u"vod") || lowerGroup.contains(u"movie") || lowerGroup.contains(u"film");
    const QByteArray lowerUrl = url.toLower().toUtf8();
    return mediaKindOf(seriesWord, movieWord, name, std::string_view(lowerUrl.constData(), size_t(lowerUrl.size())));
}

bool hasEpisodeMarker(QStringView name)
{
    return m3utext::hasEpisodeMarker(name);
}

quint32 m3uUrlHash(QStringView url)
{
    const QByteArray bytes = url.toUtf8();
    return fnv1a32(QByteArrayView(bytes));
}

} // namespace zelvani
