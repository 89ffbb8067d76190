/*
 * Sets up the bandwidth plot's window in dialog units and sizes its picture from the simulation's
 * total bandwidth.
 */
#include "ui/displays/bandwidthdlg.h"

#include <QScrollBar>

#include "core/simulation.h"
#include "ui/common/dlu.h"

CBandwidthDlg::CBandwidthDlg(QWidget* parent)
    : CDisplayWindow(parent, kDisplayWindowFlags, QSize(DluX(177), DluY(185)), DluRect(1, 0, 164, 175),
                     DluRect(165, 0, 11, 174), DluRect(0, 174, 165, 11), QStringLiteral("bandwidth.png"))
{
    setWindowTitle(QStringLiteral("Bandwidth"));
    m_hscroll->setFocusPolicy(Qt::TabFocus);
    Reset();
    FollowPresentationStyle(m_plot);
}

void CBandwidthDlg::Reset()
{
    // The plot comes first, because CanvasChanged reads its new canvas size.
    m_plot.Reset(theSim.m_protocols.m_totalbandwidth);
    CanvasChanged();
}
