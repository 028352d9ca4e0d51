#pragma once

// The guide's bytes as the element reader takes them: UTF-8. The encoding is found once, at the
// start of the document, and holds for all of it: a byte-order mark decides (UTF-8, UTF-16 LE or
// BE); else the encoding the XML declaration names; else UTF-8. A declared encoding that is not
// known is read as UTF-8 (malformed sequences replaced). UTF-8 goes to the reader untouched; any
// other encoding is converted on the way, in order, so a character cut by the end of one block
// is completed by the next.

#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace zelvani {

class XmltvScanner;

class XmltvInput
{
public:
    explicit XmltvInput(XmltvScanner &scanner);
    ~XmltvInput();
    XmltvInput(const XmltvInput &) = delete;
    XmltvInput &operator=(const XmltvInput &) = delete;

    // Same contract as XmltvScanner::scan: returns how many bytes it consumed; the rest must be
    // passed again at the front of the next call. With atEnd, everything is consumed.
    std::size_t feed(const char *data, std::size_t size, bool atEnd);

private:
    enum class Encoding : std::uint8_t { Undecided, Utf8, Latin1, Windows1252, Decoder };

    bool decide(const char *data, std::size_t size, bool atEnd);
    void useDeclared(std::string_view name, std::string_view declaration);
    // Room for `bytes` more after the converted bytes the reader has not consumed yet.
    char *reserve(std::size_t bytes);
    std::size_t convert(const char *data, std::size_t size, bool atEnd);

    XmltvScanner &m_scanner;
    Encoding m_encoding = Encoding::Undecided;
    std::optional<QStringDecoder> m_decoder;
    char16_t m_highSurrogate = 0; // the first half of a pair whose second half is still to come

    std::unique_ptr<char[]> m_utf8; // converted bytes; the reader's unconsumed rest at the front
    std::size_t m_utf8Size = 0;
    std::size_t m_utf8Capacity = 0;
    std::unique_ptr<char16_t[]> m_wide; // a decoder's output before it becomes UTF-8
    std::size_t m_wideCapacity = 0;
};

} // namespace zelvani
