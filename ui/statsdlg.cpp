/*
 * Shows the totals of the current run as lines of text on a fixed-size canvas. A repaint goes from
 * RepaintArea to the view, whose callback runs PaintView; that draws through a CMemDC and leaves
 * the content to PaintCanvas. Lines reads theSim and theAutomation anew at each call, so no text
 * is stored between repaints.
 */
#include "statsdlg.h"

#include <QFrame>

#include "automation/automationstate.h"
#include "core/simulation.h"
#include "dlu.h"

using namespace tarnodraw;

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }
QString Int(int64_t v) { return Text(CSimulation::IntToText(v)); }

}  // namespace

CStatsDlg::CStatsDlg(QWidget* parent)
    : QDialog(parent, kDisplayWindowFlags)
{
    setWindowTitle(QStringLiteral("Simulation Statistics"));
    setFixedSize(DluX(162), DluY(81));

    const QRect frame = DluRect(2, 2, 159, 78);
    auto* marker = new QFrame(this);
    marker->setFrameStyle(QFrame::Box | QFrame::Plain);
    // A plain frame is drawn in the WindowText colour, so black is set on a copy of the palette
    // and handed back.
    QPalette black = marker->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    marker->setPalette(black);
    marker->setGeometry(frame);
    // The display area lies two pixels inside the marker on each side, in dialog coordinates; the
    // canvas has the same size but starts at 0,0.
    m_displayrect = frame.adjusted(2, 2, -2, -2);
    m_canvas = QRect(0, 0, m_displayrect.width(), m_displayrect.height());

    m_font = DisplayFont();
    m_view = new CCanvasView(this, m_displayrect, [this](QPainter& target) { PaintView(target); });
}

void CStatsDlg::RepaintArea(bool erase) { m_view->RepaintNow(erase); }

std::vector<std::pair<int, QString>> CStatsDlg::Lines()
{
    const CRunStats& s = theSim.m_stats;
    const int32_t a = theSim.m_protocols.m_allocated;
    const double thr = s.ThroughputKbps(a);
    // One significant digit more than the allocation has.
    const int digits = static_cast<int>(CSimulation::IntToText(a).size()) + 1;
    // With nothing allocated yet there is no share to speak of: 0.
    const QString percentage = Text(CSimulation::RealToText(CRunStats::PercentOfAllocation(thr, a), 4));

    // Each pair holds a line's height on the canvas and its text; PaintCanvas writes the text
    // there unchanged.
    std::vector<std::pair<int, QString>> lines{
        {2, QStringLiteral("Current time : ") + Int(TruncToInt(theSim.m_time))},
        {22, QStringLiteral("Packets Attempted : ") + Int(TruncToInt(s.m_attempted))},
        {32, QStringLiteral("Packets Sent : ") + Int(TruncToInt(s.m_sent))},
        {42, QStringLiteral("Max packets possible: ") + Int(TruncToInt(s.m_maxpackets))},
        {52, QStringLiteral("BW Allocated : ") + Int(a) + QStringLiteral("  Av.Thoroughput(kbps): ") +
                 Text(CSimulation::RealToText(thr, digits))},
        {62, QStringLiteral("Percentage: ") + percentage},
    };
    // These two lines are present only while an automation is active, so the number of lines
    // varies.
    if (theAutomation.m_active) {
        lines.emplace_back(82, QStringLiteral("Automation Progress: ") + Int(theAutomation.m_trial) +
                                   QStringLiteral("/") + Int(theAutomation.m_trials));
        lines.emplace_back(92, QStringLiteral("Trial Duration: ") + Int(TruncToInt(theAutomation.m_trialduration)));
    }
    return lines;
}

void CStatsDlg::PaintView(QPainter& target)
{
    // Client coordinates, where the picture lands when there is no canvas.
    target.translate(-m_displayrect.topLeft());
    CMemDC mem(&target, m_canvas, m_displayrect, &m_canvasbuffer);
    // The content has to be drawn before the Flush that follows.
    PaintCanvas(*mem.GetDrawDC());
    mem.Flush(0, 0, 0);
}

void CStatsDlg::PaintCanvas(QPainter& d) const
{
    d.fillRect(m_canvas, DarkGreen());
    d.setFont(m_font);
    d.setPen(Red());
    d.setBackgroundMode(Qt::TransparentMode);
    CTextWriter text(d);
    for (const auto& [y, line] : Lines()) text.At(2, y, line);
}
