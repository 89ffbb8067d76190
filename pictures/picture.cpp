#include "pictures/picture.h"

#include <algorithm>

namespace pictures {

const Style& DefaultStyle()
{
    static const Style style{&DisplayFont(), Rgb(255, 0, 0), Rgb(0, 0, 0), Rgb(20, 57, 5), Rgb(255, 0, 0)};
    return style;
}

int View::RangeEnd(Axis axis) const
{
    const Size canvas = m_picture->CanvasSize();
    return axis == Axis::Horizontal ? ScrollRangeEnd(canvas.width, m_area.width)
                                    : ScrollRangeEnd(canvas.height, m_area.height);
}

void View::SetArea(int width, int height)
{
    m_area = {std::max(0, width), std::max(0, height)};
    ScrollTo(m_h, m_v);
}

void View::Reset()
{
    m_h = 0;
    m_v = 0;
}

void View::ScrollTo(int h, int v)
{
    m_h = std::clamp(h, 0, LastScrollPosition(RangeEnd(Axis::Horizontal)));
    m_v = std::clamp(v, 0, LastScrollPosition(RangeEnd(Axis::Vertical)));
}

void View::Scroll(Axis axis, ScrollAction action, int thumb)
{
    int p = Position(axis);
    switch (action) {
    case ScrollAction::LineBack: p -= kScrollLine; break;
    case ScrollAction::LineForward: p += kScrollLine; break;
    case ScrollAction::PageBack: p -= kScrollPage; break;
    case ScrollAction::PageForward: p += kScrollPage; break;
    case ScrollAction::Drag: p = thumb; break;
    case ScrollAction::None: break;
    }
    if (axis == Axis::Horizontal)
        ScrollTo(p, m_v);
    else
        ScrollTo(m_h, p);
}

bool View::Paint(const RunView& run)
{
    const Size size = m_picture->CanvasSize();
    if (m_canvas.GetSize() != size && !m_canvas.Make(size.width, size.height)) return false;
    ScrollTo(m_h, m_v);
    m_picture->Draw(m_canvas, run, Visible());
    return true;
}

}  // namespace pictures
