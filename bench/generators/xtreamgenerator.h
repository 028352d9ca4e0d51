/*
 * Builds each JSON file as a std::string by concatenation, then writes it into the given folder.
 * Every name, quoted-or-plain number, icon and category id is drawn from one 64-bit state shared
 * by all the builders. writeAccount writes the fixed auth file and then the six lists in a fixed
 * order, so that order and the counts decide every later draw. The value it returns is the sum of
 * the text sizes passed to write.
 */
#pragma once

// Makes the seven Xtream cache files of a big panel account, shaped like real answers: every
// field panels send (most of which the loader ignores), ids and numbers sometimes as text,
// region prefixes, quality words and the odd HTML entity in names. Deterministic for a seed.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <array>
#include <cstdint>
#include <string>

namespace zelvani::bench {

class XtreamGenerator
{
public:
    // The seed is the starting counter of next. Equal seeds with equal counts give the same files.
    explicit XtreamGenerator(std::uint64_t seed = 7) : m_state(seed) {}

    // Writes auth.json, the category lists and the three stream lists into `folder`.
    qint64 writeAccount(const QString &folder, int live, int movies, int series)
    {
        // mkpath also creates missing parent folders, and each write truncates any existing file
        // of that name.
        QDir().mkpath(folder);
        qint64 total = 0;
        total += write(folder, "auth.json",
                       R"({"user_info":{"username":"u7781","password":"k29x","auth":1,"status":"Active",)"
                       R"("exp_date":"1893456000","is_trial":"0","active_cons":"0","max_connections":"2"},)"
                       R"("server_info":{"url":"line.example.net","port":"8080","timezone":"Europe/London"}})");
        // Category ids are 1 to 400 for live, 1000 to 1199 for movies and 2000 to 2099 for series.
        // The stream builders draw category ids from these same ranges, so every stream names a
        // listed category.
        total += write(folder, "live_cats.json", categories(1, 400, "Live"));
        total += write(folder, "vod_cats.json", categories(1000, 200, "Movies"));
        total += write(folder, "series_cats.json", categories(2000, 100, "Series"));
        total += write(folder, "live_streams.json", liveStreams(live));
        total += write(folder, "vod_streams.json", vodStreams(movies));
        total += write(folder, "series.json", seriesList(series));
        return total;
    }

private:
    // This uses the same counter-and-mix step as M3uGenerator::next, and every builder below draws
    // from it.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    template <size_t N>
    const char *pick(const std::array<const char *, N> &list) { return list[next() % N]; }

    // Returns the length of text, which writeAccount adds to its total.
    static qint64 write(const QString &folder, const char *name, const std::string &text)
    {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.data(), qint64(text.size()));
        return qint64(text.size());
    }

    // A number, or the same number as text, as panels mix them.
    std::string number(qint64 value)
    {
        // One number in three is quoted, so 100005 may appear as "100005".
        return next() % 3 == 0 ? '"' + std::to_string(value) + '"' : std::to_string(value);
    }

    // One pick in sixteen is the empty prefix.
    const char *prefix()
    {
        static const std::array<const char *, 16> prefixes{"UK: ", "US: ", "|FR| ", "DE: ", "ES - ", "IT: ", "|AR| ",
                                                           "TR: ", "NL: ", "PL: ", "[PT] ", "CA: ", "EXYU: ", "IN: ",
                                                           "", "4K | "};
        return pick(prefixes);
    }

    std::string words(int count)
    {
        static const std::array<const char *, 32> vocabulary{
            "Silent", "River", "Night", "Dark", "Harbour", "Golden", "Road", "Last", "City", "Storm", "Winter",
            "Empire", "Shadow", "Little", "House", "Fire", "Broken", "Sky", "Wild", "Heart", "Iron", "Secret",
            "Garden", "Lost", "Kingdom", "Blue", "Ocean", "Crown", "Hidden", "Valley", "Tom &amp; Jerry", "Caf\\u00e9"};
        std::string text;
        for (int i = 0; i < count; ++i) {
            if (i)
                text += ' ';
            text += pick(vocabulary);
        }
        return text;
    }

