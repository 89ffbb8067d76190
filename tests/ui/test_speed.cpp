// The speed slider beside the delay: from one event at a time, where Start
// goes on by one event, to full speed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <string>
#include <tuple>

#include "framefixture.h"
#include "sources/datasource.h"
#include "ui/displays/eventlog.h"
#include "ui/shell/resolutiondlg.h"
#include "ui/shell/windows.h"

namespace {

class SpeedTest : public FrameTest {};

TEST_F(SpeedTest, EachPlaceSetsTheDelayAndSaysTheSpeed)
{
    CResolutionDlg dlg;
    QSlider* speed = dlg.m_speedslider;
    EXPECT_EQ(speed->value(), speed->maximum());  // a delay of 0 is full speed
    EXPECT_EQ(dlg.m_speedreadout->text(), "full speed");
    struct Case {
        int position, delay;
        double pace;
        const char* field;
        const char* readout;
    } cases[] = {
        {0, 0, 0, "0", "one event at a time (F5)"},
        {1, 500, 0, "500", "about 2 events/s"},
        {2, 200, 0, "200", "about 5 events/s"},
        {5, 30, 0, "30", "about 33 events/s"},
        // Past the watched delays the run is paced, not at full speed.
        {6, 0, 50, "20", "about 50 events/s"},
        {10, 0, 1000, "1", "about 1,000 events/s"},
        {11, 0, 2000, "0.5", "about 2,000 events/s"},
        {18, 0, 500000, "0.002", "about 500,000 events/s"},
        {19, 0, 0, "0", "full speed"},
    };
    ASSERT_EQ(speed->maximum(), 19);
    for (const Case& c : cases) {
        speed->setValue(c.position);
        EXPECT_EQ(theSim.m_delay, c.delay) << c.position;
        EXPECT_DOUBLE_EQ(theRunControl.Pace(), c.pace) << c.position;
        EXPECT_EQ(dlg.m_delayedit->text(), c.field) << c.position;
        EXPECT_EQ(dlg.m_speedreadout->text(), c.readout) << c.position;
        EXPECT_EQ(dlg.OneEventAtATime(), c.position == 0);
    }
    // A delay typed moves the slider to the nearest speed, and the readout
    // says the one in effect: 5 ms is 200 events a second, not full speed.
    for (const auto& [typed, position, readout] : {std::tuple{"250", 2, "about 4 events/s"},
                                                   std::tuple{"5", 8, "about 200 events/s"},
                                                   std::tuple{"3", 9, "about 333 events/s"}}) {
        dlg.m_delayedit->setText(typed);
        QTest::keyClick(dlg.m_delayedit, Qt::Key_Return);
        EXPECT_EQ(speed->value(), position) << typed;
        EXPECT_EQ(dlg.m_speedreadout->text(), readout) << typed;
    }
    EXPECT_TRUE(messages.isEmpty());
    speed->setValue(speed->maximum());
}

// A paced run never goes faster than its speed says (how much slower a
// loaded machine makes it is not this test's business).
TEST_F(SpeedTest, APacedRunKeepsToItsSpeed)
{
    OpenFrame();
    AddSources(10, "aloha", 1.0);
    for (const char* typed : {"5", "1"}) {
        SCOPED_TRACE(typed);
        dlg_zoom->m_delayedit->setText(typed);
        QTest::keyClick(dlg_zoom->m_delayedit, Qt::Key_Return);
        const double rate = 1000 / std::stod(typed);
        ASSERT_DOUBLE_EQ(theRunControl.Pace(), rate);
        TestClock::time_point started;
        uint64_t handled = 0;
        double seconds = 0;
        bool waited = false;
        During(
            5, [&] { frame->OnRunStart(); },
            [&] {
                if (started == TestClock::time_point()) started = TestClock::now();
                waited |= theRunControl.m_delaywait;
                // The count the loop last published, and a time no earlier.
                handled = theRunControl.RunEvents();
                seconds = MsSince(started) / 1000;
                return seconds < 0.4;
            });
        EXPECT_TRUE(waited);
        EXPECT_GT(handled, 0u);
        // From the run's start, which came a little before the first look.
        EXPECT_LE(static_cast<double>(handled), rate * (seconds + 0.05) + 2) << handled << " in " << seconds << " s";
        EXPECT_TRUE(frame->RunStateText().contains("events/s") || !theSim.m_running);
    }
    dlg_zoom->m_speedslider->setValue(dlg_zoom->m_speedslider->maximum());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(SpeedTest, OneEventAtATimeMakesStartGoOnByOneEvent)
{
    OpenFrame();
    AddSources(5);
    frame->OnShowEventLog();
    int pass = 0;
    int rows[3] = {};  // events handled at each standstill
    bool pausedAfter[2] = {};
    QTimer timer;
    timer.setInterval(20);
    uint64_t stepped = 0;  // the run's events when the last F5 was pressed
    QObject::connect(&timer, &QTimer::timeout, frame.get(), [&] {
        if (theSim.m_stats.m_attempted == 0) return;
        if (pass == 0) {
            dlg_zoom->m_speedslider->setValue(0);  // the run pauses
            ++pass;
            return;
        }
        // Standing still, and past the last F5's event.
        if (!theSim.m_paused || (pass > 1 && theRunControl.RunEvents() == stepped)) return;
        // Events handled, not log rows: the log holds only the last 10,000,
        // which a fast first stretch can fill before the pause.
        rows[pass - 1] = static_cast<int>(theRunControl.RunEvents());
        if (pass < 3) {
            if (pass > 1) pausedAfter[pass - 2] = true;
            stepped = theRunControl.RunEvents();
            frame->OnRunStart();  // F5: one event, then the run pauses again
            ++pass;
            return;
        }
        pausedAfter[1] = true;
        timer.stop();
        theRunControl.StopRun();
    });
    timer.start();
    QTimer::singleShot(30000, frame.get(), [] { theRunControl.StopRun(); });
    frame->OnRunStart();
    ASSERT_EQ(pass, 3);
    EXPECT_EQ(rows[1], rows[0] + 1);
    EXPECT_EQ(rows[2], rows[1] + 1);
    EXPECT_TRUE(pausedAfter[0]);
    EXPECT_TRUE(pausedAfter[1]);
    dlg_zoom->m_speedslider->setValue(dlg_zoom->m_speedslider->maximum());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

}  // namespace
