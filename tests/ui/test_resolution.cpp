#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "test_displays_fixture.h"
#include "ui/shell/resolutiondlg.h"

namespace {

using ResolutionTest = DisplayTest;

TEST_F(ResolutionTest, SlidersShowTheSettingsWithinTheirRanges)
{
    // Two of the four are out of range on purpose: 150 is shown as 100, the slider's maximum, and
    // 50 as 100, its minimum.
    theSim.m_dsusec = 10;
    theSim.m_bwusec = 150;
    theSim.m_dswidth = 50;
    theSim.m_bwwidth = 300;
    CResolutionDlg dlg;
    struct Case {
        QSlider* slider;
        int low, high, ticks, position;
    };
    int i = 0;
    for (const Case& c : {Case{dlg.m_dsusecslider, 1, 100, 5, 10}, Case{dlg.m_bwusecslider, 1, 100, 5, 100},
                          Case{dlg.m_dswidthslider, 100, 500, 20, 100}, Case{dlg.m_bwwidthslider, 100, 500, 20, 300}}) {
        // Each shows its value beside it.
        EXPECT_EQ(dlg.m_values[i++]->text(), QString::number(c.position));
        EXPECT_EQ(c.slider->minimum(), c.low);
        EXPECT_EQ(c.slider->maximum(), c.high);
        EXPECT_EQ(c.slider->tickInterval(), c.ticks);
        EXPECT_EQ(c.slider->tickPosition(), QSlider::TicksAbove);
        EXPECT_EQ(c.slider->value(), c.position);
    }
    // The stored values stay until a slider moves.
    EXPECT_EQ(theSim.m_bwusec, 150);
    EXPECT_EQ(theSim.m_dswidth, 50);
    EXPECT_EQ(dlg.m_delayedit->text(), "0");
}

TEST_F(ResolutionTest, AnyMoveStoresAllFour)
{
    theSim.m_bwusec = 150;
    theSim.m_dswidth = 50;
    {
        CResolutionDlg dlg;
        // One slider moves but all four positions are stored, so the other two settings change
        // from 150 and 50 to the clamped 100 that their sliders show.
        dlg.m_dsusecslider->setValue(20);
        EXPECT_EQ(theSim.m_dsusec, 20);
        EXPECT_EQ(theSim.m_bwusec, 100);
        EXPECT_EQ(theSim.m_dswidth, 100);
        EXPECT_EQ(theSim.m_bwwidth, 200);
    }
    // A move that cannot go further, at the end of its range, stores too.
    theSim.m_bwusec = 150;
    CResolutionDlg dlg;
    // The slider already stands at 100, so the step doesn't change its value and Qt emits no
    // valueChanged. The setting must be stored all the same.
    dlg.m_bwusecslider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(theSim.m_bwusec, 100);
    dlg.m_dswidthslider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(theSim.m_dswidth, 101);
    EXPECT_EQ(dlg.m_values[2]->text(), "101");
    // A drag shows the place under the pointer before the value follows.
    dlg.m_bwwidthslider->setTracking(false);
    dlg.m_bwwidthslider->setSliderDown(true);
    dlg.m_bwwidthslider->setSliderPosition(333);
    EXPECT_EQ(dlg.m_values[3]->text(), "333");
}

// Any delay from 0 to 500 ms is a speed: 30 ms and more a watched run, a
// shorter one a run paced at one event per delay, 0 full speed. The field
// reads whole ms as the page's does.
TEST_F(ResolutionTest, DelayFieldTakesEveryDelayUpTo500)
{
    const QString positive = "Please enter a positive integer.";
    const QString range = "Please enter an integer between 0 and 500.";
    struct Case {
        const char* text;
        int delay;    // the delay afterwards; it was 123
        double pace;  // the run's pace afterwards
        QString refused;
        bool taken() const { return refused.isEmpty(); }
    };
    const Case cases[] = {
        {"250", 250, 0, {}},
        {" 40 ", 40, 0, {}},
        {"\t7\t", 7, 1000.0 / 7, {}},
        {"+7", 7, 1000.0 / 7, {}},
        {"007", 7, 1000.0 / 7, {}},
        {"1", 1, 1000, {}},
        {"29", 29, 1000.0 / 29, {}},
        {"500", 500, 0, {}},
        {"0", 0, 0, {}},
        {"600", 123, 0, range},
        {"99999999999", 123, 0, range},
        {"0.5", 123, 0, positive},
        {"4a", 123, 0, positive},
        {"-4", 123, 0, positive},
        {"", 123, 0, positive},
        {"+", 123, 0, positive},
        {"+0", 123, 0, positive},
        {"4 5", 123, 0, positive},
        {"                               5", 123, 0, positive},  // past the 31 characters read
    };
    for (const Case& c : cases) {
        CResolutionDlg dlg;
        dlg.m_delayedit->setText("1");
        theSim.m_delay = 123;
        theRunControl.SetPace(0);
        messages.clear();
        dlg.m_delayedit->setText(c.text);
        QTest::keyClick(dlg.m_delayedit, Qt::Key_Return);  // the entry is done
        EXPECT_EQ(theSim.m_delay, c.delay) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(theRunControl.Pace(), c.pace) << '"' << c.text << '"';
        EXPECT_EQ(messages, c.taken() ? QStringList() : QStringList{c.refused}) << '"' << c.text << '"';
        // A refused entry gives way to the delay in effect, selected for the next try.
        const QString shown = c.taken() ? QString::fromLatin1(c.text) : QStringLiteral("123");
        EXPECT_EQ(dlg.m_delayedit->text(), shown) << '"' << c.text << '"';
        if (!c.taken()) {
            EXPECT_EQ(dlg.m_delayedit->selectedText(), shown);
        }
    }
    theRunControl.SetPace(0);
}

}  // namespace
