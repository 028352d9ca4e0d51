#pragma once

// simdjson helpers of the Xtream readers: values as text and numbers, and a reader of a small
// whole file (the account answer). Lists are streamed (liststream.h).

#include <QString>
#include <QFile>
#include <QThreadPool>

#include <simdjson.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace zelvani::jsonlists {

using simdjson::dom::element;

QString qs(std::string_view text);
// A value "as text": strings as they are, numbers and booleans as written, null or absent as "".
QString textOf(const element &value);
QString textOf(simdjson::simdjson_result<element> field);
// An integer from a number or numeric text (see lenientInt); none otherwise or when absent.
std::optional<qint64> intOf(simdjson::simdjson_result<element> field);
bool has(const element &object, std::string_view key);

// Length of UTF-8 text in UTF-16 code units.
qint64 utf16Length(const char *data, size_t size);
// Makes `parser` ready for documents of up to `size` bytes when it is not: its stacks no deeper
// than such a document can nest (a bracket opens each level), so a small document costs small
// buffers. A larger document later grows it.
void sizeParser(simdjson::dom::parser &parser, size_t size);
// A padded buffer whose pages are asked for as huge pages: fewer first-touch faults.
std::unique_ptr<char[]> paddedBuffer(size_t size);
// The threads that parse slices of a list. Not the shared pool: the build that waits for them
// runs there, and a task waiting for tasks of its own pool waits for ever when that pool has a
// single thread.
QThreadPool &buildPool();

// A small file read whole into one padded buffer and parsed as one document (the account answer,
// whose download is capped; lists are streamed).
class JsonReader
{
public:
    // The document of the file, or none (no path, missing, blank or invalid JSON).
    std::optional<element> read(const QString &path)
    {
        if (path.isEmpty())
            return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) // read whole into m_buffer
            return std::nullopt;
        const qint64 size = file.size();
        sizeParser(m_parser, size_t(size));
        m_buffer = paddedBuffer(size_t(size));
        qint64 got = 0;
        while (got < size) {
            const qint64 n = file.read(m_buffer.get() + got, size - got);
            if (n <= 0)
                break;
            got += n;
        }
        m_sizeUnits = utf16Length(m_buffer.get(), size_t(got));
        if (isBlank(m_buffer.get(), size_t(got)))
            return std::nullopt;
        element document;
        if (m_parser.parse(m_buffer.get(), size_t(got), false).get(document) != simdjson::SUCCESS)
            return std::nullopt;
        return document;
    }

    // The length of the file read, in UTF-16 code units.
    qint64 sizeUnits() const { return m_sizeUnits; }

private:
    static bool isBlank(const char *data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            if (!std::isspace(uchar(data[i])))
                return false;
        return true;
    }

    std::unique_ptr<char[]> m_buffer;
    simdjson::dom::parser m_parser;
    qint64 m_sizeUnits = 0;
};

} // namespace zelvani::jsonlists
