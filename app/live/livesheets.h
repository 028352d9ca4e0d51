#pragma once

// What the live screens hand QML for their sheets and rows: plain maps, computed once.

#include "epgguide.h"
#include "librarymodel.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace zelvani {

// A guide sheet for one channel: "regionCode", "title" (the channel's title and " · TV Guide"),
// "rows" (one map per programme: "timeRange", "title", "description", "running") and
// "emptyText" (shown when there are no rows).
QVariantMap guideSheetValue(const PlaylistEntry &channel, const QList<EpgProgramme> &programmes,
                            const QString &emptyText, const QDateTime &now = QDateTime::currentDateTimeUtc());

// The logo of a row: only http(s) images are loaded; anything else shows the flag instead.
QString displayLogoUrl(const QString &logoUrl);

} // namespace zelvani
