#include "xmltvparser.h"

#include "textclassify.h"
#include "textscan.h"
#include "xmltvinput.h"
#include "xmltvscanner.h"

#include <QFile>
#include <QRegularExpression>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace zelvani {

namespace {

constexpr std::size_t kChunkBytes = std::size_t(1) << 20;
constexpr std::size_t kCompressedChunkBytes = std::size_t(256) << 10;

// Feeds the reader from a reusable buffer: an unfinished tag moves to the front and the next
// block is read behind it.
class ScanBuffer
{
public:
    // `expected`: the bytes the reader will hand over, when known (0: not known). A small guide
    // gets a small buffer; it grows as needed up to room for a whole chunk after the most the
    // scanner may leave pending.
    ScanBuffer(XmltvInput &input, std::size_t expected)
        : m_input(input)
        , m_capacity(std::clamp<std::size_t>(expected + 64, kMinBytes, kMostBytes))
        , m_buffer(new char[m_capacity]) // not cleared: only read bytes are used
    {
    }

    char *space() { return m_buffer.get() + m_pending; }
    std::size_t spaceSize() const { return std::min(kChunkBytes, m_capacity - m_pending); }

    void commit(std::size_t added)
    {
        const std::size_t size = m_pending + added;
        const std::size_t used = m_input.feed(m_buffer.get(), size, false);
        m_pending = size - used;
        if (m_pending > 0 && used > 0)
            std::memmove(m_buffer.get(), m_buffer.get() + used, m_pending);
        while (m_capacity < kMostBytes && m_capacity - m_pending < std::min(kChunkBytes, m_capacity / 2))
            grow();
    }

    void end() { m_input.feed(m_buffer.get(), m_pending, true); }

private:
    static constexpr std::size_t kMinBytes = 4096;
    static constexpr std::size_t kMostBytes = XmltvScanner::maxPendingBytes + kChunkBytes + 64;

    void grow()
    {
        const std::size_t capacity = std::min(kMostBytes, m_capacity * 2);
        std::unique_ptr<char[]> bigger(new char[capacity]);
        std::memcpy(bigger.get(), m_buffer.get(), m_pending);
        m_buffer = std::move(bigger);
        m_capacity = capacity;
    }

    XmltvInput &m_input;
    std::size_t m_capacity;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pending = 0;
};

void readPlain(QFile &file, ScanBuffer &buffer)
{
    while (true) {
        const qint64 got = file.read(buffer.space(), qint64(buffer.spaceSize()));
        if (got <= 0)
            return; // end of file, or a read error: keep what was read
        buffer.commit(std::size_t(got));
    }
}

void readGzip(QFile &file, ScanBuffer &buffer)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return;
    const std::size_t chunk = std::clamp<std::size_t>(std::size_t(file.size()), 1, kCompressedChunkBytes);
    const std::unique_ptr<unsigned char[]> input(new unsigned char[chunk]);
    bool inputDone = false;
    while (true) {
        if (stream.avail_in == 0 && !inputDone) {
            const qint64 got = file.read(reinterpret_cast<char *>(input.get()), qint64(chunk));
            if (got <= 0)
                inputDone = true;
            else {
                stream.next_in = input.get();
                stream.avail_in = uInt(got);
            }
        }
        stream.next_out = reinterpret_cast<unsigned char *>(buffer.space());
        stream.avail_out = uInt(buffer.spaceSize());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = buffer.spaceSize() - stream.avail_out;
        if (produced > 0)
            buffer.commit(produced);
        if (status == Z_STREAM_END) {
            // Concatenated members continue the same document.
            if (stream.avail_in == 0 && inputDone)
                break;
            if (stream.avail_in == 0) {
                const qint64 got = file.read(reinterpret_cast<char *>(input.get()), qint64(chunk));
                if (got <= 0)
                    break;
                stream.next_in = input.get();
                stream.avail_in = uInt(got);
            }
            if (inflateReset(&stream) != Z_OK)
                break;
            continue;
        }
        if (status == Z_BUF_ERROR && produced == 0 && stream.avail_in == 0 && inputDone)
            break; // truncated: what was inflated stays
        if (status != Z_OK && status != Z_BUF_ERROR)
            break; // corrupt data
    }
    inflateEnd(&stream);
}

