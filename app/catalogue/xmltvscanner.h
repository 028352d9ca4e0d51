#pragma once

// The element reader behind parseXmltvGuide. It reads the markup of the guide as XML does, not
// lines: attributes of <channel> and <programme> and the text of display-name, title and desc may
// span lines, any white space may follow an element name, comments, processing instructions and
// the document type are skipped and CDATA sections are unwrapped; a run of white space holding a
// line break inside a title or description becomes one space. On a well-formed guide it keeps
// what an XML parser gives for these fields, whatever the layout. It builds no tree: outside the
// fields it reads, it only hops from one "<" to the next.

#include "epgguide.h"
#include "textarena.h"
#include "xmltvtext.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvani {

class XmltvScanner
{
public:
    // Longest piece of markup kept for a later call (a tag cut by the end of the data); a longer
    // tag is dropped, so memory stays bounded.
    static constexpr std::size_t maxPendingBytes = std::size_t(1) << 20;
    // Longest text kept for one field; a longer one is dropped.
    static constexpr std::size_t maxTextBytes = std::size_t(1) << 20;

    explicit XmltvScanner(qint64 nowMs);

    // Reads `data`; returns how many bytes it consumed. The rest (an unfinished tag, at most
    // maxPendingBytes) must be passed again at the front of the next call. With atEnd,
    // everything is consumed.
    std::size_t scan(const char *data, std::size_t size, bool atEnd);

    // Sorts every channel by start and hands the guide over.
    EpgGuide finish();

private:
    enum class Mode : std::uint8_t { Markup, Comment, Cdata, Instruction, Declaration, DroppedTag };
    enum class Field : std::uint8_t { None, DisplayName, Title, Description };

    struct Bucket {
        QString channelId;
        QList<EpgProgramme> programmes;
        qint64 lastStartMs = 0;
        bool inOrder = true; // the programmes came by start
    };

    // One markup item at `p` (which points at "<"): how far it goes, or nullptr when the data
    // ends before it can be read.
    const char *markup(const char *p, const char *end, bool atEnd);
    const char *skipSpecial(const char *p, const char *end);
    const char *startTag(const char *p, const char *end, bool atEnd);
    const char *endTag(const char *p, const char *end, bool atEnd);

    void channelStart(std::string_view tag, bool selfClosing);
    void programmeStart(std::string_view tag, bool selfClosing);
    void fieldStart(Field field, bool selfClosing);
    void fieldEnd();
    void appendText(const char *begin, const char *end);
    void endTextSegment();
    void finishProgramme();
    void resetProgramme();
    void addKey(const QString &key, const QString &channelId);
    int bucketFor(std::string_view rawChannel);

    qint64 m_windowStartMs;
    qint64 m_windowEndMs;

    Mode m_mode = Mode::Markup;
    int m_declarationDepth = 0; // "[" levels of a document type's internal subset

    QString m_channel;
    bool m_inChannel = false;

    bool m_collecting = false;
    int m_bucket = -1;
    qint64 m_startMs = 0;
    qint64 m_stopMs = 0;
    QString m_title;
    QString m_description;

    Field m_field = Field::None; // the field whose text is being read
    int m_fieldDepth = 0;        // elements open inside it
    bool m_fieldTooLong = false;
    std::string m_text;             // the field's text, as XML gives it up to m_segmentStart
    std::size_t m_segmentStart = 0; // where the text after the last markup begins

    TextArena m_texts; // the titles and descriptions, in shared blocks
    std::string m_lastRawChannel;
    int m_lastBucket = -1;
    std::vector<Bucket> m_buckets;
    QHash<QString, int> m_bucketById;
    QHash<QString, QString> m_channelIdByKey;
    qsizetype m_count = 0;
};

} // namespace zelvani
