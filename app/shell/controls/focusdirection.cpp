#include "focusdirection.h"

#include <algorithm>
#include <cmath>

namespace zelvani {

bool isVertical(FocusDirection d)
{
    return d == FocusDirection::Up || d == FocusDirection::Down;
}

bool isForward(FocusDirection d)
{
    return d == FocusDirection::Down || d == FocusDirection::Right;
}

bool whollyBeyond(const QRectF &src, const QRectF &dest, FocusDirection d)
{
    switch (d) {
    case FocusDirection::Right:
        return dest.left() >= src.right() - focusSlack;
    case FocusDirection::Left:
        return dest.right() <= src.left() + focusSlack;
    case FocusDirection::Down:
        return dest.top() >= src.bottom() - focusSlack;
    case FocusDirection::Up:
        return dest.bottom() <= src.top() + focusSlack;
    }
    return false;
}

namespace {

// `dest` reaches past `src` that way: its far edge lies beyond src's, and its near edge does not
// lie behind src's near edge (unless dest starts where src ends).
bool reachesPast(const QRectF &src, const QRectF &dest, FocusDirection d)
{
    switch (d) {
    case FocusDirection::Right:
        return (src.left() < dest.left() - focusSlack || src.right() <= dest.left() + focusSlack) && src.right() < dest.right() - focusSlack;
    case FocusDirection::Left:
        return (src.right() > dest.right() + focusSlack || src.left() >= dest.right() - focusSlack) && src.left() > dest.left() + focusSlack;
    case FocusDirection::Down:
        return (src.top() < dest.top() - focusSlack || src.bottom() <= dest.top() + focusSlack) && src.bottom() < dest.bottom() - focusSlack;
    case FocusDirection::Up:
        return (src.bottom() > dest.bottom() + focusSlack || src.top() >= dest.bottom() - focusSlack) && src.top() > dest.top() + focusSlack;
    }
    return false;
}

// The two boxes overlap across the direction (dest lies in src's beam).
bool inBeam(const QRectF &src, const QRectF &dest, FocusDirection d)
{
    return isVertical(d) ? dest.right() > src.left() + focusSlack && dest.left() < src.right() - focusSlack
                         : dest.bottom() > src.top() + focusSlack && dest.top() < src.bottom() - focusSlack;
}

qreal gapTo(const QRectF &src, const QRectF &dest, FocusDirection d)
{
    switch (d) {
    case FocusDirection::Right:
        return std::max<qreal>(0, dest.left() - src.right());
    case FocusDirection::Left:
        return std::max<qreal>(0, src.left() - dest.right());
    case FocusDirection::Down:
        return std::max<qreal>(0, dest.top() - src.bottom());
    case FocusDirection::Up:
        return std::max<qreal>(0, src.top() - dest.bottom());
    }
    return 0;
}

qreal gapToFarEdge(const QRectF &src, const QRectF &dest, FocusDirection d)
{
    switch (d) {
    case FocusDirection::Right:
        return std::max<qreal>(1, dest.right() - src.right());
    case FocusDirection::Left:
        return std::max<qreal>(1, src.left() - dest.left());
    case FocusDirection::Down:
        return std::max<qreal>(1, dest.bottom() - src.bottom());
    case FocusDirection::Up:
        return std::max<qreal>(1, src.top() - dest.top());
    }
    return 1;
}

qreal crossOffset(const QRectF &src, const QRectF &dest, FocusDirection d)
{
    return isVertical(d) ? std::abs(dest.center().x() - src.center().x()) : std::abs(dest.center().y() - src.center().y());
}

// `a` in the beam wins over `b` outside it, unless, moving up or down, `b` lies wholly beyond
// `src` and ends before `a` begins (Back above the poster: the Play button beside the poster,
// not the row far below).
bool beamWins(const QRectF &src, const QRectF &a, const QRectF &b, FocusDirection d)
{
    if (!inBeam(src, a, d) || inBeam(src, b, d))
        return false;
    if (!whollyBeyond(src, b, d) || !isVertical(d))
        return true;
    return gapTo(src, a, d) < gapToFarEdge(src, b, d);
}

qreal score(const QRectF &src, const QRectF &dest, FocusDirection d)
{
    const qreal major = gapTo(src, dest, d);
    const qreal minor = crossOffset(src, dest, d);
    return 13 * major * major + minor * minor;
}

} // namespace

int pickInDirection(const QRectF &from, const QList<QRectF> &candidates, FocusDirection direction)
{
    int best = -1;
    for (int i = 0; i < candidates.size(); ++i) {
        const QRectF &c = candidates[i];
        if (!reachesPast(from, c, direction))
            continue;
        // Off to the side, only what lies wholly beyond counts: a card of the next row that the
        // last card of this row overlaps is below it, not beside it.
        if (!inBeam(from, c, direction) && !whollyBeyond(from, c, direction))
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const QRectF &b = candidates[best];
        if (beamWins(from, c, b, direction))
            best = i;
        else if (!beamWins(from, b, c, direction) && score(from, c, direction) < score(from, b, direction))
            best = i;
    }
    return best;
}

} // namespace zelvani
