#pragma once

// The records every subsystem reads. They are plain values: built whole by the parsers and
// never changed afterwards (a library is shared as std::shared_ptr<const PlaylistLibrary>).

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvani {

enum class MediaKind { Live, Movie, Series };

QString mediaKindName(MediaKind kind); // "live", "movie", "series"

struct PlaylistEntry {
    QString id;
    QString name;
    QString title;
    QString url;
    QString alternateUrl;
    QString logoUrl;
    QString group;
    QString regionCode;
    QString regionName;
    QString epgChannelId;
    QString epgName;
    QString quality;
    QString year;
    QString genreTag;
    // The small members side by side: no padding between texts (376 bytes an entry, not 384).
    MediaKind kind = MediaKind::Live;
    bool isAdult = false;
    bool isOffline = false;
    std::optional<qint64> streamId;
    std::optional<qint64> tmdbId;

    friend bool operator==(const PlaylistEntry &, const PlaylistEntry &) = default;

    // Known to QML by its type, so screens hand an entry on typed; it stays a plain aggregate
    // (the macro adds static members only, and it stands last since it ends in `private:`).
    Q_GADGET
};

struct SeriesEpisode {
    int season = 0;
    int episode = 0;
    PlaylistEntry entry;

    friend bool operator==(const SeriesEpisode &, const SeriesEpisode &) = default;
};

} // namespace zelvani

