#include "sourcedisplaydlg.h"

#include <QFrame>
#include <QMouseEvent>
#include <algorithm>

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "dlu.h"
#include "markhit.h"
#include "sources/datasource.h"

using namespace tarnodraw;

namespace {

constexpr int kRowHeight = 30;

}  // namespace

CSourceDisplayDlg::CSourceDisplayDlg(QWidget* parent)
    : CDisplayWindow(parent, kDisplayWindowFlags | Qt::WindowMinimizeButtonHint, QSize(DluX(242), DluY(132)),
                     DluRect(0, 0, 231, 122), DluRect(231, 0, 11, 122), DluRect(0, 121, 230, 10),
                     QStringLiteral("timeline.png"))
{
    setWindowTitle(QStringLiteral("Data Sources"));
    // Disabled, so that double-clicks reach the window.
    m_frame->setEnabled(false);
    Reset(theSim.m_numsources);
}

void CSourceDisplayDlg::Reset(int n)
{
    const int64_t height = std::clamp<int64_t>(int64_t(kRowHeight) * n, 0, 1 << 30);
    m_canvaswidth = 560;
    m_canvasheight = static_cast<int>(height);
    SetCanvas(QRect(0, 0, m_canvaswidth, m_canvasheight));
}

void CSourceDisplayDlg::PaintCanvas(QPainter& d, const QRect& area) const
{
    const QRect drawn = area.isEmpty() ? m_canvas : area & m_canvas;
    if (drawn.isEmpty()) return;
    d.save();
    d.setFont(m_font);
    d.setPen(Red());
    d.setBackgroundMode(Qt::TransparentMode);
    CCanvasWriter w(d, drawn);
    w.Box(0, 0, m_canvaswidth, m_canvasheight, Qt::black);

    // The rows that reach into the drawn block; a row's separator lies on
    // its bottom edge, the first line of the row below.
    const int n = std::min<int>(theSim.m_numsources, static_cast<int>(theSim.m_sources.size()));
    const int firstRow = std::max(0, drawn.top() / kRowHeight - 1);
    const int endRow = std::min(n, drawn.bottom() / kRowHeight + 1);

    const QColor green = DarkGreen();
    for (int i = firstRow; i < endRow; ++i) {
        const int y = kRowHeight * (i + 1);
        w.Box(0, y, m_canvaswidth, y + 1, green);
        m_numbers.Draw(w, 1, y - 28, i + 1);
        m_numbers.Draw(w, 1, y - 18, TruncToInt(theSim.Source(i)->m_avgdelay));
    }
    w.Box(30, 0, 31, m_canvasheight, green);
    DrawEvents(w, firstRow, endRow, drawn.bottom() / kRowHeight + 1);
    d.restore();
}

void CSourceDisplayDlg::DrawEvents(CCanvasWriter& w, int firstRow, int endRow, int endMarkRow) const
{
    const QColor green = DarkGreen();
    for (int i = firstRow; i < endRow; ++i) w.Box(35, 18 + kRowHeight * i, 535, 28 + kRowHeight * i, green);

    // Every arrival the history still holds: it keeps exactly what the bar
    // can show, so nothing needs filtering by age.
    const double now = theSim.m_time;
    const double usec = theSim.m_dsusec;
    uint32_t lastColour = 0;
    uint32_t rgb = FromColourValue(0).rgb();
    for (const CSimEvent& e : theEventQueue.History()) {
        if (e.m_type != kEventArrival || e.m_source < firstRow || e.m_source >= endMarkRow) continue;
        const int64_t x = TruncToInt((now - e.m_time) / usec + 35.0);
        const int64_t y = int64_t(kRowHeight) * e.m_source + 18;
        const int64_t r = TruncToInt(e.m_duration / usec + static_cast<double>(x));
        if (e.m_colour != lastColour) {
            lastColour = e.m_colour;
            rgb = FromColourValue(lastColour).rgb();
        }
        w.Fill(x, y, r, y + 10, rgb);
    }
}

int CSourceDisplayDlg::SourceAtY(int y) const
{
    const int k = (m_vpos + y) / kRowHeight;
    if (k < 0 || k >= theSim.m_numsources || k >= static_cast<int>(theSim.m_sources.size())) return -1;
    return k;
}

std::optional<CSimEvent> CSourceDisplayDlg::MarkAt(const QPoint& canvas) const
{
    const MarkHit hit = TimelineMarkAt(theEventQueue.History(), theSim.m_time, theSim.m_dsusec, canvas.x(), canvas.y());
    if (!hit) return std::nullopt;
    return theEventQueue.History()[static_cast<size_t>(hit.index)];
}

void CSourceDisplayDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The source's inspector, which a run goes on under (a box would hold
    // it); below the last row there is no source to show.
    const int k = SourceAtY(static_cast<int>(event->position().y()));
    if (k >= 0) emit SourceDoubleClicked(k);
    CDisplayWindow::mouseDoubleClickEvent(event);
}
