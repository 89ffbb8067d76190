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

    if (m_style.presentation) {
        m_labelcols = (kWidth + kLabelCell - 1) / kLabelCell;
        m_labelcells.assign(size_t(m_labelcols) * ((m_height + kLabelCell - 1) / kLabelCell), 0);
    }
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
        // A number taller than its band would run into the band below: it
        // is left out (the large numbers of presentation mode on the
        // narrowest bands).
        if (y + label.bottom > bottom) return;
        // Decided before what is seen is asked, so that every paint keeps
        // the same labels whatever part of the canvas it shows.
        if (m_style.presentation &&
            !KeepLabel(x + label.left - 1, y + label.top - 1, x + label.right + 1, y + label.bottom + 1))
            return;
        if (skip && unseen(x + label.left, y + label.top, x + label.right, y + label.bottom)) return;
        if (m_style.presentation)
            canvas.Box(x + label.left - 1, y + label.top - 1, x + label.right + 1, y + label.bottom + 1,
                       m_style.ground);
        canvas.Lay(label, x, static_cast<int>(y));
    });
}

bool Bandwidth::KeepLabel(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    const int64_t rows = int64_t(m_labelcells.size()) / (m_labelcols > 0 ? m_labelcols : 1);
    // Off the canvas a label shows nowhere and hides no other.
    if (right <= 0 || bottom <= 0 || left >= kWidth || top >= rows * kLabelCell) return true;
    const int64_t c0 = std::max<int64_t>(left, 0) / kLabelCell, c1 = std::min<int64_t>(right - 1, kWidth - 1) / kLabelCell;
    const int64_t r0 = std::max<int64_t>(top, 0) / kLabelCell, r1 = std::min<int64_t>(bottom - 1, rows * kLabelCell - 1) / kLabelCell;
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c)
            if (m_labelcells[size_t(r * m_labelcols + c)]) return false;
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) m_labelcells[size_t(r * m_labelcols + c)] = 1;
    return true;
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

std::vector<MarkSpot> Bandwidth::MarksIn(const RunView& run, const Rect& p) const
{
    return BandwidthMarksIn(run.history, run.now, run.bwusec, p.left, p.top, p.right, p.bottom, m_top);
}

}  // namespace pictures