// Plain values of relocatable members: lists and hashes of them grow by moving bytes (a large
// list by remapping pages), not element by element. Declared before any container uses them.
Q_DECLARE_TYPEINFO(zelvani::PlaylistEntry, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(zelvani::SeriesEpisode, Q_RELOCATABLE_TYPE);

namespace zelvani {

// Season number -> its episodes (sorted by episode number), in the order seasons first appeared.
class SeasonMap
{
public:
    using Season = std::pair<int, QList<SeriesEpisode>>;

    SeasonMap() = default;
    // Seasons in this order, each number once.
    explicit SeasonMap(std::vector<Season> seasons) : m_seasons(std::move(seasons)) {}

    bool isEmpty() const { return m_seasons.empty(); }
    qsizetype size() const { return qsizetype(m_seasons.size()); }
    // Valid while the map is; a season to keep beyond it is taken through episodes().
    const std::vector<Season> &seasons() const { return m_seasons; }
    QList<int> seasonNumbers() const;
    // Episodes of one season (a list of its own); empty when the season is not in the map.
    QList<SeriesEpisode> episodes(int season) const;
    bool contains(int season) const;
    int episodeCount() const;

    // Building: appends to a season (created at the end when new). Call sortEpisodes() when done.
    void append(int season, const SeriesEpisode &episode);
    void append(int season, SeriesEpisode &&episode);
    // Puts a whole season in place of one with the same number (or at the end when new).
    void setSeason(int season, QList<SeriesEpisode> episodes);
    void sortEpisodes();
    // Appends a season that is a run of `pool`, a list of episodes many maps share (the M3U
    // reader keeps all its episodes in one, on huge pages). The map holds on to the pool, so
    // its seasons and those of its copies stay valid; changing such a season copies it first.
    // Every run of one map comes from the same pool.
    void appendRun(int season, const QList<SeriesEpisode> &pool, qsizetype from, qsizetype count);

    auto begin() const { return m_seasons.begin(); }
    auto end() const { return m_seasons.end(); }

    friend bool operator==(const SeasonMap &a, const SeasonMap &b) { return a.m_seasons == b.m_seasons; }

private:
    std::vector<Season> m_seasons;
    QList<SeriesEpisode> m_pool; // what runs point into; empty when every season has its own list
};

struct SeriesEntry {
    QString id;
    QString title;
    QString coverUrl;
    QString group;
    QString regionCode;
    QString regionName;
    QString quality;
    SeasonMap seasons;
    int episodeCount = 0;
    std::optional<qint64> seriesId;
    std::optional<qint64> tmdbId;

    // A copy with other seasons; the episode count follows them.
    SeriesEntry withSeasons(SeasonMap newSeasons) const;
    // An Xtream series whose episodes have not been fetched yet.
    bool needsSeriesInfo() const { return seriesId.has_value() && seasons.isEmpty(); }

    friend bool operator==(const SeriesEntry &, const SeriesEntry &) = default;
};

struct AccountInfo {
    QString status = QStringLiteral("Active");
    std::optional<QDateTime> expiresAt; // UTC
    int activeConnections = 0;
    int maxConnections = 1;

    friend bool operator==(const AccountInfo &, const AccountInfo &) = default;
};

// Where an entry of a library sits: its list and position (episodes: series, season, episode).
// The id table holds these instead of copies, so a big library keeps each entry once.
struct EntryRef {
    enum List : quint8 { Live, Movie, Episode };

    EntryRef() = default;
    EntryRef(quint32 position, quint32 season, quint32 episode, List list)
        : position(position), episode(episode), season(season), list(list)
    {
    }

    quint32 position = 0;
    quint32 episode = 0;
    quint32 season : 24 = 0; // a series has far fewer seasons
    quint32 list : 8 = Live;
};

// The lists of the entries of a library numbered 0, 1, 2, ... as they were read (M3U ids are
// "<number>_<url hash>"), in two bits an entry and a count every 32 entries: live and movie
// entries follow their number in their lists, so the count of those before an entry is its
// position. Episodes, whose order the series decide, are counted the same way; their places
// are kept apart (EntryIdTable).
class EntryNumbers
{
public:
    void reserve(size_t entries);
    // The next number is an entry of this list.
    void append(EntryRef::List list);
    size_t size() const { return m_size; }
    EntryRef::List listOf(size_t number) const
    {
        return EntryRef::List((m_words[number / PerWord].tags >> (2 * (number % PerWord))) & 3);
    }
    // How many entries of its own list come before this one.
    size_t rankOf(size_t number) const;

private:
    static constexpr size_t PerWord = 32;
    struct Word {
        quint64 tags = 0;   // two bits an entry: its EntryRef::List
        quint32 live = 0;   // live entries before this word
        quint32 movies = 0; // movies before this word
    };
    std::vector<Word> m_words;
    size_t m_size = 0;
    quint32 m_live = 0;
    quint32 m_movies = 0;
};

// Id -> place in a library's lists. For ids that are running numbers (M3U) the numbers' lists
// and, for episodes, their places in the one list of all episodes that the seasons are runs of:
// under five bytes an entry, found without hashing. For others (Xtream) one sorted array of
// (id hash, place): a quarter of a million entries cost one allocation instead of as many hash
// nodes. Lookups go through the library (PlaylistLibrary::entryById), which compares the ids
// themselves.
class EntryIdTable
{
public:
    struct Slot {
        quint32 hash = 0;
        EntryRef ref;
    };

    qsizetype size() const { return m_byRunningNumber ? qsizetype(m_numbers.size()) : qsizetype(m_places.size()); }
    bool isEmpty() const { return size() == 0; }
    // The slots of a hashed table (indexEntries), sorted by hash; empty for a table by running
    // number. PlaylistLibrary::indexedEntry reaches the entries of either.
    const std::vector<Slot> &places() const { return m_places; }

    // The table of a library whose ids are unique and start with the entry's running number and
    // "_": `episodePlaces` holds, for each episode in number order, its place in `episodes`
    // (which the table keeps).
    static EntryIdTable byRunningNumber(EntryNumbers numbers, std::vector<quint32> episodePlaces,
                                        QList<SeriesEpisode> episodes);
    // The running number at the start of such an id; none for any other text.
    static std::optional<size_t> runningNumberOf(QStringView id);

private:
    friend struct PlaylistLibrary;
    std::vector<Slot> m_places;
    EntryNumbers m_numbers;
    std::vector<quint32> m_episodePlaces;
    QList<SeriesEpisode> m_episodes; // what episode places point into
    bool m_byRunningNumber = false;
};

struct PlaylistLibrary {
    QList<PlaylistEntry> live;
    QList<PlaylistEntry> movies;
    QList<SeriesEntry> series;
    // Id -> place in the lists above; read it through entryById(). Built by indexEntries().
    EntryIdTable entriesById;
    std::optional<QString> epgUrl;
    bool fromCache = false;
    qint64 sizeBytes = 0;
    std::optional<AccountInfo> account;
    bool isXtream = false;

    // The entry with this id (live, movie or an episode in the lists), or null.
    const PlaylistEntry *entryById(QStringView id) const;
    const PlaylistEntry *entryAt(const EntryRef &ref) const;
    qsizetype entryCount() const { return entriesById.size(); }
    // The entry in place `index` (0 .. entryCount() - 1) of the id table.
    const PlaylistEntry *indexedEntry(qsizetype index) const;
    // Fills the id table from the finished lists: live, movies, then every episode. A later
    // entry with an id seen before takes its place, as a map would.
    void indexEntries();
    // Every entry the id table reaches, in list order (live, movies, episodes).
    template <typename F> void forEachEntry(F &&visit) const
    {
        for (const PlaylistEntry &e : live)
            visit(e);
        for (const PlaylistEntry &e : movies)
            visit(e);
        for (const SeriesEntry &s : series)
            for (const auto &season : s.seasons)
                for (const SeriesEpisode &episode : season.second)
                    visit(episode.entry);
    }
};

using LibraryPtr = std::shared_ptr<const PlaylistLibrary>;

struct LoadProgress {
    QString stage; // "cached", "downloading", "indexing" or "done"
    QString message;
    std::optional<double> fraction; // 0..1, none for an indeterminate step

    friend bool operator==(const LoadProgress &, const LoadProgress &) = default;
};

struct PlaylistSource {
    QString label;
    QString playlistUrl;
    QString epgUrl;

    friend bool operator==(const PlaylistSource &, const PlaylistSource &) = default;
};

} // namespace zelvani

Q_DECLARE_METATYPE(zelvani::PlaylistEntry)
Q_DECLARE_METATYPE(zelvani::LoadProgress)
