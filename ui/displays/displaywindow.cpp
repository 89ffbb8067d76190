#include "ui/displays/displaywindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include "core/eventqueue.h"

#include "pictures/picture.h"
#include "ui/common/messagebox.h"
#include "ui/common/prompts.h"
#include "ui/displays/presentation.h"

using namespace tarnodraw;

CDisplayWindow::CDisplayWindow(QWidget* parent, Qt::WindowFlags flags, const QSize& size, const QRect& frame,
                               const QRect& vbar, const QRect& hbar, const QString& exportName)
    : QDialog(parent, flags),
      m_exportname(exportName)
{
    resize(size);

    m_frame = AddDisplayFrame(this, frame);
    // Leaves two pixels on each side for the frame's border.
    m_displayrect = frame.adjusted(2, 2, -2, -2);

    m_vscroll = AddDisplayScrollBar(this, Qt::Vertical, vbar);
    m_hscroll = AddDisplayScrollBar(this, Qt::Horizontal, hbar);
    connect(m_vscroll, &QScrollBar::valueChanged, this, &CDisplayWindow::OnScroll);
    connect(m_hscroll, &QScrollBar::valueChanged, this, &CDisplayWindow::OnScroll);

    m_view = new CCanvasView(this, m_displayrect, [this](QPainter& target) { PaintView(target); });
    // Comes after the resize and the placing of the parts, since it records their geometry as the
    // base for later layouts. It also pins the window to this size until CanvasChanged raises the
    // maximum.
    m_size.Capture(this, m_frame, m_vscroll, m_hscroll);
    qRegisterMetaType<CSimEvent>();  // for the signal's queued and recorded uses
    m_clicktimer = new QTimer(this);
    m_clicktimer->setSingleShot(true);
    connect(m_clicktimer, &QTimer::timeout, this, [this] {
        if (m_clicked) emit MarkClicked(*m_clicked);
        m_clicked.reset();
    });
}

QPoint CDisplayWindow::CanvasPoint(const QPoint& client) const
{
    // With the drawing area at (4, 2) and the bars at 200 across and 0 down, client point (104,
    // 52) is canvas point (300, 50).
    return client - m_displayrect.topLeft() + QPoint(m_hscroll->value(), m_vscroll->value());
}

void CDisplayWindow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->position().toPoint();
    QDialog::mousePressEvent(event);
}

void CDisplayWindow::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    // A click needs the left button, a release inside the drawing area and no more movement since
    // the press than the platform's drag distance.
    if (event->button() != Qt::LeftButton || !m_displayrect.contains(at) ||
        (at - m_pressed).manhattanLength() > QApplication::startDragDistance())
        return;
    // The packet as it is now, between two events; shown once it is clear
    // that no double-click follows.
    m_clicked = MarkAt(CanvasPoint(at));
    if (m_clicked) m_clicktimer->start(QApplication::doubleClickInterval());
}

void CDisplayWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_clicktimer->stop();
    m_clicked.reset();
    QDialog::mouseDoubleClickEvent(event);
}

void CDisplayWindow::CanvasChanged()
{
    const pictures::Size size = Drawing().CanvasSize();
    // Set before SetCanvas: lowering the maximum size can shrink the window, and resizeEvent then
    // lays out from m_canvas.
    m_canvas = QRect(0, 0, size.width, size.height);
    m_size.SetCanvas(m_canvas.size());
    ResetScrollBars(m_vscroll, m_hscroll, m_canvas, m_displayrect, m_vrangeend, m_hrangeend);
    m_vpos = 0;
    m_hpos = 0;
}

void CDisplayWindow::FollowPresentationStyle(pictures::StyledPicture& picture)
{
    // The callback keeps a reference to picture, so picture has to live as long as the window
    // follows the switch.
    FollowPresentation(this, [this, &picture](bool on) {
        if (picture.GetStyle().presentation == on) return;
        picture.SetStyle(DisplayStyle(on));
        // Must precede the resizing below, which is bounded by the maximum size set here.
        CanvasChanged();
        if (on) {
            m_plainsize = size();
            // Room for the whole canvas where the screen has it.
            const QScreen* s = screen();
            // Three fifths of the screen each way: 1920 x 1080 available gives 1152 x 648, so a
            // window whose maximum is 2000 x 600 becomes 1152 x 600. The minimum size is applied
            // last and wins over both.
            const QSize room = s ? s->availableGeometry().size() * 3 / 5 : maximumSize();
            ResizeWithinScreen(this, maximumSize().boundedTo(room).expandedTo(minimumSize()));
        } else if (m_plainsize.isValid()) {
            resize(m_plainsize);
        }
        m_view->update();
    });
}

std::optional<CSimEvent> CDisplayWindow::MarkAt(const QPoint& canvas)
{
    const pictures::MarkHit hit = Drawing().MarkAt(pictures::CurrentRun(), canvas.x(), canvas.y());
    if (!hit) return std::nullopt;
    // The hit's index counts into the event history. The event is returned by value, so the
    // caller's copy does not depend on the history staying as it is.
    return theEventQueue.History()[static_cast<size_t>(hit.index)];
}

void CDisplayWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_size.Resized();
    m_size.Layout(m_displayrect, m_canvas, m_vrangeend, m_hrangeend);
    m_view->setGeometry(m_displayrect);
}

QImage CDisplayWindow::Picture()
{
    pictures::Canvas canvas;
    if (m_canvas.isEmpty() || !canvas.Make(m_canvas.width(), m_canvas.height())) return QImage();
    Drawing().Draw(canvas, pictures::CurrentRun(), pictures::Rect());
    // The deep copy gives the image pixels of its own, as the canvas is destroyed on return.
    return ImageOf(canvas).copy();
}

bool CDisplayWindow::ExportPng(const QString& path)
{
    const QImage image = Picture();
    // Null for an empty canvas, and also when the canvas could not be made.
    if (image.isNull()) {
        ShowMessage(this, QStringLiteral("There is no picture to export yet."));
        return false;
    }
    if (!image.save(path, "PNG")) {
        ShowMessage(this, QStringLiteral("The picture could not be written to %1.").arg(path));
        return false;
    }
    return true;
}

void CDisplayWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* exportPng = menu.addAction(QStringLiteral("Export as PNG..."));
    // A dismissed menu returns null, which ends here too.
    if (menu.exec(event->globalPos()) != exportPng) return;
    const QString path = ChooseFile(this, FileChoice::Save, QStringLiteral("Export as PNG"),
                                    QDir::homePath() + QLatin1Char('/') + m_exportname,
                                    QStringLiteral("PNG images (*.png);;All files (*)"));
    if (!path.isEmpty()) ExportPng(path);
}

void CDisplayWindow::RepaintArea(bool erase) { m_view->RepaintNow(erase); }

void CDisplayWindow::OnScroll()
{
    m_hpos = m_hscroll->value();
    m_vpos = m_vscroll->value();
    m_view->RepaintNow(false);
}

void CDisplayWindow::PaintView(QPainter& target)
{
    // The target works in the window's client coordinates, which is where
    // the picture lands when there is no canvas to draw into.
    target.translate(-m_displayrect.topLeft());
    // Read again because Layout changes the ranges with the bars' signals blocked: a position cut
    // back by a smaller range does not pass through OnScroll.
    m_hpos = m_hscroll->value();
    m_vpos = m_vscroll->value();
    PaintPicture(target, m_displayrect, QPoint(m_hpos, m_vpos), m_canvasbuffer, m_surface, Drawing());
}
