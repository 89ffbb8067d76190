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
// automation is at work.
std::vector<StatsLine> StatsLines(const RunView& run);

// The statistics: the lines, on a canvas as large as the drawing area.
class Stats : public Picture {
public:
    explicit Stats(const Style& style = DefaultStyle())
        : m_style(style)
    {}
    void SetSize(Size size) { m_size = size; }
    Size CanvasSize() const override { return m_size; }
    void Draw(Canvas& canvas, const RunView& run, const Rect& shown) override;

private:
    Style m_style;
    Size m_size;
};

}  // namespace pictures
