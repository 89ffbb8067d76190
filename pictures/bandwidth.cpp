#include "pictures/bandwidth.h"

#include <algorithm>

#include "pictures/marks.h"

namespace pictures {

int BandwidthPlotTop(const Style& style)
{
    // Two lines of the scales above the plot.
    return style.presentation ? 4 + 2 * style.font->height + 4 : kBandwidthPlotTop;
}

void Bandwidth::Reset(int32_t total)
{
    m_total = total;
    m_height = static_cast<int>(std::clamp<int64_t>(int64_t(total) / 4 + m_top, 0, 1 << 30));
}

void Bandwidth::StyleChanged()
{
    // The margins hold what the other style left, and the plot may have
    // moved: the next paint starts as on a new canvas.
    m_restyled = true;
    m_plot = Rect();
    m_plotmoved = false;
    m_top = BandwidthPlotTop(m_style);
    Reset(m_total);
}

void Bandwidth::Draw(Canvas& canvas, const RunView& run, const Rect& shown)
{
    canvas.ClearClip();
    if (m_restyled) {
        const Rect all = canvas.Covered();
        canvas.Box(all.left, all.top, all.right, all.bottom, Rgb(0, 0, 0));
        m_restyled = false;
    }
    if (m_style.presentation) DrawScales(canvas, run);
    const int64_t total = run.totalbandwidth;
    const int64_t allocated = run.allocated;
    const int top = m_top;
    canvas.Box(30, top, 532, total / 4 + top, m_style.field);
    canvas.Box(30, top, 31, allocated / 4 + top, m_style.allocation);

    // A box or label wholly inside the plot and outside shown changes no
    // pixel anyone sees: the plot is drawn afresh by every paint. That holds
    // while the plot keeps its place on this canvas (its bandwidth is fixed);
    // should it move, everything is drawn.
    const Rect canvasRect{0, 0, kWidth, m_height};
    const bool someHidden = !shown.Empty() && !shown.Contains(canvasRect);
    const Rect plot{30, top, 532, static_cast<int>(std::clamp<int64_t>(total / 4 + top, -(1 << 30), 1 << 30))};
    if (m_plot != plot) {
        if (m_plot != Rect()) m_plotmoved = true;
        m_plot = plot;
    }
    const bool skip = someHidden && !m_plotmoved;
    const auto unseen = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
        const bool inPlot = l >= m_plot.left && r <= m_plot.right && t >= m_plot.top && b <= m_plot.bottom;
        const bool inShown = l < shown.right && r > shown.left && t < shown.bottom && b > shown.top;
        return inPlot && !inShown;
    };

    uint32_t lastColour = 0;
    Pixel colour = m_inks.Get(0);
    run.history.ForEach([&](const CSimEvent& e) {
        MarkBox box;
        if (!BandwidthMarkBox(e, run.now, run.bwusec, box, top)) return;
        const int64_t left = box.left, y = box.top, right = box.right, bottom = box.bottom;
        if (e.m_colour != lastColour) {
            lastColour = e.m_colour;
            colour = m_inks.Get(lastColour);
        }
        if (!skip || !unseen(left, y, right, bottom)) canvas.Box(left, y, right, bottom, colour);
        // A label far off the canvas shows nowhere; skipping it also keeps
        // the coordinates in range.
        if (left >= 1 << 20 || y >= 1 << 20 || y <= -(1 << 20)) return;
        const int x = static_cast<int>(left);
        const TextImage& label = m_numbers.Get(int64_t(e.m_source) + 1);
        if (skip && unseen(x + label.left, y + label.top, x + label.right, y + label.bottom)) return;
        if (m_style.presentation)
            canvas.Box(x + label.left - 1, y + label.top - 1, x + label.right + 1, y + label.bottom + 1,
                       m_style.ground);
        canvas.Lay(label, x, static_cast<int>(y));
    });
}

void Bandwidth::DrawScales(Canvas& canvas, const RunView& run)
{
    // The margins, top, left and right; the plot covers the rest.
    canvas.Box(0, 0, kWidth, m_top, m_style.ground);
    canvas.Box(0, m_top, 30, m_height, m_style.ground);
    canvas.Box(532, m_top, kWidth, m_height, m_style.ground);
    const std::string band = "Allocated " + CSimulation::IntToText(run.allocated) + " of " +
                             CSimulation::IntToText(run.totalbandwidth) + " kbps (white), 4 kbps per pixel";
    const std::string time = "Age: " + CSimulation::IntToText(run.bwusec) + " ms per pixel; numbers: sources";
    canvas.Lay(m_texts.Get(band), 30, 4);
    canvas.Lay(m_texts.Get(time), 30, 4 + m_style.font->height);
}

MarkHit Bandwidth::MarkAt(const RunView& run, int64_t x, int64_t y) const
{
    return BandwidthMarkAt(run.history, run.now, run.bwusec, x, y, m_top);
}

}  // namespace pictures
