/*
 * Builds one playlist string in memory, drawing every random choice from a single 64-bit state
 * that each call to next advances. Because of this, a second playlist call on the same object
 * continues the sequence rather than repeating the first output. For each entry, playlist rolls 0
 * to 99 and hands the string to the live, movie or episode writer. These writers share region,
 * title, pick and attribute to form names and quoted tvg attributes. episodeEntry keeps its
 * current series in members between calls, so its episodes form runs even when other kinds come
 * between them.
 */
#pragma once

// Makes provider-like M3U playlists for benchmarks and load tests: an #EXTM3U header with a
// guide URL, live channels, movies and series episodes with realistic names, groups and tvg
// attributes, plus the odd section header, #EXTGRP line, entity and junk line that real
// playlists carry. Deterministic for a given seed.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace zelvani::bench {

class M3uGenerator
{
public:
    // The seed is the starting counter of next, so equal seeds with equal call sequences give
    // identical text.
    explicit M3uGenerator(std::uint64_t seed = 42) : m_state(seed) {}

    // About 156 bytes per entry, as provider playlists run.
    QByteArray playlist(int entries)
    {
        std::string out;
        // The reserve is a little above the typical entry size, so appends rarely reallocate. With
        // zero entries the result is only the header line.
        out.reserve(size_t(entries) * 170 + 256);
        out += "#EXTM3U url-tvg=\"http://epg.example.net/xmltv.php?username=u7781&password=k29x\" "
               "x-tvg-url=\"http://epg.example.net/backup.xml\"\n";
        // Each kind counts its own entries, and those counts number the stream URLs, so URLs of
        // one kind never collide.
        int live = 0;
        int movie = 0;
        int seriesEpisode = 0;
        for (int i = 0; i < entries; ++i) {
            // With pick in 0..41 the entry is live (42%), in 42..74 a movie (33%), and in 75..99
            // an episode (25%). A section header needs pick 0, which is also below 42, so a header
            // is always followed by a live entry and never opens the file.
            const int pick = int(next() % 100);
            if (pick < 1 && i > 0)
                sectionHeader(out);
            if (pick < 42)
                liveEntry(out, live++);
            else if (pick < 75)
                movieEntry(out, movie++);
            else
                episodeEntry(out, seriesEpisode++);
            // This is a separate draw taken on every entry, so about one entry in 500 is followed
            // by a junk line. Removing the draw would change all later output.
            if (next() % 500 == 0)
                out += "junk line without meaning\n";
        }
        // The bytes are copied into the QByteArray, and the std::string is freed on return.
        return QByteArray(out.data(), qsizetype(out.size()));
    }

private:
    // Per-country spellings: the suffix for tvg-id, the prefix for display names, and the group
    // prefix used only in group-title.
    struct Region {
        const char *code;   // tvg id suffix
        const char *prefix; // how the provider writes it in front of names
        const char *groupPrefix;
    };

