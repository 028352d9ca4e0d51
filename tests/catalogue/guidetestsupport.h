#pragma once

// What the guide reader's tests share: their fixed now, programmes that read well in failure
// output, guide equality and reading a document in pieces.

#include "xmltvparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace zelvani {
inline void PrintTo(const EpgProgramme &p, std::ostream *out)
{
    *out << '"' << p.title.left(40).toStdString() << "\" / \"" << p.description.left(40).toStdString() << "\" @"
         << p.start.toString(Qt::ISODate).toStdString();
}
} // namespace zelvani

namespace guidetest {

inline const QDateTime kNow = QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC);

inline void expectSameGuide(const zelvani::EpgGuide &actual, const zelvani::EpgGuide &expected, const std::string &what)
{
    EXPECT_EQ(actual.programmeCount, expected.programmeCount) << what;
    EXPECT_EQ(actual.programmesByChannel, expected.programmesByChannel) << what;
    EXPECT_EQ(actual.channelIdByKey, expected.channelIdByKey) << what;
}

// The document fed to the builder `piece` bytes at a time.
inline zelvani::EpgGuide readInPieces(QByteArrayView xml, qsizetype piece)
{
    zelvani::XmltvGuideBuilder builder(kNow);
    for (qsizetype at = 0; at < xml.size(); at += piece)
        builder.feed(xml.sliced(at, std::min(piece, xml.size() - at)));
    return builder.finish();
}

} // namespace guidetest