    // Ids are always written as quoted text, with parent_id 0, and a name reads like "UK: Live
    // River". A count of zero yields "[]".
    std::string categories(int first, int count, const char *kind)
    {
        std::string out = "[";
        for (int i = 0; i < count; ++i) {
            if (i)
                out += ',';
            out += R"({"category_id":")" + std::to_string(first + i) + R"(","category_name":")" + prefix() + kind + ' '
                 + words(1) + R"(","parent_id":0})";
        }
        return out + ']';
    }

    std::string liveStreams(int count)
    {
        static const std::array<const char *, 6> qualities{" HD", " FHD", " 4K", " SD", "", " HEVC"};
        std::string out = "[";
        out.reserve(size_t(count) * 280);
        for (int i = 0; i < count; ++i) {
            if (i)
                out += ',';
            // num is the 1-based position and stream_id is 100000 plus the index.
            const qint64 id = 100000 + i;
            out += R"({"num":)" + std::to_string(i + 1) + R"(,"name":")" + prefix() + words(2) + pick(qualities)
                 + R"(","stream_type":"live","stream_id":)" + number(id)
                 + R"(,"stream_icon":"http://logo.example.net/images/)" + std::to_string(next() % 100000)
                 + R"(.png","epg_channel_id":")" + words(1) + '.' + std::to_string(i % 5000)
                 + R"(.uk","added":"1600000000","custom_sid":"","tv_archive":0,"direct_source":"",)"
                 + R"("tv_archive_duration":0,"category_id":")" + std::to_string(1 + next() % 400)
                 + R"(","category_ids":[)" + std::to_string(1 + next() % 400) + R"(],"thumbnail":""})";
        }
        return out + ']';
    }

    std::string vodStreams(int count)
    {
        // The empty extension fills one slot in five and mp4 fills two.
        static const std::array<const char *, 5> extensions{"mkv", "mp4", "avi", "", "mp4"};
        std::string out = "[";
        out.reserve(size_t(count) * 420);
        for (int i = 0; i < count; ++i) {
            if (i)
                out += ',';
            // Names end with a year formed as 1970 plus 0 to 54. stream_id is 500000 plus the
            // index.
            out += R"({"num":)" + std::to_string(i + 1) + R"(,"name":")" + prefix() + words(3) + ' '
                 + std::to_string(1970 + next() % 55) + R"(","stream_type":"movie","stream_id":)" + number(500000 + i)
                 + R"(,"stream_icon":"https://image.tmdb.org/t/p/w600_and_h900_bestv2/)" + std::to_string(next())
                 + R"(.jpg","rating":"7.1","rating_5based":3.6,"added":"1600000000","is_adult":0,"category_id":")"
                 + std::to_string(1000 + next() % 200) + R"(","category_ids":[)" + std::to_string(1000 + next() % 200)
                 + R"(],"container_extension":")" + pick(extensions) + R"(","custom_sid":"","direct_source":"","tmdb":)"
                 + number(qint64(next() % 900000)) + '}';
        }
        return out + ']';
    }

    // Each series carries a 24-word plot and series_id 900000 plus the index, and category ids
    // fall in 2000 to 2099.
    std::string seriesList(int count)
    {
        std::string out = "[";
        out.reserve(size_t(count) * 900);
        for (int i = 0; i < count; ++i) {
            if (i)
                out += ',';
            out += R"({"num":)" + std::to_string(i + 1) + R"(,"name":")" + prefix() + words(2) + R"(","series_id":)"
                 + number(900000 + i) + R"(,"cover":"https://image.tmdb.org/t/p/w600_and_h900_bestv2/)"
                 + std::to_string(next()) + R"(.jpg","plot":")" + words(24)
                 + R"(","cast":"Actor One, Actor Two, Actor Three","director":"Some Director","genre":"Drama / Crime",)"
                 + R"("releaseDate":"2019-01-01","last_modified":"1600000000","rating":"7","rating_5based":3.5,)"
                 + R"("backdrop_path":["https://image.tmdb.org/t/p/w1280/)" + std::to_string(next())
                 + R"(.jpg"],"youtube_trailer":"","episode_run_time":"45","category_id":")"
                 + std::to_string(2000 + next() % 100) + R"(","category_ids":[)" + std::to_string(2000 + next() % 100)
                 + R"(],"tmdb":)" + number(qint64(next() % 200000)) + '}';
        }
        return out + ']';
    }

    std::uint64_t m_state;
};

} // namespace zelvani::bench
