/*
 * Turns raw UTF-8 from an XMLTV guide into values. It decodes XML character and entity references
 * in place, normalises attribute values, reads XMLTV times into seconds or milliseconds since the
 * epoch, and reduces title and description text to what the guide shows. The attribute helpers
 * first check whether a value needs XML treatment at all, and plain time values go straight to the
 * byte-level parser. Field text is collapsed and trimmed in the caller's buffer before a single
 * conversion through the arena.
 */
#include "xmltvtext.h"

#include "textarena.h"
#include "xmltvparser.h"

#include <algorithm>
#include <cstring>

namespace zelvani {

namespace xmltvtext {

namespace {

// Trims ASCII white space, vertical tab and form feed included, from both ends of the view without
// copying; an all-space view becomes empty.
std::string_view trimAscii(std::string_view text)
{
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The Char production of XML: tab, line feed, carriage return and the Unicode ranges minus
// surrogates, U+FFFE and U+FFFF; a numeric reference naming anything else stays as written.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character that the reference at `text[at]` ("&...;") stands for in XML, and its length;
// none for anything XML does not define (left as written).
std::optional<std::pair<char32_t, std::size_t>> xmlReference(std::string_view text, std::size_t at)
{
    // The ";" is looked for only in the next 12 bytes, so a stray "&" costs a bounded look and is
    // left as written. Example: for "&#x10FFFF;" the ";" sits at offset 8 of that window.
    const std::size_t found = text.substr(at + 1, 12).find(';');
    if (found == std::string_view::npos)
        return std::nullopt;
    const std::size_t semicolon = at + 1 + found;
    const std::string_view name = text.substr(at + 1, semicolon - at - 1);
    // Covers "&" through ";": 5 for "&amp;", 10 for "&#x10FFFF;".
    const std::size_t length = semicolon - at + 1;
    static constexpr std::pair<std::string_view, char32_t> named[] = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}};
    for (const auto &[entity, c] : named)
        if (name == entity)
            return std::pair{c, length};
    // Only a numeric reference is left to try: "#" plus at least one more character.
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
    // Only a lower-case "x" marks hexadecimal; "&#X41;" fails the digit check below and stays as
    // written.
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty())
        return std::nullopt;
    char32_t c = 0;
    for (const char d : digits) {
        int value;
        if (d >= '0' && d <= '9')
            value = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            value = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            value = d - 'A' + 10;
        else
            return std::nullopt;
        c = c * (hex ? 16 : 10) + char32_t(value);
        // Checking after every digit keeps the value from overflowing: it is at most 0x10FFFF
        // before the next step, and one more digit gives at most 0x10FFFFF.
        if (c > 0x10FFFF)
            return std::nullopt;
    }
    // Drops NUL, the other C0 controls and surrogates such as "&#xD800;", which XML does not allow
    // even through a reference.
    if (!isXmlChar(c))
        return std::nullopt;
    return std::pair{c, length};
}

// True when the raw value needs no XML normalisation: no reference, no tab or line break to turn
// into a space, and only ASCII bytes.
bool plainAttribute(std::string_view raw)
{
    return std::none_of(raw.begin(), raw.end(), [](char c) {
        return c == '&' || c == '\t' || c == '\n' || c == '\r' || std::uint8_t(c) >= 0x80;
    });
}

} // namespace

void decodeXmlReferences(std::string &text, std::size_t from)
{
    std::size_t at = text.find('&', from);
    if (at == std::string::npos)
        return;
    // In place: a character never takes more bytes than the reference that names it, so what is
    // written stays behind what is still to be read.
    char *const bytes = text.data();
    const std::size_t size = text.size();
    std::size_t out = at;
    // Each pass handles the "&" at `at`, then moves the run up to the next "&" down in one
    // memmove. Example: "a&lt;b&amp;c" becomes "a<b&c".
    while (at < size) {
        if (const auto reference = xmlReference(std::string_view(bytes, size), at)) {
            out = std::size_t(putUtf8(bytes + out, reference->first) - bytes);
            at += reference->second;
        } else {
            // An "&" that names nothing, such as "&nbsp;" or a bare "&", is copied and the scan
            // moves on one byte.
            bytes[out++] = bytes[at++];
        }
        const void *next = std::memchr(bytes + at, '&', size - at);
        const std::size_t stop = next ? std::size_t(static_cast<const char *>(next) - bytes) : size;
        std::memmove(bytes + out, bytes + at, stop - at);
        out += stop - at;
        at = stop;
    }
    // Drops the bytes freed by references that were longer than their characters.
    text.resize(out);
}

QString attributeText(std::string_view raw)
{
    // Works on a copy, and spaces are set before decoding, so a tab written as "&#9;" stays a tab,
    // as XML attribute normalisation keeps it.
    std::string value(raw);
    for (char &c : value)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    decodeXmlReferences(value, 0);
    return fromUtf8(value);
}

