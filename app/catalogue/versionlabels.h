#pragma once

// Labels for the versions of one title that the library holds several times: language, a short
// tag that tells otherwise equal versions apart, and a subtitle such as "FR · MULTI · FHD".

#include "librarymodel.h"

#include <QList>
#include <QString>

namespace zelvani {

struct VersionLabel {
    QString language; // region code upper-cased, "INT" when none
    QString tag;      // empty unless another version has the same language, release tag and quality
    QString subtitle; // language, release tag and quality joined by " · "

    friend bool operator==(const VersionLabel &, const VersionLabel &) = default;
};

// The release word of a name (MULTI, VOSTFR, SUB, CAM, DIRECTOR'S CUT, ...), or "".
QString releaseTag(const QString &name, const QString &group);

// One label per item, in the input's order.
QList<VersionLabel> labelMovieVersions(const QList<PlaylistEntry> &entries);
QList<VersionLabel> labelSeriesVersions(const QList<SeriesEntry> &series);

} // namespace zelvani
