#pragma once

// The brand mark: a rounded square in the brand gradient with two arcs and a play triangle,
// drawn on a 64 x 64 grid scaled by the width.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace zelvani {

void paintLogo(QPainter *painter, qreal width, qreal height);

class LogoPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit LogoPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
};

} // namespace zelvani
