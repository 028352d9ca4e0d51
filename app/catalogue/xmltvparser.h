#pragma once

// XMLTV guide reading: a streaming element reader over the (optionally gzipped) cached guide file,
// in the encoding the document declares. It keeps only the programmes of a window around now
// (2 hours back, 28 hours ahead).

#include "epgguide.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zelvani {

class XmltvInput;
class XmltvScanner;

// Never fails: a missing file gives an empty guide, a read error or a truncated file gives the
// programmes read until then. Gzip files (by their magic bytes) are inflated as they are read.
EpgGuide parseXmltvGuide(const QString &path, const QDateTime &now = QDateTime::currentDateTimeUtc());

// XMLTV time ("YYYYMMDDhhmm[ss][ +hhmm]") as a UTC instant; none when unreadable.
std::optional<QDateTime> parseXmltvTime(const QString &text);

// Channel name reduced to lower-case letters and digits, without country prefixes, quality
// words and bracketed tags: the key by which playlist entries find guide channels.
QString channelMatchKey(const QString &text);

// The same parse fed with bytes as they come; any chunking gives the same guide.
class XmltvGuideBuilder
{
public:
    explicit XmltvGuideBuilder(const QDateTime &now = QDateTime::currentDateTimeUtc());
    ~XmltvGuideBuilder();
    XmltvGuideBuilder(const XmltvGuideBuilder &) = delete;
    XmltvGuideBuilder &operator=(const XmltvGuideBuilder &) = delete;

    void feed(QByteArrayView bytes);
    EpgGuide finish();

private:
    std::unique_ptr<XmltvScanner> m_scanner;
    std::unique_ptr<XmltvInput> m_input;
    std::vector<char> m_pending;
};

} // namespace zelvani
