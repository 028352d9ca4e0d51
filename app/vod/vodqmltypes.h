/*
 * Makes the controllers and list models usable from QML without any QML macros in their own
 * classes. Each empty gadget names its target with QML_FOREIGN, and QML's type registration picks
 * it up from there.
 */
#pragma once

// The controllers of the QtCore-only library, registered for QML.

#include "episodelistmodel.h"
#include "moviesseriescontroller.h"
#include "posterlistmodel.h"
#include "savedcontroller.h"
#include "titledetailscontroller.h"

#include <QtQml/qqml.h>

namespace zelvani {

struct MoviesSeriesControllerForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::MoviesSeriesController)
    QML_NAMED_ELEMENT(MoviesSeriesController)
};

struct TitleDetailsControllerForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::TitleDetailsController)
    QML_NAMED_ELEMENT(TitleDetailsController)
};

struct SavedControllerForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::SavedController)
    QML_NAMED_ELEMENT(SavedController)
};

// The two list models are anonymous: QML can use the instances the controllers hand out, but
// cannot create one by name.
struct PosterListModelForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::PosterListModel)
    QML_ANONYMOUS
};

struct EpisodeListModelForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::EpisodeListModel)
    QML_ANONYMOUS
};

} // namespace zelvani
