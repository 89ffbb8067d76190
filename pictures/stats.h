#pragma once
#include <string>
#include <vector>

#include "pictures/picture.h"

namespace pictures {

// A line of the statistics: its height on the canvas and its text.
struct StatsLine {
    int y;
    std::string text;
    bool operator==(const StatsLine& o) const { return y == o.y && text == o.text; }
};

// The running totals of the run, six lines, and two more while the
// automation is at work, a line of the style's font apart. In presentation
// mode each figure is labelled in full and has its unit, on lines of their
// own.
std::vector<StatsLine> StatsLines(const RunView& run, const Style& style = DefaultStyle());

// The statistics: the lines, on a canvas as large as the drawing area.
class Stats : public StyledPicture {
public:
    explicit Stats(const Style& style = DefaultStyle())
        : StyledPicture(style)
    {}
    void SetSize(Size size) { m_size = size; }
    Size CanvasSize() const override { return m_size; }
    void Draw(Canvas& canvas, const RunView& run, const Rect& shown) override;
    // The canvas the lines of run need, their margins included.
    Size Needed(const RunView& run) const;
    // The canvas the lines of any run need in this style: room for figures
    // far larger than a run's first ones.
    Size Room() const;

private:
    Size m_size;
};

}  // namespace pictures
