#pragma once
#include "pictures/marks.h"
#include "pictures/picture.h"

namespace pictures {

// The packet timeline: a row per source with its number, its average delay
// and a time bar on which its recent arrivals stand, the newest at the left.
class Timeline : public Picture {
public:
    static constexpr int kRowHeight = kTimelineRowHeight;
    static constexpr int kWidth = 560;

    explicit Timeline(const Style& style = DefaultStyle())
        : m_style(style),
          m_numbers(*style.font, style.text)
    {}

    // A canvas for n rows.
    void Reset(int n);
    Size CanvasSize() const override { return {kWidth, m_height}; }
    // Draws only the rows that reach into shown.
    void Draw(Canvas& canvas, const RunView& run, const Rect& shown) override;

    // The row at canvas height y: the index of the source drawn there, if
    // there is one (y / 30).
    static int RowAt(int y) { return y >= 0 ? y / kRowHeight : -1; }

private:
    void DrawEvents(Canvas& canvas, const RunView& run, int firstRow, int endRow, int endMarkRow) const;

    Style m_style;
    NumberLabels m_numbers;
    int m_height = 0;
};

}  // namespace pictures
