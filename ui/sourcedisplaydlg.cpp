#include "sourcedisplaydlg.h"

#include <QFrame>
#include <QMouseEvent>

#include "core/simulation.h"
#include "dlu.h"
#include "messagebox.h"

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
    m_timeline.Reset(n);
    CanvasChanged();
}

QString CSourceDisplayDlg::InfoText(int y) const
{
    const int k = pictures::Timeline::RowAt(m_vpos + y);
    if (k < 0 || k >= theSim.m_numsources || k >= static_cast<int>(theSim.m_sources.size())) return QString();
    return QString::fromStdString(pictures::SourceInfo(k + 1, *theSim.Source(k)));
}

void CSourceDisplayDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Below the last row there is no source to describe: no box.
    const QString text = InfoText(static_cast<int>(event->position().y()));
    if (!text.isEmpty()) ShowMessage(this, text);
    QDialog::mouseDoubleClickEvent(event);
}
