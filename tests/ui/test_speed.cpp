// The speed slider beside the delay: from one event at a time, where Start
// goes on by one event, to full speed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>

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
        const char* readout;
    } cases[] = {
        {0, 0, "one event at a time (F5)"}, {1, 500, "about 2 events/s"}, {2, 200, "about 5 events/s"},
        {5, 30, "about 33 events/s"},       {6, 0, "full speed"},
    };
    for (const Case& c : cases) {
        speed->setValue(c.position);
        EXPECT_EQ(theSim.m_delay, c.delay) << c.position;
        EXPECT_EQ(dlg.m_delayedit->text(), QString::number(c.delay)) << c.position;
        EXPECT_EQ(dlg.m_speedreadout->text(), c.readout) << c.position;
        EXPECT_EQ(dlg.OneEventAtATime(), c.position == 0);
    }
    // A delay typed moves the slider to the nearest speed, and the readout
    // says the one in effect.
    dlg.m_delayedit->setText("250");
    QTest::keyClick(dlg.m_delayedit, Qt::Key_Return);
    EXPECT_EQ(theSim.m_delay, 250);
    EXPECT_EQ(speed->value(), 2);
    EXPECT_EQ(dlg.m_speedreadout->text(), "about 4 events/s");
    EXPECT_TRUE(messages.isEmpty());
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
