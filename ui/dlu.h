#pragma once
#include <QRect>
#include <cmath>

// Dialog units to pixels with the base units 6 x 13 of the dialog font.
inline int DluX(int dlu) { return static_cast<int>(std::lround(dlu * 6 / 4.0)); }
inline int DluY(int dlu) { return static_cast<int>(std::lround(dlu * 13 / 8.0)); }
inline QRect DluRect(int left, int top, int width, int height)
{
    const int l = DluX(left), t = DluY(top);
    return QRect(l, t, DluX(left + width) - l, DluY(top + height) - t);
}
