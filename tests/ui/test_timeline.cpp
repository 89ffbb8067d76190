#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "test_displays_fixture.h"
#include "ui/displays/sourcedisplaydlg.h"

namespace {

using TimelineTest = DisplayTest;

TEST_F(TimelineTest, ArrivalMarksStandAtTheirAgeAndRunForTheirTransmission)
{
    for (int i = 0; i < 3; ++i) AddSource();
    CSourceDisplayDlg dlg;
    dlg.Reset(3);
    dlg.show();
    const double now = 6000;
    SetHistory({Event(kEventArrival, now - 5000, 0),  // the oldest the history keeps
                Event(kEventArrival, now - 120, 1),   // the worked example
                Event(kEventDelivery, now - 120, 0),  // neither deliveries
                Event(kEventProtocol, now - 120, 0),  // nor protocol events show
                Event(kEventArrival, now, 2, 125, 0, 0, kReservationColour)},
               now);

    Shot s = Take(dlg);
    const QColor arrival = Colour(kDefaultEventColour);
    // Source 1: the box (47, 48, 59, 58).
    EXPECT_EQ(s.At(47, 48), arrival);
    EXPECT_EQ(s.At(58, 57), arrival);
    EXPECT_EQ(s.At(46, 52), Green());
    EXPECT_EQ(s.At(59, 52), Green());
    EXPECT_EQ(s.At(50, 47), Colour(0));
    EXPECT_EQ(s.At(50, 58), Colour(0));
    // Source 2, now: from the bar's start, in the reservation colour.
    EXPECT_EQ(s.At(35, 78), Colour(kReservationColour));
    EXPECT_EQ(s.At(46, 87), Colour(kReservationColour));
    EXPECT_EQ(s.At(47, 80), Green());
    // Source 0 at the delivery's and protocol event's place: bar only.
    EXPECT_EQ(s.At(50, 20), Green());

    // Source 0, 5000 ms old: just right of the bar's end.
    dlg.HScroll()->setValue(dlg.HScroll()->maximum());
    s = Take(dlg);
    EXPECT_EQ(s.At(534, 20), Green());
    EXPECT_EQ(s.At(535, 18), arrival);
    EXPECT_EQ(s.At(546, 27), arrival);
    EXPECT_EQ(s.At(547, 20), Colour(0));
}

TEST_F(TimelineTest, RowsShowRulesNumbersAndDelays)
{
    for (int i = 0; i < 3; ++i) AddSource()->m_avgdelay = 40.7;
    CSourceDisplayDlg dlg;
    dlg.Reset(3);
    dlg.show();
    const Shot s = Take(dlg);
    for (int i = 0; i < 3; ++i) {
        const int y = 30 * i;
        // The last row's separator lies just below the canvas.
        const QColor separator = i < 2 ? Green() : Colour(0);
        EXPECT_EQ(s.At(5, y + 30), separator) << "separator " << i;
        EXPECT_EQ(s.At(342, y + 30), separator) << "separator " << i;
        EXPECT_EQ(s.At(30, y + 5), Green()) << "left rule " << i;
        EXPECT_EQ(s.At(35, y + 18), Green()) << "bar " << i;
        EXPECT_EQ(s.At(100, y + 27), Green()) << "bar " << i;
        EXPECT_EQ(s.At(100, y + 28), Colour(0)) << "below the bar " << i;
        EXPECT_TRUE(HasInk(s.image, QRect(1, y + 2, 12, 9), Colour(0))) << "number " << i;
        EXPECT_TRUE(HasInk(s.image, QRect(1, y + 12, 12, 9), Colour(0))) << "delay " << i;
        EXPECT_FALSE(HasInk(s.image, QRect(14, y + 2, 15, 20), Colour(0))) << "beside the texts " << i;
    }
    // Below the last row: black, no rule.
    EXPECT_EQ(s.At(30, 100), Colour(0));
    EXPECT_FALSE(HasInk(s.image, QRect(0, 92, 343, 100), Colour(0)));
}

TEST_F(TimelineTest, NoSourcesIsAnEmptyCanvas)
{
    CSourceDisplayDlg dlg;
    dlg.Reset(0);
    dlg.show();
    const QImage img = dlg.grab(dlg.DisplayRect()).toImage();
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(dlg.Canvas(), QRect(0, 0, 560, 0));
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7) ASSERT_EQ(img.pixelColor(x, y), Colour(0)) << x << "," << y;
}

