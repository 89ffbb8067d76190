#include <QScrollBar>

#include "bandwidthdlg.h"
#include "test_displays_fixture.h"

namespace {

class BandwidthTest : public DisplayTest {
protected:
    struct Shot {
        QImage image;
        int hpos, vpos;
        QColor At(int x, int y) const { return image.pixelColor(x - hpos, y - vpos); }
    };
    static Shot Take(CBandwidthDlg& dlg)
    {
        return {dlg.grab(dlg.DisplayRect()).toImage(), dlg.HScroll()->value(), dlg.VScroll()->value()};
    }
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
    SetHistory({Event(kEventDelivery, 0, 4, 125, 512, 575),                // 1000 ms old
                Event(kEventArrival, now, 0, 125, 768, 831),               // arrivals and
                Event(kEventProtocol, now, 0, 125, 768, 831),              // protocol events never show
                Event(kEventDelivery, now, 0, 125, 0, 63, reserved),       // the worked example
                Event(kEventDelivery, now + 100, 0, 125, 256, 319)},       // not yet happened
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
