#pragma once

// Reading what QML hands a player: a PlaylistEntry (the record itself or a map of its fields)
// and the programme running now (the guide's record or a map with "title" and "timeRangeText").

#include "librarymodel.h"

#include <QVariant>

#include <optional>

namespace zelvani {

std::optional<PlaylistEntry> entryFromVariant(const QVariant &value);
// The programme's title, empty without one.
QString programmeTitleOf(const QVariant &programme);
// Its title, " · " and its time range; the title alone when the map has no range.
QString programmeLineOf(const QVariant &programme);

} // namespace zelvani
