#pragma once
#include "pictures/marks.h"
#include "pictures/picture.h"

namespace pictures {

// The rows and bars of the timeline in style: the default's fixed layout,
// and in presentation mode one after the font's height, with the labels on
// a line above the bar.
TimelineLayout TimelineLayoutFor(const Style& style);

// The packet timeline: a row per source with its number, its average delay
// and a time bar on which its recent arrivals stand, the newest at the left.
class Timeline : public StyledPicture {
public:
    static constexpr int kRowHeight = kTimelineRowHeight;
    static constexpr int kWidth = 560;

    explicit Timeline(const Style& style = DefaultStyle())
        : StyledPicture(style),
          m_layout(TimelineLayoutFor(style))
    {}

    // A canvas for n rows.
    void Reset(int n);
    Size CanvasSize() const override { return {kWidth, m_height}; }
    // Draws only the rows that reach into shown.
    void Draw(Canvas& canvas, const RunView& run, const Rect& shown) override;
    MarkHit MarkAt(const RunView& run, int64_t x, int64_t y) const override;
    std::vector<MarkSpot> MarksIn(const RunView& run, const Rect& part) const override;

    const TimelineLayout& Layout() const { return m_layout; }
    // The row at canvas height y: the index of the source drawn there, if
    // there is one (y / 30 in the default layout).
    int RowAt(int y) const { return y >= 0 ? y / m_layout.rowHeight : -1; }

private:
    void StyleChanged() override;
    void DrawLabels(Canvas& canvas, const RunView& run, int firstRow, int endRow);
    void DrawEvents(Canvas& canvas, const RunView& run, int firstRow, int endRow, int endMarkRow);

    TimelineLayout m_layout;
    int m_rows = 0;
    int m_height = 0;
};

}  // namespace pictures
