#include "bandwidthdlg.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "dlu.h"
#include "messagebox.h"
#include "prompts.h"

using namespace tarnodraw;

CBandwidthDlg::CBandwidthDlg(QWidget* parent)
    : QDialog(parent, kDisplayWindowFlags)
{
    setWindowTitle(QStringLiteral("Bandwidth"));
    resize(DluX(177), DluY(185));

    const QRect frame = DluRect(1, 0, 164, 175);
    m_frame = AddDisplayFrame(this, frame);
    m_displayrect = frame.adjusted(2, 2, -2, -2);

    m_vscroll = AddDisplayScrollBar(this, Qt::Vertical, DluRect(165, 0, 11, 174));
    m_hscroll = AddDisplayScrollBar(this, Qt::Horizontal, DluRect(0, 174, 165, 11));
    m_hscroll->setFocusPolicy(Qt::TabFocus);
    connect(m_vscroll, &QScrollBar::valueChanged, this, &CBandwidthDlg::OnScroll);
    connect(m_hscroll, &QScrollBar::valueChanged, this, &CBandwidthDlg::OnScroll);

    m_font = DisplayFont();
    m_view = new CCanvasView(this, m_displayrect, [this](QPainter& target) { PaintView(target); });
    m_size.Capture(this, m_frame, m_vscroll, m_hscroll);

    Reset();
}

void CBandwidthDlg::Reset()
{
    const int total = theSim.m_protocols.m_totalbandwidth;
    const int height = std::clamp(total / 4 + 30, 0, 1 << 30);
    m_canvas = QRect(0, 0, 552, height);

    m_size.SetCanvas(m_canvas.size());
    ResetScrollBars(m_vscroll, m_hscroll, m_canvas, m_displayrect, m_vrangeend, m_hrangeend);
    m_vpos = 0;
    m_hpos = 0;
}

void CBandwidthDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_size.Layout(m_displayrect, m_canvas, m_vrangeend, m_hrangeend);
    m_view->setGeometry(m_displayrect);
}

QImage CBandwidthDlg::Picture() const
{
    if (m_canvas.isEmpty()) return QImage();
    QImage image(m_canvas.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    PaintCanvas(p);
    return image;
}

bool CBandwidthDlg::ExportPng(const QString& path) const
{
    const QImage image = Picture();
    if (image.isNull()) {
        ShowMessage(const_cast<CBandwidthDlg*>(this), QStringLiteral("There is no picture to export yet."));
        return false;
    }
    if (!image.save(path, "PNG")) {
        ShowMessage(const_cast<CBandwidthDlg*>(this), QStringLiteral("The picture could not be written to %1.").arg(path));
        return false;
    }
    return true;
}

void CBandwidthDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* exportPng = menu.addAction(QStringLiteral("Export as PNG..."));
    if (menu.exec(event->globalPos()) != exportPng) return;
    const QString path = ChooseFile(this, FileChoice::Save, QStringLiteral("Export as PNG"),
                                    QDir::homePath() + QStringLiteral("/bandwidth.png"),
                                    QStringLiteral("PNG images (*.png);;All files (*)"));
    if (!path.isEmpty()) ExportPng(path);
}

void CBandwidthDlg::RepaintArea(bool erase) { m_view->RepaintNow(erase); }

void CBandwidthDlg::OnScroll()
{
    m_hpos = m_hscroll->value();
    m_vpos = m_vscroll->value();
    m_view->RepaintNow(false);
}

void CBandwidthDlg::PaintView(QPainter& target)
{
    // Client coordinates, where the picture lands when there is no canvas.
    target.translate(-m_displayrect.topLeft());
    CMemDC mem(&target, m_canvas, m_displayrect, &m_canvasbuffer);
    m_hpos = m_hscroll->value();
    m_vpos = m_vscroll->value();
    // A canvas shows only the block at the scroll positions; without one
    // the whole picture goes to the target.
    const QRect shown = mem.IsBuffered() ? QRect(QPoint(m_hpos, m_vpos), m_displayrect.size()) : QRect();
    PaintCanvas(*mem.GetDrawDC(), shown);
    mem.Flush(0, m_hpos, m_vpos);
}

void CBandwidthDlg::PaintCanvas(QPainter& d) const { PaintCanvas(d, QRect()); }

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
        if (!m_plot.isNull()) m_plotmoved = true;
        m_plot = QRect(30, 30, 502, static_cast<int>(total / 4));
    }
    const bool skip = someHidden && !m_plotmoved;
    const auto unseen = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
        const bool inPlot = l >= m_plot.left() && r <= m_plot.right() + 1 && t >= m_plot.top() && b <= m_plot.bottom() + 1;
        const bool inShown = l < shown.right() + 1 && r > shown.left() && t < shown.bottom() + 1 && b > shown.top();
        return inPlot && !inShown;
    };

    const double now = theSim.m_time;
    const double usec = theSim.m_bwusec;
    uint32_t lastColour = 0;
    uint32_t rgb = FromColourValue(0).rgb();
    for (const CSimEvent& e : theEventQueue.History()) {
        if (e.m_type != kEventDelivery) continue;
        const double xd = (now - e.m_time) / usec + 32.0;
        // Not yet happened: nothing to show.
        if (xd < 32.0) continue;
        const int64_t y = e.m_bwlow / 4 + 30;
        const int64_t left = TruncToInt(xd);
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
                const QRect f = m_labels.Footprint(x, static_cast<int>(y), value);
                if (unseen(f.left(), f.top(), int64_t(f.right()) + 1, int64_t(f.bottom()) + 1)) continue;
            }
            m_labels.Draw(w, x, static_cast<int>(y), value);
        }
    }
}
