#pragma once

// Qt 6.4 gives the QML tools no description of QAbstractItemModel: this registration puts the
// models' base into this module's type description, so the linter resolves the models of every
// module that imports this one.

#include <QAbstractItemModel>
#include <QtQml/qqml.h>

namespace zelvani {

struct ItemModelBaseForeign {
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};

} // namespace zelvani
