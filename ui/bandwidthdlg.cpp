/*
 * Plots delivery events from the simulation's history, with age running rightwards and bandwidth
 * downwards. Reset sizes the canvas from the total bandwidth, and PaintCanvas reads the live
 * simulation each time, drawing the plot box, the allocated bar and then the marks with their
 * labels. MarkAt maps a canvas point back to an event using the same history, time and scale.
 * Reset must run again when the total changes, or the canvas keeps its old height.
 */
#include "bandwidthdlg.h"

#include <QScrollBar>
#include <algorithm>

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "dlu.h"
#include "markhit.h"

using namespace tarnodraw;

CBandwidthDlg::CBandwidthDlg(QWidget* parent)
    : CDisplayWindow(parent, kDisplayWindowFlags, QSize(DluX(177), DluY(185)), DluRect(1, 0, 164, 175),
                     DluRect(165, 0, 11, 174), DluRect(0, 174, 165, 11), QStringLiteral("bandwidth.png"))
{
    setWindowTitle(QStringLiteral("Bandwidth"));
    m_hscroll->setFocusPolicy(Qt::TabFocus);
    Reset();
}

void CBandwidthDlg::Reset()
{
    const int total = theSim.m_protocols.m_totalbandwidth;
    // Four bandwidth units make one pixel below a 30-pixel top margin, so a total of 1000 gives a
    // height of 280.
    const int height = std::clamp(total / 4 + 30, 0, 1 << 30);
    SetCanvas(QRect(0, 0, 552, height));
}

void CBandwidthDlg::PaintCanvas(QPainter& d, const QRect& shown) const
{
    d.setFont(m_font);
    d.setPen(Red());
    d.setBackgroundMode(Qt::TransparentMode);

    const int64_t total = theSim.m_protocols.m_totalbandwidth;
    const int64_t allocated = theSim.m_protocols.m_allocated;
    CCanvasWriter w(d);
    w.Box(30, 30, 532, total / 4 + 30, DarkGreen());
    w.Box(30, 30, 31, allocated / 4 + 30, Red());

    // A box or label wholly inside the plot and outside shown changes no
    // pixel anyone sees: the plot is drawn afresh by every paint. That holds
    // while the plot keeps its place on this canvas (its bandwidth is fixed);
    // should it move, everything is drawn.
    const bool someHidden = !shown.isNull() && !(shown.contains(m_canvas));
    if (m_plot != QRect(30, 30, 502, static_cast<int>(total / 4))) {
        // The first paint only records the place; a later change sets the flag, and painting never
        // clears it.
        if (!m_plot.isNull()) m_plotmoved = true;
        m_plot = QRect(30, 30, 502, static_cast<int>(total / 4));
    }
    const bool skip = someHidden && !m_plotmoved;
    const auto unseen = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
        const bool inPlot =
            l >= m_plot.left() && r <= m_plot.right() + 1 && t >= m_plot.top() && b <= m_plot.bottom() + 1;
        // QRect's right and bottom are inclusive while the box's ends are exclusive, hence the +
        // 1.
        const bool inShown = l < shown.right() + 1 && r > shown.left() && t < shown.bottom() + 1 && b > shown.top();
        return inPlot && !inShown;
    };

    const double now = theSim.m_time;
    const double usec = theSim.m_bwusec;
    uint32_t lastColour = 0;
    uint32_t rgb = FromColourValue(0).rgb();
    for (const CSimEvent& e : theEventQueue.History()) {
        if (e.m_type != kEventDelivery) continue;
        // With m_bwusec 10, a delivery 2000 old starts at x 232, and one happening now at 32, just
        // right of the allocated bar.
        const double xd = (now - e.m_time) / usec + 32.0;
        // Not yet happened: nothing to show.
        if (xd < 32.0) continue;
        const int64_t y = e.m_bwlow / 4 + 30;
        const int64_t left = TruncToInt(xd);
        // Adds the duration before truncating, so fractions carry: xd 32.6 plus 0.6 runs from 32
        // to 33.
        const int64_t right = TruncToInt(e.m_duration / usec + xd);
        const int64_t bottom = y + (int64_t(e.m_bwhigh) - e.m_bwlow) / 4;
        if (e.m_colour != lastColour) {
            lastColour = e.m_colour;
            rgb = FromColourValue(lastColour).rgb();
        }
        if (!skip || !unseen(left, y, right, bottom)) w.Fill(left, y, right, bottom, rgb);
        // A label far off the canvas shows nowhere; skipping it also keeps
        // the coordinates in range.
        if (left < 1 << 20 && y < 1 << 20 && y > -(1 << 20)) {
            const int x = static_cast<int>(left);
            const int64_t value = int64_t(e.m_source) + 1;
            if (skip) {
                // Tested apart from the box, because a label can reach into the shown area when
                // its box does not.
                const QRect f = m_labels.Footprint(x, static_cast<int>(y), value);
                if (unseen(f.left(), f.top(), int64_t(f.right()) + 1, int64_t(f.bottom()) + 1)) continue;
            }
            m_labels.Draw(w, x, static_cast<int>(y), value);
        }
    }
}

std::optional<CSimEvent> CBandwidthDlg::MarkAt(const QPoint& canvas) const
{
    const MarkHit hit =
        BandwidthMarkAt(theEventQueue.History(), theSim.m_time, theSim.m_bwusec, canvas.x(), canvas.y());
    // The index holds only for the history as it stands now, so the caller gets the event itself.
    if (!hit) return std::nullopt;
    return theEventQueue.History()[static_cast<size_t>(hit.index)];
}
