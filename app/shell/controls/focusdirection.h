#pragma once

// The geometry of directional focus: which boxes lie in an arrow's direction, and which of them
// is the one to go to.

#include <QList>
#include <QRectF>

namespace zelvani {

enum class FocusDirection { Left, Right, Up, Down };

// Less than half a pixel apart counts as level: item positions are not whole numbers.
inline constexpr qreal focusSlack = 0.5;

bool isVertical(FocusDirection d);
// Down or Right.
bool isForward(FocusDirection d);
// `dest` lies wholly beyond src's edge that way.
bool whollyBeyond(const QRectF &src, const QRectF &dest, FocusDirection d);

// Index of the candidate nearest to `from` in `direction`, or -1 when none lies that way. A
// candidate must reach past `from` that way, and one that does not overlap `from` across the
// direction must lie wholly beyond it; those overlapping `from` across the direction win over the
// others unless, moving up or down, one of the others ends before them.
int pickInDirection(const QRectF &from, const QList<QRectF> &candidates, FocusDirection direction);

} // namespace zelvani
