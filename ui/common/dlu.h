#pragma once
#include <QRect>
#include <Qt>
#include <cmath>
#include <utility>

// Dialog units to pixels with the base units 6 x 13 of the dialog font.
inline int DluX(int dlu) { return static_cast<int>(std::lround(dlu * 6 / 4.0)); }
inline int DluY(int dlu) { return static_cast<int>(std::lround(dlu * 13 / 8.0)); }
inline QRect DluRect(int left, int top, int width, int height)
{
    const int l = DluX(left), t = DluY(top);
    return QRect(l, t, DluX(left + width) - l, DluY(top + height) - t);
}

// A control made with args (its parent among them, as its constructor takes
// it) and placed at r.
template <class Widget, class... Args>
Widget* PlacedControl(const QRect& r, Args&&... args)
{
    auto* w = new Widget(std::forward<Args>(args)...);
    w->setGeometry(r);
    return w;
}

// The display windows: tool windows with a title and a close button.
inline constexpr Qt::WindowFlags kDisplayWindowFlags =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