TEST_F(TimelineTest, ScrollRangesFollowTheRowCount)
{
    CSourceDisplayDlg dlg;
    ASSERT_EQ(dlg.DisplayRect().size(), QSize(343, 194));
    struct Case {
        int n, vend, vmax;
    };
    for (const Case c : {Case{0, 0, 0}, Case{3, 0, 0}, Case{7, 54, 15}, Case{100, 2844, 2805}}) {
        dlg.VScroll()->setValue(10);
        dlg.Reset(c.n);
        EXPECT_EQ(dlg.VRangeEnd(), c.vend) << c.n;
        EXPECT_EQ(dlg.VScroll()->maximum(), c.vmax) << c.n;
        EXPECT_EQ(dlg.VScroll()->value(), 0) << c.n;
        EXPECT_EQ(dlg.HRangeEnd(), 255);
        EXPECT_EQ(dlg.HScroll()->maximum(), 216);
        EXPECT_EQ(dlg.VScroll()->pageStep(), 40);
        EXPECT_EQ(dlg.HScroll()->pageStep(), 40);
    }
    // The canvas follows the row count at the next paint.
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.RepaintArea(false);
    EXPECT_EQ(dlg.CanvasBuffer().Rect(), QRect(0, 0, 560, 3000));
    dlg.Reset(5);
    dlg.RepaintArea(true);
    EXPECT_EQ(dlg.CanvasBuffer().GetBitmap()->size(), QSize(560, 150));
}

TEST_F(TimelineTest, ScrollActionsMoveTheView)
{
    for (int i = 0; i < 100; ++i) AddSource();
    CSourceDisplayDlg dlg;
    dlg.Reset(100);
    dlg.show();
    QScrollBar* v = dlg.VScroll();
    struct Step {
        QAbstractSlider::SliderAction action;
        int position;
    };
    const Step steps[] = {
        {QAbstractSlider::SliderSingleStepSub, 0}, {QAbstractSlider::SliderSingleStepAdd, 1},
        {QAbstractSlider::SliderPageStepAdd, 41},  {QAbstractSlider::SliderToMaximum, 41},
        {QAbstractSlider::SliderToMinimum, 41},    {QAbstractSlider::SliderPageStepSub, 1},
        {QAbstractSlider::SliderPageStepSub, 0},
    };
    for (const Step& s : steps) {
        v->triggerAction(s.action);
        EXPECT_EQ(v->value(), s.position) << s.action;
    }
    v->setSliderPosition(5000);
    EXPECT_EQ(v->value(), 2805);

    // Scrolled down by one row, the separator under row 2 (canvas y 60) is
    // at the view's y 30 - and that is what the window shows without a grab.
    v->setSliderPosition(30);
    const QImage shown = dlg.grab(dlg.DisplayRect()).toImage();
    EXPECT_EQ(shown.pixelColor(5, 30), Green());
    EXPECT_EQ(shown.pixelColor(5, 29), Colour(0));
}

TEST_F(TimelineTest, DoubleClickNamesTheSourceOfThatRow)
{
    for (int i = 0; i < 10; ++i) AddSource();
    CSourceDisplayDlg dlg;
    dlg.Reset(10);
    dlg.show();
    std::vector<int> named;
    QObject::connect(&dlg, &CSourceDisplayDlg::SourceDoubleClicked, [&](int k) { named.push_back(k); });

    // Its inspector opens (in the program), and no box holds the run.
    QTest::mouseDClick(&dlg, Qt::LeftButton, {}, QPoint(100, 65));
    EXPECT_EQ(named, std::vector<int>{2});
    EXPECT_TRUE(messages.isEmpty());

    // Scrolled, the row under the pointer is another one.
    dlg.VScroll()->setValue(40);
    EXPECT_EQ(dlg.SourceAtY(5), 1);
    // Scrolled to the end, the last row, and below it no source.
    dlg.VScroll()->setValue(dlg.VScroll()->maximum());
    ASSERT_EQ(dlg.VScroll()->value(), 105);
    EXPECT_EQ(dlg.SourceAtY(190), 9);
    named.clear();
    QTest::mouseDClick(&dlg, Qt::LeftButton, {}, QPoint(100, 200));
    EXPECT_TRUE(named.empty());
}

}  // namespace

