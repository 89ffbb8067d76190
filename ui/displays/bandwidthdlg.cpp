#include "ui/displays/bandwidthdlg.h"

#include <QScrollBar>

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "ui/common/dlu.h"
#include "pictures/marks.h"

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
    m_plot.Reset(theSim.m_protocols.m_totalbandwidth);
    CanvasChanged();
}

std::optional<CSimEvent> CBandwidthDlg::MarkAt(const QPoint& canvas) const
{
    const CEventRing& history = theEventQueue.History();
    const pictures::MarkHit hit =
        pictures::BandwidthMarkAt(history, theSim.m_time, theSim.m_bwusec, canvas.x(), canvas.y());
    if (!hit) return std::nullopt;
    return history[static_cast<size_t>(hit.index)];
}
