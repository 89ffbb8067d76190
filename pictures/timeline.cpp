#include "pictures/timeline.h"

#include <algorithm>

namespace pictures {

void Timeline::Reset(int n) { m_height = static_cast<int>(std::clamp<int64_t>(int64_t(kRowHeight) * n, 0, 1 << 30)); }

void Timeline::Draw(Canvas& canvas, const RunView& run, const Rect& shown)
{
    const Rect whole{0, 0, kWidth, m_height};
    const Rect drawn = shown.Empty() ? whole : shown & whole;
    if (drawn.Empty()) return;
    canvas.SetClip(drawn);
    canvas.Box(0, 0, kWidth, m_height, m_style.ground);

    // The rows that reach into the drawn block; a row's separator lies on
    // its bottom edge, the first line of the row below.
    const int n = static_cast<int>(run.avgdelays.size());
    const int firstRow = std::max(0, drawn.top / kRowHeight - 1);
    const int endRow = std::min(n, (drawn.bottom - 1) / kRowHeight + 1);
    for (int i = firstRow; i < endRow; ++i) {
        const int y = kRowHeight * (i + 1);
        canvas.Box(0, y, kWidth, y + 1, m_style.field);
        canvas.Lay(m_numbers.Get(i + 1), 1, y - 28);
        canvas.Lay(m_numbers.Get(TruncToInt(run.avgdelays[size_t(i)])), 1, y - 18);
    }
    canvas.Box(30, 0, 31, m_height, m_style.field);
    DrawEvents(canvas, run, firstRow, endRow, (drawn.bottom - 1) / kRowHeight + 1);
    canvas.ClearClip();
}

void Timeline::DrawEvents(Canvas& canvas, const RunView& run, int firstRow, int endRow, int endMarkRow) const
{
    for (int i = firstRow; i < endRow; ++i)
        canvas.Box(35, 18 + kRowHeight * i, 535, 28 + kRowHeight * i, m_style.field);

    // Every arrival the history still holds: it keeps exactly what the bar
    // can show, so nothing needs filtering by age. Marks of sources without
    // a row any more still land on the canvas.
    uint32_t lastColour = 0;
    Pixel colour = FromColourValue(0);
    run.history.ForEach([&](const CSimEvent& e) {
        MarkBox box;
        if (e.m_source < firstRow || e.m_source >= endMarkRow || !TimelineMarkBox(e, run.now, run.dsusec, box)) return;
        if (e.m_colour != lastColour) {
            lastColour = e.m_colour;
            colour = FromColourValue(lastColour);
        }
        canvas.Box(box.left, box.top, box.right, box.bottom, colour);
    });
}

}  // namespace pictures
