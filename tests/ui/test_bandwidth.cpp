#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include "densehistory.h"
#include "pictures/bandwidth.h"
#include "test_displays_fixture.h"
#include "ui/displays/bandwidthdlg.h"

namespace {

class BandwidthTest : public DisplayTest {
protected:
    static Shot TakeAt(CBandwidthDlg& dlg, int h, int v)
    {
        dlg.HScroll()->setValue(h);
        dlg.VScroll()->setValue(v);
        return Take(dlg);
    }
};

TEST_F(BandwidthTest, PlotAreaLiesInsideItsMargins)
{
    CBandwidthDlg dlg;
    dlg.show();
    EXPECT_EQ(dlg.Canvas(), QRect(0, 0, 552, 542));
    ASSERT_EQ(dlg.DisplayRect().size(), QSize(242, 280));
    EXPECT_EQ(dlg.VRangeEnd(), 300);
    EXPECT_EQ(dlg.VScroll()->maximum(), 261);
    EXPECT_EQ(dlg.HRangeEnd(), 348);
    EXPECT_EQ(dlg.HScroll()->maximum(), 309);

    Shot s = Take(dlg);
    EXPECT_EQ(s.At(30, 30), Green());  // nothing allocated: no red
    EXPECT_EQ(s.At(29, 30), Colour(0));
    EXPECT_EQ(s.At(30, 29), Colour(0));
    s = TakeAt(dlg, 309, 261);
    EXPECT_EQ(s.At(531, 540), Green());
    EXPECT_EQ(s.At(532, 540), Colour(0));
}

TEST_F(BandwidthTest, AllocationMarkCoversTheAllocatedPart)
{
    CBandwidthDlg dlg;
    dlg.show();
    struct Case {
        int allocated, lastRed;
    };
    for (const Case c : {Case{0, 29}, Case{128, 61}, Case{2040, 539}}) {
        theSim.m_protocols.m_allocated = c.allocated;
        const Shot s = TakeAt(dlg, 0, c.lastRed > 270 ? 261 : 0);
        if (c.lastRed >= 30) {
            EXPECT_EQ(s.At(30, c.lastRed), Colour(0xFF)) << c.allocated;
        }
        EXPECT_EQ(s.At(30, c.lastRed + 1), Green()) << c.allocated;
        EXPECT_EQ(s.At(31, std::max(30, c.lastRed)), Green()) << c.allocated;
    }
}

TEST_F(BandwidthTest, DeliveriesAreBoxesOverTheirBandAndTime)
{
    CBandwidthDlg dlg;
    dlg.show();
    const double now = 1000;
    const uint32_t reserved = kReservationColour;
    SetHistory({Event(kEventDelivery, 0, 4, 125, 512, 575),           // 1000 ms old
                Event(kEventArrival, now, 0, 125, 768, 831),          // arrivals and
                Event(kEventProtocol, now, 0, 125, 768, 831),         // protocol events never show
                Event(kEventDelivery, now, 0, 125, 0, 63, reserved),  // the worked example
                Event(kEventDelivery, now + 100, 0, 125, 256, 319)},  // not yet happened
               now);
    const Shot s = Take(dlg);

    // Now, band 0 to 63: the box (32, 30, 44, 45), labelled at (32, 30).
    EXPECT_EQ(s.At(43, 44), Colour(reserved));
    EXPECT_EQ(s.At(32, 44), Colour(reserved));
    EXPECT_EQ(s.At(43, 30), Colour(reserved));
    EXPECT_EQ(s.At(44, 40), Green());
    EXPECT_EQ(s.At(40, 45), Green());
    EXPECT_EQ(s.At(31, 40), Green());
    EXPECT_TRUE(HasInk(s.image, QRect(32, 30, 8, 10), Colour(reserved)));
    EXPECT_FALSE(HasInk(s.image, QRect(40, 40, 4, 5), Colour(reserved)));

    // 1000 ms old: from x = 132, label "5".
    EXPECT_EQ(s.At(131, 160), Green());
    EXPECT_EQ(s.At(143, 172), Colour(kDefaultEventColour));
    EXPECT_EQ(s.At(144, 172), Green());
    EXPECT_EQ(s.At(140, 173), Green());
    EXPECT_TRUE(HasInk(s.image, QRect(132, 158, 8, 10), Colour(kDefaultEventColour)));

    EXPECT_EQ(s.At(40, 225), Green());  // arrival and protocol event
    EXPECT_EQ(s.At(40, 100), Green());  // the future delivery
}

TEST_F(BandwidthTest, MarginsKeepWhatEarlierPaintsLeft)
{
    CBandwidthDlg dlg;
    dlg.show();
    SetHistory({Event(kEventDelivery, 1000, 0, 6000, 0, 63)}, 1000);
    Shot s = TakeAt(dlg, 309, 0);
    EXPECT_EQ(s.At(500, 35), Colour(kDefaultEventColour));
    EXPECT_EQ(s.At(540, 35), Colour(kDefaultEventColour));

    theEventQueue.Clear();
    s = Take(dlg);
    EXPECT_EQ(s.At(500, 35), Green());
    EXPECT_EQ(s.At(540, 35), Colour(kDefaultEventColour));
    EXPECT_EQ(s.At(540, 50), Colour(0));
}

}  // namespace

