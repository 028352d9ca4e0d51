#pragma once

// Labels for the versions of one title that the library holds several times: language, a short
// tag that tells otherwise equal versions apart, and a subtitle such as "FR · MULTI · FHD".

#include "librarymodel.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace zelvani {

struct VersionLabel {
    QString language; // region code upper-cased, "INT" when none
    QString tag;      // empty unless another version has the same language, release tag and quality
    QString subtitle; // language, release tag and quality joined by " · "

    friend bool operator==(const VersionLabel &, const VersionLabel &) = default;
};

// One playable version of a movie or an episode, handed from the details page to the episode
// player page: the entry to play, its label, the entries to step through in that version (the
// season's episodes, or the entry alone) and the version's index on the details page.
struct VersionChoice {
    PlaylistEntry entry;
    VersionLabel label;
    QList<PlaylistEntry> entries;
    int position = 0;

    friend bool operator==(const VersionChoice &, const VersionChoice &) = default;
};

// The release word of a name (MULTI, VOSTFR, SUB, CAM, DIRECTOR'S CUT, ...), or "".
QString releaseTag(const QString &name, const QString &group);

// One label per item, in the input's order.
QList<VersionLabel> labelMovieVersions(const QList<PlaylistEntry> &entries);
QList<VersionLabel> labelSeriesVersions(const QList<SeriesEntry> &series);

} // namespace zelvani

Q_DECLARE_METATYPE(zelvani::VersionChoice)
