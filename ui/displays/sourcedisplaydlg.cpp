#include "ui/displays/sourcedisplaydlg.h"

#include <QFrame>
#include <QMouseEvent>

#include "core/simulation.h"
#include "workbench/eventoutcome.h"
#include "ui/common/dlu.h"

CSourceDisplayDlg::CSourceDisplayDlg(QWidget* parent)
    : CDisplayWindow(parent, kDisplayWindowFlags | Qt::WindowMinimizeButtonHint, QSize(DluX(242), DluY(132)),
                     DluRect(0, 0, 231, 122), DluRect(231, 0, 11, 122), DluRect(0, 121, 230, 10),
                     QStringLiteral("timeline.png"))
{
    setWindowTitle(QStringLiteral("Data Sources"));
    // Disabled, so that double-clicks reach the window.
    m_frame->setEnabled(false);
    Reset(theSim.m_numsources);
    FollowPresentationStyle(m_timeline);
}

void CSourceDisplayDlg::Reset(int n)
{
    m_timeline.Reset(n);
    CanvasChanged();
}

int CSourceDisplayDlg::SourceAtY(int y) const
{
    const int k = m_timeline.RowAt(m_vpos + y);
    return LoggedSource(k) ? k : -1;
}

void CSourceDisplayDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The source's inspector, which a run goes on under (a box would hold
    // it); below the last row there is no source to show.
    const int k = SourceAtY(static_cast<int>(event->position().y()));
    if (k >= 0) emit SourceDoubleClicked(k);
    CDisplayWindow::mouseDoubleClickEvent(event);
}