namespace {

// The plot as Qt draws it by the rules: every box filled and every label
// written with QPainter::drawText in 7-point Arial.
QImage ReferencePlot(const QImage& start)
{
    const auto colour = [](uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); };
    QImage out = start;
    QPainter d(&out);
    const QFont font(QStringLiteral("Arial"), 7);
    d.setFont(font);
    d.setPen(QColor(255, 0, 0));
    const int ascent = QFontMetrics(font, &out).ascent();
    const auto label = [&](int x, int y, int64_t value) { d.drawText(QPoint(x, y + ascent), QString::number(value)); };
    const auto box = [&](int64_t l, int64_t t, int64_t r, int64_t b, const QColor& c) {
        if (r > l && b > t) d.fillRect(QRect(int(l), int(t), int(r - l), int(b - t)), c);
    };
    box(30, 30, 532, theSim.m_protocols.m_totalbandwidth / 4 + 30, QColor(20, 57, 5));
    box(30, 30, 31, theSim.m_protocols.m_allocated / 4 + 30, QColor(255, 0, 0));
    const double now = theSim.m_time;
    const double usec = theSim.m_bwusec;
    for (int i = 0; i < theEventQueue.HistoryCount(); ++i) {
        const CSimEvent& e = theEventQueue.HistoryAt(i);
        if (e.m_type != kEventDelivery) continue;
        const double xd = (now - e.m_time) / usec + 32.0;
        if (xd < 32.0) continue;
        const int64_t y = e.m_bwlow / 4 + 30;
        const int64_t left = TruncToInt(xd);
        box(left, y, TruncToInt(e.m_duration / usec + xd), y + (int64_t(e.m_bwhigh) - e.m_bwlow) / 4,
            colour(e.m_colour));
        label(static_cast<int>(left), static_cast<int>(y), int64_t(e.m_source) + 1);
    }
    return out;
}

// Labels crowd over each other and over the boxes, each laid over what
// lies below; the picture is what Qt draws, pixel for pixel.
TEST_F(BandwidthTest, DensePlotIsPixelForPixelWhatQtDraws)
{
    theSim.m_protocols.m_allocated = 2048;
    CBandwidthDlg dlg;
    // One canvas for all: the margins gather labels over labels.
    pictures::Canvas canvas;
    ASSERT_TRUE(canvas.Make(dlg.Canvas().width(), dlg.Canvas().height()));
    canvas.Box(0, 0, canvas.Width(), canvas.Height(), pictures::Rgb(1, 2, 3));
    for (const int usec : {1, 7, 100, 10}) {
        theSim.m_bwusec = usec;
        theSim.m_dsusec = usec;
        std::vector<CSimEvent> history = DenseHistory(usec);
        SetHistory(history, 500.0 * usec + 3.3);
        const QImage start = tarnodraw::ImageOf(canvas).copy();
        dlg.Drawing().Draw(canvas, pictures::CurrentRun(), pictures::Rect());
        EXPECT_EQ(tarnodraw::ImageOf(canvas), ReferencePlot(start)) << usec;
    }
}

}  // namespace

namespace {

// A view draws only what can be seen: the block at the scroll positions, and
// the margins, which keep what every paint leaves there. Paint after paint,
// scrolled about, it shows what drawing the whole canvas each time shows.
TEST_F(BandwidthTest, ViewOfADensePlotIsTheWholeCanvasDrawnEachTime)
{
    theSim.m_protocols.m_allocated = 1024;
    theSim.m_dsusec = 100;  // a history longer than the plot: labels spill into the right margin
    theSim.m_bwusec = 10;
    const std::vector<CSimEvent> dense = DenseHistory(100);
    // A few deliveries whose labels reach into the right margin (x from 532)
    // and nothing there to cover them again.
    std::vector<CSimEvent> spill;
    for (int s = 0; s < 5; ++s) spill.push_back(Event(kEventDelivery, 1000.0 + s, s, 10, 64 * 5 * s, 64 * 5 * s + 63));
    struct Step {
        const std::vector<CSimEvent>* history;
        double now;
        QPoint scroll;
    };
    const std::vector<CSimEvent> none;
    const Step steps[] = {
        {&dense, 40000, QPoint(0, 0)},   {&spill, 5960, QPoint(0, 0)},      {&spill, 5950, QPoint(150, 40)},
        {&none, 6000, QPoint(309, 0)},   {&dense, 43337, QPoint(309, 261)}, {&spill, 5962, QPoint(7, 200)},
        {&none, 6000, QPoint(309, 100)},
    };
    CBandwidthDlg dlg;
    dlg.show();
    pictures::Canvas canvas;
    ASSERT_TRUE(canvas.Make(dlg.Canvas().width(), dlg.Canvas().height()));  // black, as a new canvas starts
    for (const Step& step : steps) {
        SetHistory(*step.history, step.now);
        dlg.Drawing().Draw(canvas, pictures::CurrentRun(), pictures::Rect());
        {
            // Scrolling repaints; here only the grab below paints, once.
            const QSignalBlocker h(dlg.HScroll());
            const QSignalBlocker v(dlg.VScroll());
            dlg.HScroll()->setValue(step.scroll.x());
            dlg.VScroll()->setValue(step.scroll.y());
        }
        const QImage shown = dlg.grab(dlg.DisplayRect()).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, tarnodraw::ImageOf(canvas).copy(QRect(step.scroll, dlg.DisplayRect().size())))
            << step.now << " " << step.scroll.x() << "," << step.scroll.y();
    }
}

}  // namespace
