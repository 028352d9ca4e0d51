#pragma once

// Joins the metadata service's titles to the library: which movie entries or series of the
// library are a given MetadataItem, best first. Matches by TMDB id, by the poster's file name
// and by a normalised title key.

#include "librarymodel.h"
#include "metadatarecords.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace zelvani {

// A key to the items added under it, in the order they were added. Built for tens of thousands of
// items: each item links to the next one of its key (no list per key), and text keys are found
// through a 64-bit hash of their text, with the text itself checked on lookup, so the table
// never chases string pointers while it is filled.
template <typename Key, typename Item>
class KeyedItems
{
public:
    void reserve(qsizetype count)
    {
        m_spans.reserve(count);
        m_items.reserve(std::size_t(count));
        m_next.reserve(std::size_t(count));
        if constexpr (textKeys)
            m_keys.reserve(std::size_t(count));
    }

    void add(const Key &key, const Item *item)
    {
        const qint32 slot = qint32(m_items.size());
        m_items.push_back(item);
        m_next.push_back(-1);
        if constexpr (textKeys)
            m_keys.push_back(key);
        Span &span = m_spans[hashOf(key)];
        if (span.first < 0)
            span.first = slot;
        else
            m_next[std::size_t(span.last)] = slot;
        span.last = slot;
    }

    QList<const Item *> value(const Key &key) const
    {
        QList<const Item *> result;
        const auto it = m_spans.constFind(hashOf(key));
        if (it == m_spans.cend())
            return result;
        for (qint32 slot = it->first; slot >= 0; slot = m_next[std::size_t(slot)]) {
            if constexpr (textKeys)
                if (m_keys[std::size_t(slot)] != key)
                    continue; // another text with the same hash
            result.append(m_items[std::size_t(slot)]);
        }
        return result;
    }

private:
    static constexpr bool textKeys = std::is_same_v<Key, QString>;

    static quint64 hashOf(const Key &key)
    {
        if constexpr (textKeys) {
            quint64 hash = 14695981039346656037ULL; // FNV-1a
            for (const QChar c : key)
                hash = (hash ^ c.unicode()) * 1099511628211ULL;
            return hash;
        } else {
            return quint64(key);
        }
    }

    struct Span {
        qint32 first = -1;
        qint32 last = -1;
    };
    QHash<quint64, Span> m_spans;
    std::vector<const Item *> m_items;
    std::vector<qint32> m_next;
    std::vector<QString> m_keys; // text keys only
};

// "8K" 5, "4K" 4, "FHD" 3, "HD" 2, "SD" 1; anything else 0.
int qualityRank(const QString &quality);
// Accented lower-case Latin letters to plain ones (ß to ss); upper case is left alone.
QString foldAccents(const QString &text);
// The title reduced to a-z0-9 without leading tags, release words and a final year;
// empty for titles in non-Latin scripts.
QString titleKey(const QString &title);
// Lower-case file name of a TMDB image URL, the same for every size of one poster.
std::optional<QString> posterFileKey(const QString &url);

// Built once per library and never changed. It holds the library it points into, so entries
// stay valid for as long as anyone holds the index, even across a reload.
class TitleIndex
{
public:
    explicit TitleIndex(LibraryPtr library);

    const LibraryPtr &library() const { return m_library; }

    // The six lookups the matching is made of; each gives the items of one key in library order.
    const KeyedItems<QString, PlaylistEntry> &moviesByTitleKey() const { return m_moviesByTitleKey; }
    const KeyedItems<QString, PlaylistEntry> &moviesByPosterKey() const { return m_moviesByPosterKey; }
    const KeyedItems<qint64, PlaylistEntry> &moviesByTmdbId() const { return m_moviesByTmdbId; }
    const KeyedItems<QString, SeriesEntry> &seriesByTitleKey() const { return m_seriesByTitleKey; }
    const KeyedItems<QString, SeriesEntry> &seriesByPosterKey() const { return m_seriesByPosterKey; }
    const KeyedItems<qint64, SeriesEntry> &seriesByTmdbId() const { return m_seriesByTmdbId; }

    QList<SeriesEntry> matchSeries(const MetadataItem &item) const;
    std::optional<SeriesEntry> findSeries(const MetadataItem &item) const;
    QList<PlaylistEntry> matchMovies(const MetadataItem &item) const;
    std::optional<PlaylistEntry> findMovie(const MetadataItem &item) const;

private:
    QList<const SeriesEntry *> seriesMatches(const MetadataItem &item) const;
    QList<const PlaylistEntry *> movieMatches(const MetadataItem &item) const;

    LibraryPtr m_library;
    KeyedItems<QString, PlaylistEntry> m_moviesByTitleKey;
    KeyedItems<QString, PlaylistEntry> m_moviesByPosterKey;
    KeyedItems<qint64, PlaylistEntry> m_moviesByTmdbId;
    KeyedItems<QString, SeriesEntry> m_seriesByTitleKey;
    KeyedItems<QString, SeriesEntry> m_seriesByPosterKey;
    KeyedItems<qint64, SeriesEntry> m_seriesByTmdbId;
};

using TitleIndexPtr = std::shared_ptr<const TitleIndex>;

// Indexes the library's movies (adult entries left out) and series; a null library gives an
// empty index.
TitleIndexPtr buildTitleIndex(LibraryPtr library);

// The best-quality entry of one episode; equal qualities keep the season's order.
std::optional<PlaylistEntry> bestEpisodeItem(const SeriesEntry &series, int season, int episode);

} // namespace zelvani