namespace {

TEST_F(TimelineTest, WithoutACanvasEachWindowSaysSoOnceAndDrawsStraightOntoItself)
{
    for (int i = 0; i < 3; ++i) AddSource();
    CBackgroundBitmap::SetPixelLimit(10);
    CSourceDisplayDlg first;
    CSourceDisplayDlg second;
    first.Reset(3);
    second.Reset(3);
    first.show();
    second.show();
    QImage img;
    for (int paint = 0; paint < 3; ++paint) {
        img = first.grab(first.DisplayRect()).toImage();
        second.grab(second.DisplayRect());
        QCoreApplication::processEvents();
    }
    CBackgroundBitmap::SetPixelLimit(int64_t(1) << 28);
    EXPECT_EQ(messages.size(), 2);
    // Canvas coordinates are now the window's: the first separator, canvas
    // y 30, lies 2 pixels higher in the drawing area, which starts at (2, 2).
    EXPECT_EQ(img.pixelColor(100, 28), Green());
    EXPECT_EQ(img.pixelColor(100, 30), Colour(0));
    EXPECT_EQ(img.pixelColor(28, 50), Green());  // the left rule at x 30
}

}  // namespace

namespace {

// The window draws only the block it shows; that block must be exactly the
// canvas's, wherever the view stands.
TEST_F(TimelineTest, ViewShowsTheCanvasBlockAtTheScrollPositions)
{
    std::vector<CSimEvent> history;
    for (int i = 0; i < 100; ++i) {
        AddSource()->m_avgdelay = 7.0 * i;
        for (int k = 0; k < 8; ++k)
            history.push_back(Event(kEventArrival, 1000.0 + 500 * k + 13 * i, i, 40 + 10 * k, 0, 0,
                                    k % 3 ? kDefaultEventColour : kReservationColour));
    }
    SetHistory(history, 5000);
    CSourceDisplayDlg dlg;
    dlg.Reset(100);
    dlg.show();
    const QImage canvas = dlg.Picture();
    for (const QPoint scroll : {QPoint(0, 0), QPoint(100, 1234), QPoint(216, 2805), QPoint(7, 44), QPoint(3, 30)}) {
        dlg.HScroll()->setValue(scroll.x());
        dlg.VScroll()->setValue(scroll.y());
        const QImage shown = dlg.grab(dlg.DisplayRect()).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, canvas.copy(QRect(scroll, dlg.DisplayRect().size()))) << scroll.x() << "," << scroll.y();
    }
}

}  // namespace

namespace {

// The timeline as QPainter draws it by the rules: boxes and lines filled,
// numbers written with drawText in 7-point Arial.
QImage ReferenceTimeline(int n)
{
    QImage out(560, 30 * n, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter d(&out);
    const QFont font(QStringLiteral("Arial"), 7);
    d.setFont(font);
    d.setPen(QColor(255, 0, 0));
    const int ascent = QFontMetrics(font, &out).ascent();
    const QColor green(20, 57, 5);
    for (int i = 0; i < n; ++i) {
        const int y = 30 * (i + 1);
        d.fillRect(QRect(0, y, 560, 1), green);
        d.drawText(QPoint(1, y - 28 + ascent), QString::number(i + 1));
        d.drawText(QPoint(1, y - 18 + ascent), QString::number(TruncToInt(theSim.Source(i)->m_avgdelay)));
    }
    d.fillRect(QRect(30, 0, 1, 30 * n), green);
    for (int i = 0; i < n; ++i) d.fillRect(QRect(35, 18 + 30 * i, 500, 10), green);
    const double now = theSim.m_time;
    const double usec = theSim.m_dsusec;
    for (const CSimEvent& e : theEventQueue.History()) {
        if (e.m_type != kEventArrival) continue;
        const int x = static_cast<int>(TruncToInt((now - e.m_time) / usec + 35.0));
        const int r = static_cast<int>(TruncToInt(e.m_duration / usec + x));
        const uint32_t c = e.m_colour;
        if (r > x)
            d.fillRect(QRect(x, 30 * e.m_source + 18, r - x, 10), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
    return out;
}

// The densest history there is, every mark and number: the picture is what
// Qt draws by the rules, pixel for pixel.
TEST_F(TimelineTest, DenseTimelineIsPixelForPixelWhatQtDraws)
{
    for (int i = 0; i < 100; ++i) AddSource()->m_avgdelay = 1000.0 + 37.0 * i;
    for (const int usec : {1, 10, 100}) {
        theSim.m_dsusec = usec;
        std::vector<CSimEvent> history;
        for (double t = 0; t < 500.0 * usec; t += 125.0)
            for (int s = 0; s < 100; ++s)
                history.push_back(Event(kEventArrival, t + s * 1.25, s, 125, 0, 0,
                                        s % 10 ? kDefaultEventColour : kReservationColour));
        SetHistory(history, 500.0 * usec);
        CSourceDisplayDlg dlg;
        dlg.Reset(100);
        EXPECT_EQ(dlg.Picture(), ReferenceTimeline(100)) << usec;
    }
}

}  // namespace
