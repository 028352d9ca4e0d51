#pragma once

// The arc of the buffering spinner: three quarters of a circle with round ends, clockwise from
// three o'clock, inset so that the stroke stays inside the item. A painted item of its own: a
// Canvas picture would go into the window's shared texture atlas, whose first use allocates it
// at the size of the window, in the frame that first shows a spinner.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zelvani {

class SpinnerArc : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SpinnerArc(QQuickItem *parent = nullptr);

    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged FINAL)
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();
    void strokeWidthChanged();

private:
    QColor m_color = Qt::white;
    qreal m_strokeWidth = 4;
};

} // namespace zelvani
