/*
 * Draws the spinner's arc: a three-quarter circle with round caps, inset so the stroke stays
 * inside the item, and repainted whenever its colour or stroke width changes.
 */
#include "spinnerarc.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace zelvani {

SpinnerArc::SpinnerArc(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SpinnerArc::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void SpinnerArc::setStrokeWidth(qreal width)
{
    if (qFuzzyCompare(width, m_strokeWidth))
        return;
    m_strokeWidth = width;
    Q_EMIT strokeWidthChanged();
    update();
}

void SpinnerArc::paint(QPainter *painter)
{
    // Subtracting the whole stroke width leaves room for the pen's half-width. Example: a 40×40
    // item with stroke 4 gives a radius of 17, so the stroke reaches 19 from the centre. Nothing
    // is drawn if the item is too small for the stroke.
    const qreal radius = std::min(width(), height()) / 2 - m_strokeWidth + 1;
    if (radius <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    const QPointF centre(width() / 2, height() / 2);
    // QPainter counts angles in sixteenths of a degree, counter-clockwise.
    painter->drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 0, -270 * 16);
}

} // namespace zelvani
