/*
 * Each struct is an empty gadget that registers an existing type from the included headers with
 * QML as a value type under the lower-case name given, so QML code can hold and pass these values.
 * The structs carry no data of their own, and the registered types keep their C++ definitions
 * unchanged.
 */
#pragma once

// The catalogue's shared-data handles and its entry record, registered as QML value types for
// every screen module.

#include "librarymodel.h"
#include "sharedhandles.h"

#include <QtQml/qqml.h>

namespace zelvani {

struct LibraryHandleForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::LibraryHandle)
    QML_VALUE_TYPE(libraryHandle)
};

struct GuideHandleForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::GuideHandle)
    QML_VALUE_TYPE(guideHandle)
};

struct XtreamClientHandleForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::XtreamClientHandle)
    QML_VALUE_TYPE(xtreamClientHandle)
};

struct StringListHandleForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::StringListHandle)
    QML_VALUE_TYPE(stringListHandle)
};

struct CustomFilterListHandleForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::CustomFilterListHandle)
    QML_VALUE_TYPE(customFilterListHandle)
};

struct PlaylistEntryForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::PlaylistEntry)
    QML_VALUE_TYPE(playlistEntry)
};

struct TitleIndexHandleForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::TitleIndexHandle)
    QML_VALUE_TYPE(titleIndexHandle)
};

} // namespace zelvani