std::optional<qint64> timeMs(std::string_view raw)
{
    // A value with a reference, a tab, a line break or a non-ASCII byte goes through attributeText
    // and parseXmltvTime; a plain one is read from its bytes.
    if (!plainAttribute(raw)) {
        const auto time = parseXmltvTime(attributeText(raw));
        return time ? std::optional<qint64>(time->toMSecsSinceEpoch()) : std::nullopt;
    }
    const auto seconds = parseXmltvSeconds(trimAscii(raw));
    return seconds ? std::optional<qint64>(*seconds * 1000) : std::nullopt;
}

QString channelIdFrom(std::string_view raw)
{
    // QString::toLower is not limited to ASCII, so ids that differ only in letter case reach the
    // same key.
    return attributeText(raw).trimmed().toLower();
}

} // namespace xmltvtext

namespace {

using xmltvtext::isAsciiSpace;
using xmltvtext::isXmlSpace;

// In place: each run of white space that holds a line break made one space, ASCII white space
// trimmed at both ends (other white space is left to QString::trimmed).
void collapseFieldSpace(std::string &text)
{
    // Finds the ASCII-trimmed range first; the text is rewritten only when that range holds a line
    // break, and otherwise two erases are enough.
    std::size_t begin = 0, end = text.size();
    while (begin < end && isAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(text[end - 1]))
        --end;
    const bool lineBreak = std::memchr(text.data() + begin, '\n', end - begin) || std::memchr(text.data() + begin, '\r', end - begin);
    if (lineBreak) {
        std::size_t out = 0;
        // Non-space bytes are copied one by one; a run of XML white space becomes one space if it
        // holds "\n" or "\r" and is kept byte for byte otherwise. Example: "a \n\tb  c" becomes "a
        // b  c".
        for (std::size_t i = begin; i < end;) {
            if (!isXmlSpace(text[i])) {
                text[out++] = text[i++];
                continue;
            }
            std::size_t j = i;
            bool lineBreak = false;
            for (; j < end && isXmlSpace(text[j]); ++j)
                lineBreak = lineBreak || text[j] == '\n' || text[j] == '\r';
            if (lineBreak) {
                text[out++] = ' ';
            } else {
                std::memmove(text.data() + out, text.data() + i, j - i);
                out += j - i;
            }
            i = j;
        }
        text.resize(out);
        return;
    }
    // Erasing the tail first keeps `begin` valid for the second erase.
    text.erase(end);
    text.erase(0, begin);
}

int digit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// Reads exactly `count` ASCII digits from `at`; a sign or space fails. Every caller here first
// checks that these bytes lie inside `text`.
bool digits(std::string_view text, std::size_t at, std::size_t count, int &value)
{
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const int d = digit(text[i]);
        if (d < 0)
            return false;
        value = value * 10 + d;
    }
    return true;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule. The month must be 1 to 12, which parseXmltvSeconds checks before calling.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}



} // namespace

std::optional<qint64> parseXmltvSeconds(std::string_view text)
{
    // YYYYMMDDhhmm, 12 digits, is the least accepted; the seconds are optional.
    if (text.size() < 12)
        return std::nullopt;
    int year, month, day, hour, minute, second = 0;
    if (!digits(text, 0, 4, year) || !digits(text, 4, 2, month) || !digits(text, 6, 2, day)
        || !digits(text, 8, 2, hour) || !digits(text, 10, 2, minute))
        return std::nullopt;
    std::size_t at = 12;
    // A failed read can leave a partial value in `second`, so it is reset and the offset search
    // starts right after the minutes.
    if (text.size() >= 14 && digits(text, 12, 2, second))
        at = 14;
    else
        second = 0;
    // Year 0 and below, a day the month lacks such as 30 February, hour 24 and second 60 are all
    // refused.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;
    qint64 seconds = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
    // Optional "\s*[+-]hhmm"; anything else after the time is ignored.
    std::size_t sign = at;
    while (sign < text.size() && xmltvtext::isAsciiSpace(text[sign]))
        ++sign;
    int offsetHours, offsetMinutes;
    if (sign + 5 <= text.size() && (text[sign] == '+' || text[sign] == '-') && digits(text, sign + 1, 2, offsetHours)
        && digits(text, sign + 3, 2, offsetMinutes)) {
        const qint64 offset = (offsetHours * 60 + offsetMinutes) * 60;
        // The offset is local time's lead over UTC, so it is subtracted: "+0130" takes off 5400
        // seconds and "-0500" adds 18000.
        seconds += text[sign] == '+' ? -offset : offset;
    }
    return seconds;
}

QString xmltvFieldText(std::string &utf8, TextArena &arena)
{
    // Collapses in the caller's buffer and converts once. Only afterwards does it trim white space
    // that ASCII trimming misses, such as a no-break space, since that check needs the decoded
    // characters.
    collapseFieldSpace(utf8);
    QString text = arena.fromUtf8(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    if (!text.isEmpty() && (text.at(0).isSpace() || text.at(text.size() - 1).isSpace()))
        text = text.trimmed(); // white space beyond ASCII at an end
    return text;
}

QString xmltvFieldText(std::string_view utf8)
{
    // Copies the view and uses a small arena of its own for this one text.
    std::string text(utf8);
    TextArena arena(64);
    return xmltvFieldText(text, arena);
}

} // namespace zelvani