bool isGzip(QFile &file)
{
    char magic[2] = {};
    const bool gzip = file.peek(magic, 2) == 2 && std::uint8_t(magic[0]) == 0x1f && std::uint8_t(magic[1]) == 0x8b;
    return gzip;
}

} // namespace

EpgGuide parseXmltvGuide(const QString &path, const QDateTime &now)
{
    QFile file(path);
    // Unbuffered: the reader takes big chunks itself, a buffer of QFile's would only be copied.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    XmltvScanner scanner(now.toMSecsSinceEpoch());
    {
        XmltvInput input(scanner);
        const bool gzip = isGzip(file);
        ScanBuffer buffer(input, gzip ? std::size_t(file.size()) * 4 : std::size_t(file.size()));
        if (gzip)
            readGzip(file, buffer);
        else
            readPlain(file, buffer);
        buffer.end();
    }
    return scanner.finish();
}

std::optional<QDateTime> parseXmltvTime(const QString &text)
{
    const QByteArray utf8 = text.trimmed().toUtf8();
    const auto seconds = parseXmltvSeconds(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!seconds)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
}

QString channelMatchKey(const QString &text)
{
    // Per thread: the parser's worker and the UI thread's guide lookups both call this.
    static thread_local const QRegularExpression countryPrefix(QStringLiteral("^[a-z]{2,4}\\s*[:\\|\\-\u2013\u2014]\\s*"));
    static thread_local const QRegularExpression shortParenthesis(QStringLiteral("\\([^)]{1,24}\\)"));
    static thread_local const QRegularExpression qualityWords(QStringLiteral(
        "\\b(uhd|8k|4k|fhd|hd|sd|hevc|h265|raw|50fps|60fps|1080p?|720p?|vip|backup|local|s1|s2|s3|hq)\\b"));
    static thread_local const QRegularExpression countrySuffix(QStringLiteral("\\.(uk|us|fr|de|es|it|nl|be|ca|mx|br|pt|ar|au)$"));
    const auto isLowerAscii = [](QChar c) { return c >= u'a' && c <= u'z'; };
    const auto isSeparator = [](QChar c) { return c == u':' || c == u'|' || c == u'-' || c == u'\u2013' || c == u'\u2014'; };

    QString key = decodeHtmlEntities(text).toLower().trimmed();
    // The leading tags "^(?:[\|\[\(]\s*[a-z0-9\-\s]{1,10}\s*[\|\]\)]\s*)+" by hand: as a
    // regular expression a long run of spaces after an opener takes quadratic time.
    key.remove(0, textscan::leadingTagsLength(key, textscan::isAsciiSpace));
    // A pattern runs only where the characters it cannot match without are there: most names
    // skip most of them.
    if (key.size() >= 3 && isLowerAscii(key.at(0)) && isLowerAscii(key.at(1)) && std::any_of(key.cbegin(), key.cend(), isSeparator))
        key.remove(countryPrefix);
    if (key.contains(u'('))
        key.replace(shortParenthesis, QStringLiteral(" "));
    key.replace(qualityWords, QStringLiteral(" "));
    if (key.size() >= 3 && key.at(key.size() - 3) == u'.')
        key.remove(countrySuffix);
    key.removeIf([](QChar c) { return !((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')); });
    return key;
}

XmltvGuideBuilder::XmltvGuideBuilder(const QDateTime &now)
    : m_scanner(std::make_unique<XmltvScanner>(now.toMSecsSinceEpoch()))
    , m_input(std::make_unique<XmltvInput>(*m_scanner))
{
}

XmltvGuideBuilder::~XmltvGuideBuilder() = default;

void XmltvGuideBuilder::feed(QByteArrayView bytes)
{
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    const std::size_t used = m_input->feed(m_pending.data(), m_pending.size(), false);
    m_pending.erase(m_pending.begin(), m_pending.begin() + qsizetype(used));
}

EpgGuide XmltvGuideBuilder::finish()
{
    m_input->feed(m_pending.data(), m_pending.size(), true);
    m_pending.clear();
    return m_scanner->finish();
}

} // namespace zelvani
