#pragma once

// The update module's dialog state, registered for the shell's update dialog (the update module
// itself has no QML).

#include "updatedialogstate.h"

#include <QtQml/qqml.h>

namespace zelvani {

struct UpdateDialogStateForeign {
    Q_GADGET
    QML_FOREIGN(zelvani::UpdateDialogState)
    QML_NAMED_ELEMENT(UpdateDialogState)
    QML_UNCREATABLE("made by the home shell for one offer")
};

} // namespace zelvani
