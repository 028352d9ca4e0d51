#pragma once

// Big JSON list files of provider catalogues, read a window at a time: the elements of the
// top-level array are found by a scanner that carries its state from one window to the next,
// gathered into slices of whole elements and parsed by simdjson across a pool of threads. What
// is held at any time is one window, the slices being parsed and the records kept: never the
// whole file, never the blanks between elements, and never an element past its limits (a text
// over 1 MiB, or 16 MiB in all), which is skipped as it goes by.

#include "textarena.h"

#include <QList>
#include <QString>

#include <simdjson.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zelvani::jsonlists {

using simdjson::dom::element;

struct ListLimits {
    size_t maxText = size_t(1) << 20;    // bytes of one string as written, escapes included
    size_t maxElement = size_t(16) << 20; // bytes of one element as written
};

// Where a JSON value ends, over data that arrives in pieces: the state carries over from one
// piece to the next, so nothing is scanned twice and nothing has to be kept to go on.
class ElementScanner
{
public:
    explicit ElementScanner(size_t maxText = ListLimits().maxText) : m_maxText(maxText) {}

    // Starts a new element.
    void reset()
    {
        m_depth = 0;
        m_inString = false;
        m_escaped = false;
        m_stringBytes = 0;
        m_overlong = false;
    }
    // Scans data[from, size): the index of the ',' or closing bracket at the element's own level
    // that ends it, or none when the piece ends first.
    std::optional<size_t> scan(const char *data, size_t from, size_t size);
    // A string of the element is longer than the limit (so far, or finished).
    bool overlong() const { return m_overlong; }

private:
    size_t m_maxText;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_overlong = false;
    size_t m_stringBytes = 0;
};

// What a list file's elements go to. begin() and end() run on the reading thread, around each
// batch; build() runs across the pool's threads, once per element of the batch, each with the
// text arena of its thread.
class ListSink
{
public:
    virtual ~ListSink() = default;
    // Room for `count` more elements (numbered 0..count-1 in build); `expected` guesses the
    // whole list's length.
    virtual void begin(size_t count, size_t expected) = 0;
    virtual void build(const element &item, size_t index, TextArena &text) = 0;
    virtual void end() = 0;
};

// The window, the slice parsers and their text arenas: kept for all the lists of one build and
// let go together (the texts made stay valid: they hold their blocks).
class ListStreamer
{
public:
    struct Outcome {
        bool isList = false;  // a complete top-level array: its elements went to the sink
        qint64 units = 0;     // the file's length in UTF-16 code units (all of it, list or not)
        qint64 skipped = 0;   // elements over the limits
    };

    explicit ListStreamer(ListLimits limits = {});
    ~ListStreamer();
    ListStreamer(const ListStreamer &) = delete;
    ListStreamer &operator=(const ListStreamer &) = delete;

    // Reads a list file into the sink. A body is a list when its first byte after blanks (and a
    // byte-order mark) is '['; anything else, a file that breaks anywhere and a missing file
    // are not. When it is not, what the sink was given is to be thrown away, and the rest of the
    // file is read on for its length only when `lengthOfAnyBody` (else `units` counts what was
    // read until then).
    Outcome read(const QString &path, ListSink &sink, bool lengthOfAnyBody = true);

    struct Parser;

private:
    // A parser from the pool, or a new one sized for slices of a file of `fileSize` bytes.
    std::unique_ptr<Parser> take(size_t fileSize);
    void give(std::unique_ptr<Parser> parser);

    ListLimits m_limits;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Parser>> m_free;
};

// Records made from a list's elements in their order; `make` (element, record, arena) answers
// false to leave one out. Elements that are not objects are left out.
template <typename Record, typename Make>
class RecordSink final : public ListSink
{
public:
    explicit RecordSink(Make &make) : m_make(make) {}

    void begin(size_t count, size_t expected) override
    {
        if (m_records.isEmpty()) {
            // Room for the whole list as guessed: pages of a large reservation that stay unused
            // are never touched and cost nothing.
            m_records.reserve(qsizetype(std::max(expected, count)));
        }
        m_base = m_records.size();
        m_records.resize(m_base + qsizetype(count));
        m_kept.assign(count, 0);
        m_place = m_records.data() + m_base;
    }
    void build(const element &item, size_t index, TextArena &text) override
    {
        if (item.is_object())
            m_kept[index] = m_make(item, m_place[index], text);
    }
    void end() override
    {
        // Closes the gaps of the elements left out, keeping the order.
        qsizetype out = m_base;
        for (size_t i = 0; i < m_kept.size(); ++i) {
            if (!m_kept[i])
                continue;
            if (out != m_base + qsizetype(i))
                m_records[out] = std::move(m_place[i]);
            ++out;
        }
        m_records.resize(out);
    }

    QList<Record> take() { return std::move(m_records); }

private:
    Make &m_make;
    QList<Record> m_records;
    std::vector<char> m_kept;
    qsizetype m_base = 0;
    Record *m_place = nullptr;
};

template <typename Record, typename Make>
std::optional<QList<Record>> readRecords(ListStreamer &streamer, const QString &path, Make &make,
                                         ListStreamer::Outcome &outcome, bool lengthOfAnyBody = true)
{
    RecordSink<Record, Make> sink(make);
    outcome = streamer.read(path, sink, lengthOfAnyBody);
    if (!outcome.isList)
        return std::nullopt;
    return sink.take();
}

} // namespace zelvani::jsonlists
