#include "sourcedisplaydlg.h"

#include <QFrame>
#include <QMouseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "dlu.h"
#include "messagebox.h"
#include "prompts.h"
#include "sources/datasource.h"

using namespace tarnodraw;

namespace {

constexpr int kRowHeight = 30;

QString Text(const std::string& s) { return QString::fromStdString(s); }
QString Int(int64_t v) { return Text(CSimulation::IntToText(v)); }

}  // namespace

CSourceDisplayDlg::CSourceDisplayDlg(QWidget* parent)
    : QDialog(parent, kDisplayWindowFlags | Qt::WindowMinimizeButtonHint)
{
    setWindowTitle(QStringLiteral("Data Sources"));
    resize(DluX(242), DluY(132));

    const QRect frame = DluRect(0, 0, 231, 122);
    // Disabled, so that double-clicks reach the window.
    m_frame = AddDisplayFrame(this, frame);
    m_frame->setEnabled(false);
    m_displayrect = frame.adjusted(2, 2, -2, -2);

    m_vscroll = AddDisplayScrollBar(this, Qt::Vertical, DluRect(231, 0, 11, 122));
    m_hscroll = AddDisplayScrollBar(this, Qt::Horizontal, DluRect(0, 121, 230, 10));
    connect(m_vscroll, &QScrollBar::valueChanged, this, &CSourceDisplayDlg::OnScroll);
    connect(m_hscroll, &QScrollBar::valueChanged, this, &CSourceDisplayDlg::OnScroll);

    m_font = DisplayFont();
    m_view = new CCanvasView(this, m_displayrect, [this](QPainter& target) { PaintView(target); });
    m_size.Capture(this, m_frame, m_vscroll, m_hscroll);

    Reset(theSim.m_numsources);
}

void CSourceDisplayDlg::Reset(int n)
{
    const int64_t height = std::clamp<int64_t>(int64_t(kRowHeight) * n, 0, 1 << 30);
    m_canvaswidth = 560;
    m_canvasheight = static_cast<int>(height);
    m_canvas = QRect(0, 0, m_canvaswidth, m_canvasheight);

    m_size.SetCanvas(m_canvas.size());
    ResetScrollBars(m_vscroll, m_hscroll, m_canvas, m_displayrect, m_vrangeend, m_hrangeend);
    m_vpos = 0;
    m_hpos = 0;
}

void CSourceDisplayDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_size.Layout(m_displayrect, m_canvas, m_vrangeend, m_hrangeend);
    m_view->setGeometry(m_displayrect);
}

QImage CSourceDisplayDlg::Picture() const
{
    if (m_canvas.isEmpty()) return QImage();
    QImage image(m_canvas.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    PaintCanvas(p);
    return image;
}

bool CSourceDisplayDlg::ExportPng(const QString& path) const
{
    const QImage image = Picture();
    if (image.isNull()) {
        ShowMessage(const_cast<CSourceDisplayDlg*>(this), QStringLiteral("There is no picture to export yet."));
        return false;
    }
    if (!image.save(path, "PNG")) {
        ShowMessage(const_cast<CSourceDisplayDlg*>(this), QStringLiteral("The picture could not be written to %1.").arg(path));
        return false;
    }
    return true;
}

void CSourceDisplayDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* exportPng = menu.addAction(QStringLiteral("Export as PNG..."));
    if (menu.exec(event->globalPos()) != exportPng) return;
    const QString path = ChooseFile(this, FileChoice::Save, QStringLiteral("Export as PNG"),
                                    QDir::homePath() + QStringLiteral("/timeline.png"),
                                    QStringLiteral("PNG images (*.png);;All files (*)"));
    if (!path.isEmpty()) ExportPng(path);
}

void CSourceDisplayDlg::RepaintArea(bool erase) { m_view->RepaintNow(erase); }

void CSourceDisplayDlg::OnScroll()
{
    m_hpos = m_hscroll->value();
    m_vpos = m_vscroll->value();
    m_view->RepaintNow(false);
}

void CSourceDisplayDlg::PaintView(QPainter& target)
{
    // The target works in the window's client coordinates, which is where
    // the picture lands when there is no canvas to draw into.
    target.translate(-m_displayrect.topLeft());
    CMemDC mem(&target, m_canvas, m_displayrect, &m_canvasbuffer);
    m_hpos = m_hscroll->value();
    m_vpos = m_vscroll->value();
    // Each paint fills the canvas and draws it afresh, so only the block the
    // window is about to show needs drawing: the rest is never seen before
    // another paint draws it again. That keeps a paint's cost to the view's
    // size, however many sources there are.
    const QRect shown = mem.IsBuffered() ? QRect(QPoint(m_hpos, m_vpos), m_displayrect.size()) : m_displayrect;
    PaintCanvas(*mem.GetDrawDC(), shown);
    mem.Flush(0, m_hpos, m_vpos);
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

QString CSourceDisplayDlg::InfoText(int y) const
{
    const int k = (m_vpos + y) / kRowHeight;
    if (k < 0 || k >= theSim.m_numsources || k >= static_cast<int>(theSim.m_sources.size())) return QString();
    const CDataSource& s = *theSim.Source(k);
    const QString type = QString::fromLatin1(s.m_typename, static_cast<int>(strnlen(s.m_typename, sizeof s.m_typename)));
    return QStringLiteral("My No. = ") + Int(k + 1) +                                  //
           QStringLiteral("\nAverage Delay = ") + Text(CSimulation::RealToText(s.m_avgdelay, 5)) +  //
           QStringLiteral("\nBandwidth = ") + Int(s.m_bandwidth) +                      //
           QStringLiteral("\nPackets Sent = ") + Int(s.m_delivered) +                   //
           QStringLiteral("\nId = ") + type +                                           //
           QStringLiteral("\n") + Text(s.Describe()) +                                  //
           QStringLiteral("\nRetransmissions : ") + Int(s.m_retransmitted) +            //
           QStringLiteral("\nDropped : ") + Int(s.m_dropped);
}

void CSourceDisplayDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Below the last row there is no source to describe: no box.
    const QString text = InfoText(static_cast<int>(event->position().y()));
    if (!text.isEmpty()) ShowMessage(this, text);
    QDialog::mouseDoubleClickEvent(event);
}