    // Every random choice in the class comes from here, so the order in which helpers call it
    // fixes the output.
    std::uint64_t next()
    {
        // splitmix64
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // The index is a 64-bit draw modulo N, so each element is chosen with nearly equal odds.
    template <size_t N> const char *pick(const std::array<const char *, N> &list) { return list[next() % N]; }

    // The result refers into a function-static array, so the pointer stored in m_seriesRegion
    // stays valid for the program's life.
    const Region &region()
    {
        static const std::array<Region, 14> regions{{
            {"uk", "UK: ", "UK | "},
            {"us", "US: ", "US | "},
            {"fr", "|FR| ", "|FR| "},
            {"de", "DE: ", "DE | "},
            {"es", "ES - ", "ES | "},
            {"it", "IT: ", "IT | "},
            {"ar", "|AR| ", "AR | "},
            {"tr", "TR: ", "TR | "},
            {"nl", "NL: ", "NL | "},
            {"pl", "PL: ", "PL | "},
            {"pt", "[PT] ", "PT | "},
            {"ca", "CA: ", "CA | "},
            {"ex", "EXYU: ", "EX-YU | "},
            {"in", "IN: ", "INDIA | "},
        }};
        return regions[next() % regions.size()];
    }

    // The "The " prefix is drawn before the words, in one case of four. For example, title(2) may
    // give "The Iron Moon" or "Lost Valley", and title(0) gives "" or "The ".
    std::string title(int words)
    {
        static const std::array<const char *, 40> vocabulary{
            "Silent", "River",  "Night",  "Dark",   "Harbour", "Golden",  "Road",   "Last",  "City",   "Storm",
            "Winter", "Empire", "Shadow", "Little", "House",   "Fire",    "Broken", "Sky",   "Wild",   "Heart",
            "Iron",   "Secret", "Garden", "Lost",   "Kingdom", "Blue",    "Ocean",  "Crown", "Hidden", "Valley",
            "Red",    "Moon",   "Black",  "Island", "Summer",  "Machine", "Glass",  "Tiger", "Star",   "Legacy"};
        std::string text = next() % 4 == 0 ? "The " : "";
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                text += ' ';
            text += pick(vocabulary);
        }
        return text;
    }

    // Appends a space, the name and the double-quoted value, as in tvg-id="BBC.uk". The value is
    // written as given.
    static void attribute(std::string &out, const char *name, const std::string &value)
    {
        out += ' ';
        out += name;
        out += "=\"";
        out += value;
        out += '"';
    }

    void liveEntry(std::string &out, int index)
    {
        static const std::array<const char *, 24> channels{"BBC One",
                                                           "Sky Sports Main Event",
                                                           "beIN Sports 1",
                                                           "TF1",
                                                           "Canal+ Sport",
                                                           "RTL",
                                                           "ZDF",
                                                           "Rai Uno",
                                                           "Antena 3",
                                                           "MBC 1",
                                                           "CNN International",
                                                           "Cartoon Network",
                                                           "Nick Jr",
                                                           "ESPN 2",
                                                           "HBO",
                                                           "Discovery",
                                                           "National Geographic",
                                                           "Eurosport 1",
                                                           "DAZN 1",
                                                           "TRT 1",
                                                           "Al Jazeera",
                                                           "Fox News",
                                                           "Disney Channel",
                                                           "Movistar LaLiga"};
        static const std::array<const char *, 6> qualities{" HD", " FHD", " 4K", " SD", "", " HEVC"};
        static const std::array<const char *, 8> groups{"Entertainment", "Sports",      "News",  "Kids",
                                                        "Movies",        "Documentary", "Music", "General"};
        const Region &r = region();
        // The quality may be empty, as in "HBO", or a suffix, as in "Sky Sports Main Event FHD".
        const std::string channel = std::string(pick(channels)) + pick(qualities);
        const std::string name = r.prefix + channel;
        out += "#EXTINF:-1";
        // The id keeps the channel text up to its first space. "Sky Sports Main Event FHD" in
        // region uk gives "Sky.uk". "HBO" with no quality has no space, so find returns npos,
        // substr keeps the whole text and the id is "HBO.uk".
        attribute(out, "tvg-id", channel.substr(0, channel.find(' ')) + "." + r.code);
        // tvg-name appears in two entries of three and tvg-logo in three of four. Logo numbers are
        // index modulo 900, so logos repeat every 900 live entries.
        if (next() % 3 != 0)
            attribute(out, "tvg-name", name);
        if (next() % 4 != 0)
            attribute(out, "tvg-logo", "http://lg.host.net/" + std::to_string(index % 900) + ".png");
        // In one entry of twenty, the group moves from the group-title attribute to an #EXTGRP
        // line after the name. The flag is drawn once so that both places agree.
        const bool groupLine = next() % 20 == 0;
        if (!groupLine)
            attribute(out, "group-title", std::string(r.groupPrefix) + pick(groups));
        out += ',';
        out += name;
        if (groupLine)
            out += std::string("\n#EXTGRP:") + pick(groups);
        out += "\nhttp://tv.host.net/live/u7/k2/" + std::to_string(100000 + index) + ".ts\n";
    }

