#include "xmltvtext.h"

#include "xmltvparser.h"

#include <algorithm>

namespace zelvani {

namespace xmltvtext {

namespace {

bool isAsciiSpace(char c)
{
    return isXmlSpace(c) || c == '\v' || c == '\f';
}

std::string_view trimAscii(std::string_view text)
{
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character that the reference at `text[at]` ("&...;") stands for in XML, and its length;
// none for anything XML does not define (left as written).
std::optional<std::pair<char32_t, std::size_t>> xmlReference(std::string_view text, std::size_t at)
{
    const std::size_t semicolon = text.find(';', at + 1);
    if (semicolon == std::string_view::npos || semicolon - at > 12)
        return std::nullopt;
    const std::string_view name = text.substr(at + 1, semicolon - at - 1);
    const std::size_t length = semicolon - at + 1;
    static constexpr std::pair<std::string_view, char32_t> named[] = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}};
    for (const auto &[entity, c] : named)
        if (name == entity)
            return std::pair{c, length};
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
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
        if (c > 0x10FFFF)
            return std::nullopt;
    }
    if (!isXmlChar(c))
        return std::nullopt;
    return std::pair{c, length};
}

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
    std::string out(text, 0, at);
    while (at < text.size()) {
        if (text[at] == '&') {
            if (const auto reference = xmlReference(text, at)) {
                appendUtf8(out, reference->first);
                at += reference->second;
                continue;
            }
        }
        out += text[at++];
    }
    text = std::move(out);
}

QString attributeText(std::string_view raw)
{
    std::string value(raw);
    for (char &c : value)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    decodeXmlReferences(value, 0);
    return fromUtf8(value);
}

std::optional<qint64> timeMs(std::string_view raw)
{
    if (!plainAttribute(raw)) {
        const auto time = parseXmltvTime(attributeText(raw));
        return time ? std::optional<qint64>(time->toMSecsSinceEpoch()) : std::nullopt;
    }
    const auto seconds = parseXmltvSeconds(trimAscii(raw));
    return seconds ? std::optional<qint64>(*seconds * 1000) : std::nullopt;
}

QString channelIdFrom(std::string_view raw)
{
    return attributeText(raw).trimmed().toLower();
}

} // namespace xmltvtext

namespace {

int digit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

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
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}



} // namespace

std::optional<qint64> parseXmltvSeconds(std::string_view text)
{
    if (text.size() < 12)
        return std::nullopt;
    int year, month, day, hour, minute, second = 0;
    if (!digits(text, 0, 4, year) || !digits(text, 4, 2, month) || !digits(text, 6, 2, day)
        || !digits(text, 8, 2, hour) || !digits(text, 10, 2, minute))
        return std::nullopt;
    std::size_t at = 12;
    if (text.size() >= 14 && digits(text, 12, 2, second))
        at = 14;
    else
        second = 0;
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
        seconds += text[sign] == '+' ? -offset : offset;
    }
    return seconds;
}

QString xmltvFieldText(QString text)
{
    if (text.contains(u'\n') || text.contains(u'\r')) {
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size();) {
            const QChar c = text[i];
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') {
                out += c;
                ++i;
                continue;
            }
            qsizetype j = i;
            bool lineBreak = false;
            while (j < text.size() && (text[j] == u' ' || text[j] == u'\t' || text[j] == u'\n' || text[j] == u'\r')) {
                lineBreak = lineBreak || text[j] == u'\n' || text[j] == u'\r';
                ++j;
            }
            if (lineBreak)
                out += u' ';
            else
                out += QStringView(text).sliced(i, j - i);
            i = j;
        }
        text = std::move(out);
    }
    return text.trimmed();
}

} // namespace zelvani
