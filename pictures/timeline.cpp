#include "pictures/timeline.h"

#include <algorithm>

namespace pictures {

TimelineLayout TimelineLayoutFor(const Style& style)
{
    if (!style.presentation) return {};
    // A line of text, the bar under it, and room for the rule below.
    const int line = style.font->height;
    TimelineLayout layout;
    layout.barLeft = 10;
    layout.barTop = 2 + line + 2;
    layout.barHeight = 2 * line / 3;
    layout.rowHeight = layout.barTop + layout.barHeight + 5;
    return layout;
}

void Timeline::Reset(int n)
{
    m_rows = n;
    m_height = static_cast<int>(std::clamp<int64_t>(int64_t(m_layout.rowHeight) * n, 0, 1 << 30));
}

void Timeline::StyleChanged()
{
    m_layout = TimelineLayoutFor(m_style);
    Reset(m_rows);
}

void Timeline::Draw(Canvas& canvas, const RunView& run, const Rect& shown)
{
    const Rect whole{0, 0, kWidth, m_height};
    const Rect drawn = shown.Empty() ? whole : shown & whole;
    if (drawn.Empty()) return;
    canvas.SetClip(drawn);
    canvas.Box(0, 0, kWidth, m_height, m_style.ground);

    // The rows that reach into the drawn block; a row's separator lies on
    // its bottom edge, the first line of the row below.
    const int rowHeight = m_layout.rowHeight;
    const int n = static_cast<int>(run.avgdelays.size());
    const int firstRow = std::max(0, drawn.top / rowHeight - 1);
    const int endRow = std::min(n, (drawn.bottom - 1) / rowHeight + 1);
    DrawLabels(canvas, run, firstRow, endRow);
    DrawEvents(canvas, run, firstRow, endRow, (drawn.bottom - 1) / rowHeight + 1);
    canvas.ClearClip();
}

void Timeline::DrawLabels(Canvas& canvas, const RunView& run, int firstRow, int endRow)
{
    const int rowHeight = m_layout.rowHeight;
    for (int i = firstRow; i < endRow; ++i) {
        const int y = rowHeight * (i + 1);
        canvas.Box(0, y, kWidth, y + 1, m_style.rule);
        const int64_t delay = TruncToInt(run.avgdelays[size_t(i)]);
        if (m_style.presentation) {
            const std::string label = "Source " + CSimulation::IntToText(i + 1) + "    average delay " +
                                      CSimulation::IntToText(delay) + " ms";
            canvas.Lay(m_texts.Get(label), m_layout.barLeft, y - rowHeight + 2);
        } else {
            canvas.Lay(m_numbers.Get(i + 1), 1, y - 28);
            canvas.Lay(m_numbers.Get(delay), 1, y - 18);
        }
    }
    // The default's numbers stand in a column of their own.
    if (!m_style.presentation) canvas.Box(30, 0, 31, m_height, m_style.rule);
}

void Timeline::DrawEvents(Canvas& canvas, const RunView& run, int firstRow, int endRow, int endMarkRow)
{
    const TimelineLayout& l = m_layout;
    for (int i = firstRow; i < endRow; ++i)
        canvas.Box(l.barLeft, l.barTop + l.rowHeight * i, l.barLeft + 500, l.barTop + l.barHeight + l.rowHeight * i,
                   m_style.field);

    // Every arrival the history still holds: it keeps exactly what the bar
    // can show, so nothing needs filtering by age. Marks of sources without
    // a row any more still land on the canvas.
    uint32_t lastColour = 0;
    Pixel colour = m_inks.Get(0);
    run.history.ForEach([&](const CSimEvent& e) {
        MarkBox box;
        if (e.m_source < firstRow || e.m_source >= endMarkRow || !TimelineMarkBox(e, run.now, run.dsusec, box, l))
            return;
        if (e.m_colour != lastColour) {
            lastColour = e.m_colour;
            colour = m_inks.Get(lastColour);
        }
        canvas.Box(box.left, box.top, box.right, box.bottom, colour);
    });
}

MarkHit Timeline::MarkAt(const RunView& run, int64_t x, int64_t y) const
{
    return TimelineMarkAt(run.history, run.now, run.dsusec, x, y, m_layout);
}

std::vector<MarkSpot> Timeline::MarksIn(const RunView& run, const Rect& p) const
{
    return TimelineMarksIn(run.history, run.now, run.dsusec, p.left, p.top, p.right, p.bottom, m_layout);
}

}  // namespace pictures