    void movieEntry(std::string &out, int index)
    {
        static const std::array<const char *, 8> genres{
            "Action", "Drama", "Comedy", "Horror", "Family", "Thriller", "Sci-Fi &amp; Fantasy", "Top 2024"};
        const Region &r = region();
        std::string name = r.prefix + title(1 + int(next() % 3));
        if (next() % 3 != 0)
            name += " (" + std::to_string(1960 + int(next() % 66)) + ")";
        out += "#EXTINF:-1";
        if (next() % 2 == 0)
            attribute(out, "tvg-name", name);
        // The poster number is a fresh draw, not tied to index, so movies share no logo pattern.
        attribute(out, "tvg-logo", "http://img.host.net/" + std::to_string(next() % 1000000) + ".jpg");
        attribute(out, "group-title", std::string(r.groupPrefix) + pick(genres));
        out += ',';
        out += name;
        // One movie in four gets an .mp4 URL and the rest get .mkv.
        out += "\nhttp://tv.host.net/movie/u7/k2/" + std::to_string(200000 + index) +
               (next() % 4 == 0 ? ".mp4\n" : ".mkv\n");
    }

    // A new run starts when m_episodesLeft is zero. It picks a region and a one- or two-word name,
    // sets a length of 4 to 33 and starts at S01. The season rolls over after episode 10, so a run
    // of 23 gives S01 E01 to E10, S02 E01 to E10, then S03 E01 to E03.
    void episodeEntry(std::string &out, int index)
    {
        // Episodes come in runs, as providers list them.
        if (m_episodesLeft == 0) {
            m_seriesRegion = &region();
            m_seriesName = title(1 + int(next() % 2));
            m_episodesLeft = 4 + int(next() % 30);
            m_season = 1;
            m_episode = 0;
        }
        --m_episodesLeft;
        if (++m_episode > 10) {
            ++m_season;
            m_episode = 1;
        }
        char marker[16];
        // Runs are at most 33 episodes long, so the season stays at 4 or below and the episode at
        // 10 or below. Both marker forms, such as " S02 E07" and " S02E07", fit the 16-byte
        // buffer.
        std::snprintf(marker, sizeof marker, next() % 2 ? " S%02d E%02d" : " S%02dE%02d", m_season, m_episode);
        const std::string name = m_seriesRegion->prefix + m_seriesName + marker;
        out += "#EXTINF:-1";
        if (next() % 2 == 0)
            attribute(out, "tvg-name", name);
        attribute(out, "tvg-logo",
                  "http://img.host.net/s" + std::to_string(std::hash<std::string>{}(m_seriesName) % 100000) + ".jpg");
        attribute(out, "group-title", std::string(m_seriesRegion->groupPrefix) + "Series");
        out += ',';
        out += name;
        out += "\nhttp://tv.host.net/series/u7/k2/" + std::to_string(300000 + index) + ".mkv\n";
    }

    // Writes a decorative #EXTINF line with no attributes, then a placeholder stream URL ending in
    // 0.ts.
    void sectionHeader(std::string &out)
    {
        static const std::array<const char *, 4> headers{"#EXTINF:-1,##### SPORTS #####",
                                                         "#EXTINF:-1,===== NEWS =====", "#EXTINF:-1,●● MUSIC ●●",
                                                         "#EXTINF:-1,***** 24/7 *****"};
        out += pick(headers);
        out += "\nhttp://tv.host.net/live/u7/k2/0.ts\n";
    }

    std::uint64_t m_state;
    // Null until the first episode. After that it points into the static regions array.
    const Region *m_seriesRegion = nullptr;
    std::string m_seriesName;
    // Zero means the next episode starts a new series run.
    int m_episodesLeft = 0;
    int m_season = 1;
    int m_episode = 0;
};

} // namespace zelvani::bench
