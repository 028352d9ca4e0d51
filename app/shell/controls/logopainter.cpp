/*
 * Draws the brand mark on a 64-unit grid in which one unit is width/64. The item's height only
 * sets where the gradient ends, so a non-square item still gets a square mark scaled by its width.
 * LogoPainter calls paintLogo with its own size.
 */
#include "logopainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>


namespace zelvani {

namespace {

// Angles in radians, clockwise from the positive x axis (y downwards), as QPainter gives them
// counter-clockwise in 1/16 degrees.
void strokeArc(QPainter *painter, qreal u, qreal diameter, qreal startPi, qreal sweepPi, qreal width, const QColor &color)
{
    QPen pen(color, width * u, Qt::SolidLine, Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const qreal r = diameter / 2 * u;
    // Every arc is centred on grid point (32, 32).
    const QRectF box(32 * u - r, 32 * u - r, 2 * r, 2 * r);
    const qreal toSixteenths = 180.0 * 16;
    // Multiplying by 2880 turns a fraction of π into sixteenths of a degree, and the minus sign
    // flips to QPainter's counter-clockwise sense: startPi -0.72 gives int(2073.6) = 2073.
    painter->drawArc(box, int(-startPi * toSixteenths), int(-sweepPi * toSixteenths));
}

} // namespace

void paintLogo(QPainter *painter, qreal width, qreal height)
{
    const qreal u = width / 64;
    // save and restore hand the caller its own pen, brush and hints back.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(0xE1, 0x1D, 0x48));
    gradient.setColorAt(1, QColor(0xF9, 0x73, 0x16));
    gradient.setSpread(QGradient::PadSpread);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    // A 2-unit margin on each side leaves a 60-unit square with 18-unit corners.
    painter->drawRoundedRect(QRectF(2 * u, 2 * u, 60 * u, 60 * u), 18 * u, 18 * u);

    QColor faint(Qt::white);
    faint.setAlphaF(0.28f);
    // A wide faint outer arc, then a narrower opaque inner one.
    strokeArc(painter, u, 44, -0.72, 1.44, 2.8, faint);
    strokeArc(painter, u, 29, 0.27, 1.46, 4.6, Qt::white);

    QPainterPath triangle;
    triangle.moveTo(28.5 * u, 23.2 * u);
    triangle.lineTo(42.8 * u, 32 * u);
    triangle.lineTo(28.5 * u, 40.8 * u);
    triangle.closeSubpath();
    painter->setPen(Qt::NoPen);
    painter->fillPath(triangle, Qt::white);
    painter->restore();
}

LogoPainter::LogoPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void LogoPainter::paint(QPainter *painter)
{
    paintLogo(painter, width(), height());
}

} // namespace zelvani
