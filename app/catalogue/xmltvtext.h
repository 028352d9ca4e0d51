#pragma once

// The text side of reading a guide: XML references, attribute values, XMLTV times and the field
// texts as the guide shows them. Byte views are UTF-8.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace zelvani {

// Seconds since the epoch of an XMLTV time already trimmed; none when unreadable.
std::optional<qint64> parseXmltvSeconds(std::string_view text);

class TextArena;

// A title or description as the guide shows it, from its UTF-8 text as XML gives it (references
// already decoded, once): each run of white space that holds a line break made one space, trimmed.
QString xmltvFieldText(std::string_view utf8);
// The same, reworking `utf8` in place, with the characters in `arena`.
QString xmltvFieldText(std::string &utf8, TextArena &arena);

namespace xmltvtext {

inline bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

inline QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline bool isAsciiSpace(char c)
{
    return isXmlSpace(c) || c == '\v' || c == '\f';
}

// Writes `c` as UTF-8 at `out`; answers where it ends.
inline char *putUtf8(char *out, char32_t c)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// Decodes the XML references of text[from..] in place (the text only gets shorter); anything XML
// does not define stays as written.
void decodeXmlReferences(std::string &text, std::size_t from);
// An attribute value as XML gives it: tabs and line breaks as spaces, references decoded.
QString attributeText(std::string_view raw);
// An XMLTV time attribute in milliseconds since the epoch; none when unreadable.
std::optional<qint64> timeMs(std::string_view raw);
// A channel id as the guide's lookups key it: trimmed, lower case.
QString channelIdFrom(std::string_view raw);

// Calls visit(name, raw value) for each attribute of a start tag (the text after its name).
template <typename Visit>
void forEachAttribute(std::string_view tag, Visit visit)
{
    std::size_t i = 0;
    const std::size_t n = tag.size();
    while (i < n) {
        while (i < n && isXmlSpace(tag[i]))
            ++i;
        const std::size_t nameStart = i;
        while (i < n && tag[i] != '=' && !isXmlSpace(tag[i]) && tag[i] != '/' && tag[i] != '>')
            ++i;
        const std::string_view name = tag.substr(nameStart, i - nameStart);
        while (i < n && isXmlSpace(tag[i]))
            ++i;
        if (i >= n || tag[i] != '=') {
            if (name.empty())
                ++i; // a stray character
            continue;
        }
        ++i;
        while (i < n && isXmlSpace(tag[i]))
            ++i;
        if (i >= n || (tag[i] != '"' && tag[i] != '\''))
            continue;
        const char quote = tag[i];
        const std::size_t valueStart = ++i;
        const std::size_t valueEnd = tag.find(quote, valueStart);
        if (valueEnd == std::string_view::npos)
            return;
        visit(name, tag.substr(valueStart, valueEnd - valueStart));
        i = valueEnd + 1;
    }
}

} // namespace xmltvtext

} // namespace zelvani
