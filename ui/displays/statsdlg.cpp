#include "ui/displays/statsdlg.h"

#include <QFrame>

#include "ui/common/dlu.h"
#include "ui/displays/presentation.h"

CStatsDlg::CStatsDlg(QWidget* parent)
    : QDialog(parent, kDisplayWindowFlags)
{
    setWindowTitle(QStringLiteral("Simulation Statistics"));
    m_base = QSize(DluX(162), DluY(81));
    setFixedSize(m_base);

    const QRect frame = DluRect(2, 2, 159, 78);
    m_baseframe = frame;
    auto* marker = new QFrame(this);
    m_marker = marker;
    marker->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette black = marker->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    marker->setPalette(black);
    marker->setGeometry(frame);
    m_displayrect = frame.adjusted(2, 2, -2, -2);
    m_canvas = QRect(0, 0, m_displayrect.width(), m_displayrect.height());
    m_stats.SetSize({m_canvas.width(), m_canvas.height()});

    m_view = new CCanvasView(this, m_displayrect, [this](QPainter& target) { PaintView(target); });
    // Comes last because it calls ShowPresentation at once, which relies on m_base and
    // m_displayrect being set.
    FollowPresentation(this, [this](bool on) { ShowPresentation(on); });
}

void CStatsDlg::ShowPresentation(bool on)
{
    if (m_stats.GetStyle().presentation == on) return;
    m_stats.SetStyle(DisplayStyle(on));
    if (!on) {
        setFixedSize(m_base);
        return;
    }
    const pictures::Size needed = m_stats.Room();
    const QSize grow = QSize(needed.width, needed.height) - m_displayrect.size();
    setMinimumSize(m_base);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ResizeWithinScreen(this, m_base + grow.expandedTo(QSize(0, 0)));
}

void CStatsDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The extra room goes to the drawing area.
    const QSize grow = (size() - m_base).expandedTo(QSize(0, 0));
    // Measured from the base frame, not the present one, so that successive resizes do not add up.
    const QRect frame = m_baseframe.adjusted(0, 0, grow.width(), grow.height());
    m_marker->setGeometry(frame);
    m_displayrect = frame.adjusted(2, 2, -2, -2);
    m_canvas = QRect(0, 0, m_displayrect.width(), m_displayrect.height());
    m_stats.SetSize({m_canvas.width(), m_canvas.height()});
    m_view->setGeometry(m_displayrect);
    m_view->update();
}

void CStatsDlg::RepaintArea(bool erase) { m_view->RepaintNow(erase); }

void CStatsDlg::PaintView(QPainter& target)
{
    // Client coordinates, where the picture lands when there is no canvas.
    target.translate(-m_displayrect.topLeft());
    tarnodraw::PaintPicture(target, m_displayrect, QPoint(0, 0), m_canvasbuffer, m_surface, m_stats);
}
