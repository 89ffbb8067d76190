#pragma once
#include <QRect>

// The outer rectangle moved as little as it can to lie wholly inside the
// available area (top and left first when it is larger).
inline QRect MovedInside(const QRect& outer, const QRect& available)
{
    QRect r = outer;
    if (r.right() > available.right()) r.moveRight(available.right());
    if (r.bottom() > available.bottom()) r.moveBottom(available.bottom());
    if (r.left() < available.left()) r.moveLeft(available.left());
    if (r.top() < available.top()) r.moveTop(available.top());
    return r;
}
