#pragma once

// Writes a realistic generated XMLTV guide (pretty-printed, the usual provider layout):
// channels x days of programmes of 20 to 205 minutes with titles, sub-titles, descriptions
// (some with entities and non-ASCII text), categories, episode numbers and icons; in UTF-8 or
// ISO-8859-1.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace xmltvgen {

struct Shape {
    int channels = 2000;
    int days = 7;
    std::int64_t startSeconds = 1715299200; // 2024-05-10 00:00:00 UTC
    bool minified = false;                  // no line breaks or indentation at all
    // One long line per block, as guide editors write them: each channel element on a line of its
    // own, and each channel's programmes together on one line.
    bool linePerBlock = false;
    // Declared and written as ISO-8859-1 (every character of the generated texts is in it).
    bool latin1 = false;
};

// UTF-8 to ISO-8859-1, for texts that only hold characters of it.
inline std::string toLatin1(const char *data, std::size_t size)
{
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0xC0 && i + 1 < size) {
            out += char(((c & 0x1F) << 6) | (static_cast<unsigned char>(data[++i]) & 0x3F));
            continue;
        }
        out += char(c);
    }
    return out;
}

// Drops line breaks and the indentation after them; pieces always end at a line break.
inline std::string minify(const char *data, std::size_t size)
{
    std::string out;
    out.reserve(size);
    bool lineStart = true;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            lineStart = true;
            continue;
        }
        if (lineStart && c == ' ')
            continue;
        lineStart = false;
        out += c;
    }
    return out;
}

class Random
{
public:
    explicit Random(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return std::uint32_t(m_state >> 11);
    }
    int below(int n) { return int(next() % std::uint32_t(n)); }

private:
    std::uint64_t m_state;
};

inline void appendTime(std::string &out, std::int64_t seconds)
{
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d +0000", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    out += text;
}

inline const char *pick(Random &random, const char *const *words, int count)
{
    return words[random.below(count)];
}

// Calls sink(data, size) with the document in pieces.
template<typename Sink>
void generate(const Shape &shape, Sink &&rawSink)
{
    const bool flat = shape.minified || shape.linePerBlock;
    const auto encodedSink = [&](const char *data, std::size_t size) {
        if (!shape.latin1)
            return rawSink(data, size);
        const std::string text = toLatin1(data, size);
        rawSink(text.data(), text.size());
    };
    const auto sink = [&](const char *data, std::size_t size) {
        if (!flat)
            return encodedSink(data, size);
        const std::string text = minify(data, size);
        encodedSink(text.data(), text.size());
    };
    // The end of a block in the one-line-per-block layout (nothing in the others).
    const auto endBlock = [&](std::string &out) {
        if (!shape.linePerBlock)
            return;
        sink(out.data(), out.size());
        out.clear();
        rawSink("\n", 1);
    };
    static const char *const kTitleWords[] = {"Evening", "News", "World", "Cup", "Live", "Kitchen", "Stories", "Planet",
                                              "Night", "Quiz", "Cinema", "Classic", "Weather", "Sports", "Journal", "Kids"};
    static const char *const kDescWords[] = {"the", "a", "team", "returns", "with", "new", "episodes", "about", "life",
                                             "in", "city", "while", "friends", "discover", "secrets", "of", "old",
                                             "house", "café", "Zürich", "prépare", "l'équipe", "&amp;", "story"};
    static const char *const kCategories[] = {"News", "Sports", "Movie", "Series", "Kids", "Documentary", "Music"};
    static const char *const kCountries[] = {"uk", "us", "fr", "de", "es", "it", "nl", "pt"};
    std::string out;
    out.reserve(1 << 20);
    out += shape.latin1 ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv generator-info-name=\"bench-generator\">\n";
    for (int c = 0; c < shape.channels; ++c) {
        const std::string id = "channel" + std::to_string(c) + "." + kCountries[c % 8];
        out += "  <channel id=\"" + id + "\">\n    <display-name lang=\"en\">" + kCountries[c % 8]
            + std::string(": Channel ") + std::to_string(c) + " HD</display-name>\n    <icon src=\"http://logos.example/"
            + std::to_string(c) + ".png\" />\n  </channel>\n";
        endBlock(out);
    }
    sink(out.data(), out.size());
    out.clear();
    Random random(42);
    const std::int64_t end = shape.startSeconds + std::int64_t(shape.days) * 86400;
    for (int c = 0; c < shape.channels; ++c) {
        const std::string id = "channel" + std::to_string(c) + "." + kCountries[c % 8];
        std::int64_t start = shape.startSeconds;
        int episode = 1;
        while (start < end) {
            const std::int64_t stop = start + 60 * (20 + 5 * random.below(38));
            out += "  <programme start=\"";
            appendTime(out, start);
            out += "\" stop=\"";
            appendTime(out, stop);
            out += "\" channel=\"" + id + "\">\n    <title lang=\"en\">";
            out += pick(random, kTitleWords, 16);
            out += ' ';
            out += pick(random, kTitleWords, 16);
            if (random.below(8) == 0)
                out += " &amp; Friends";
            out += "</title>\n    <sub-title lang=\"en\">Episode " + std::to_string(episode) + "</sub-title>\n";
            out += "    <desc lang=\"en\">";
            const int words = 20 + random.below(26);
            for (int w = 0; w < words; ++w) {
                if (w)
                    out += ' ';
                out += pick(random, kDescWords, 24);
            }
            out += ".</desc>\n    <category lang=\"en\">";
            out += pick(random, kCategories, 7);
            out += "</category>\n    <episode-num system=\"xmltv_ns\">" + std::to_string(episode / 20) + "."
                + std::to_string(episode % 20) + ".</episode-num>\n    <icon src=\"http://images.example/p/"
                + std::to_string(c) + "/" + std::to_string(episode) + ".jpg\" />\n  </programme>\n";
            start = stop;
            ++episode;
            if (out.size() > (1u << 20) - 4096) {
                sink(out.data(), out.size());
                out.clear();
            }
        }
        endBlock(out);
    }
    out += "</tv>\n";
    sink(out.data(), out.size());
}

// Writes the guide to `path` (gzip when asked); returns the uncompressed size, or -1.
inline long long writeGuide(const std::string &path, const Shape &shape, bool gzip)
{
    long long total = 0;
    if (gzip) {
        gzFile file = gzopen(path.c_str(), "wb6");
        if (!file)
            return -1;
        gzbuffer(file, 1 << 18);
        generate(shape, [&](const char *data, std::size_t size) {
            gzwrite(file, data, unsigned(size));
            total += (long long)size;
        });
        return gzclose(file) == Z_OK ? total : -1;
    }
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return -1;
    generate(shape, [&](const char *data, std::size_t size) {
        std::fwrite(data, 1, size, file);
        total += (long long)size;
    });
    return std::fclose(file) == 0 ? total : -1;
}

} // namespace xmltvgen
