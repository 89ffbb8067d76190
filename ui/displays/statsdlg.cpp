#include "ui/displays/statsdlg.h"

#include <QFrame>

#include "ui/common/dlu.h"

CStatsDlg::CStatsDlg(QWidget* parent)
    : QDialog(parent, kDisplayWindowFlags)
{
    setWindowTitle(QStringLiteral("Simulation Statistics"));
    setFixedSize(DluX(162), DluY(81));

    const QRect frame = DluRect(2, 2, 159, 78);
    auto* marker = new QFrame(this);
    marker->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette black = marker->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    marker->setPalette(black);
    marker->setGeometry(frame);
    m_displayrect = frame.adjusted(2, 2, -2, -2);
    m_canvas = QRect(0, 0, m_displayrect.width(), m_displayrect.height());
    m_stats.SetSize({m_canvas.width(), m_canvas.height()});

    m_view = new CCanvasView(this, m_displayrect, [this](QPainter& target) { PaintView(target); });
}

void CStatsDlg::RepaintArea(bool erase) { m_view->RepaintNow(erase); }

void CStatsDlg::PaintView(QPainter& target)
{
    // Client coordinates, where the picture lands when there is no canvas.
    target.translate(-m_displayrect.topLeft());
    tarnodraw::PaintPicture(target, m_displayrect, QPoint(0, 0), m_canvasbuffer, m_surface, m_stats);
}
