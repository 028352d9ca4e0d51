#pragma once

// What the live filter pass reads instead of the entries themselves: per channel a few small ids
// and one lower-cased search key, groups and regions interned once with their sort keys. Built in
// the background worker for each new library; immutable afterwards and safe to share.

#include "librarymodel.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace zelvani {

class LiveFilterIndex
{
public:
    static constexpr quint8 adultFlag = 1;
    static constexpr quint8 offlineFlag = 2;

    // One live entry, in library order. Its key is the lower-cased name in UTF-8, then, unless the
    // lower-cased title is part of the name already, a NUL and the lower-cased title. Keys lie one
    // after the other in `keys` (each ends where the next one starts).
    struct Channel {
        quint32 keyOffset = 0;
        quint32 nameLength = 0;
        quint32 group = 0;
        quint16 region = 0;
        quint16 regionName = 0;
        quint8 quality = 0;
        quint8 genre = 0;
        quint8 flags = 0;
    };

    struct Group {
        QString name;
        std::string key;     // lower-cased name, UTF-8
        quint32 sortRank = 0; // order of the name without its bracketed prefix, lower-cased
    };

    struct Region {
        QString code;        // as the entries carry it
        QString optionCode;  // languageRegionFor(code).code and .name: what its option shows
        QString optionName;
        quint32 priorityRank = 0; // order of compareLanguagePriority
        bool arabic = false;      // in arabicRegionGroup
    };

    LibraryPtr library;
    std::vector<Channel> channels;
    std::string keys; // plus one NUL after the last key
    std::vector<Group> groups;
    std::vector<Region> regions;
    std::vector<std::string> regionNameKeys; // lower-cased regionName texts, UTF-8
    QStringList qualities;                   // distinct quality texts, by id
    QStringList genres;                      // distinct genreTag texts, by id
    QHash<QString, quint32> groupByName;
    QHash<QString, quint16> regionByCode;
    quint16 arabicRegion = 0; // id of "AR", present even when no channel carries it

    qsizetype size() const { return qsizetype(channels.size()); }
    const PlaylistEntry &entry(qsizetype position) const { return library->live.at(position); }
    std::string_view key(qsizetype position) const;
    std::string_view nameKey(qsizetype position) const;
    // -1 when no channel has that group / region / quality / genre.
    qint64 groupId(const QString &name) const;
    int regionId(const QString &code) const;
    int qualityId(const QString &quality) const;
    int genreId(const QString &genre) const;

    // Heap bytes held by the index itself (not the library).
    qint64 memoryBytes() const;
};

using LiveFilterIndexPtr = std::shared_ptr<const LiveFilterIndex>;

// Builds the index of the library's live entries. Pure: runs on any thread.
LiveFilterIndexPtr buildLiveFilterIndex(LibraryPtr library);

// Lower-cased UTF-8 of a text, the form keys and queries are compared in.
std::string lowerUtf8(QStringView text);

// Whether `haystack` holds `needle`; an empty needle is held by every text.
bool containsBytes(std::string_view haystack, std::string_view needle);

} // namespace zelvani
