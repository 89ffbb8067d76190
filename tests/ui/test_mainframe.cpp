// The main frame on the offscreen platform: its windows, commands, timers,
// settings and closing, with message boxes captured.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>

#include "automation/automationstate.h"
#include "core/eventqueue.h"
#include "core/runcontrol.h"
#include "core/simulation.h"
#include "framefixture.h"
#include "simstate.h"
#include "sources/datasource.h"
#include "tarno_version.h"
#include "ui/common/messagebox.h"
#include "ui/displays/bandwidthdlg.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "ui/displays/statsdlg.h"
#include "ui/experiments/throughputchart.h"
#include "ui/shell/desktopshell.h"
#include "ui/shell/mainframe.h"
#include "ui/shell/resolutiondlg.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"

namespace {

// Drives a real frame and judges it through what it leaves behind: the dlg_ pointers, theSim,
// theRunControl, theEventQueue, theAutomation, the captured messages and the stored settings. A
// started run keeps its own loop going, so a test looks at it through a step function called from
// inside the run. A step returns false to be called again and copies what it sees into locals,
// which the test checks once the run is over. Settings are read when the frame opens and written
// when it closes, so tests store values before Open() and read them back after close().
class MainFrameTest : public FrameTest {
protected:
    void Open() { OpenFrame(); }

    // Runs the Start command and calls step from inside the run until it
    // returns true; the run is stopped then.
    void InRun(const std::function<bool()>& step)
    {
        // Two callables go to Drive: the one that starts the run and the one that is polled within
        // it. OnRunStop() comes only after step has returned true, so whatever step recorded last
        // was taken while the run was still going.
        Drive([this] { frame->OnRunStart(); },
              [this, step] {
                  if (!step()) return false;
                  frame->OnRunStop();
                  return true;
              });
    }
    // The attempt counter serves as the sign that the run is really handling traffic, not merely
    // flagged as running. Being static and without arguments, the function can itself be passed to
    // InRun as the step.
    static bool Started() { return theSim.m_stats.m_attempted > 0; }

    // The frame's timer that runs with the period just set (timers 200, 201
    // and 202 are told apart by their periods in the tests that look).
    QTimer* RunningTimerOfPeriod(int ms) const
    {
        // The shell's timers are its direct children, so the search goes no deeper. The period is
        // the only key: with two active timers of the same period the first child wins, so a
        // caller must set a period that no other timer uses.
        for (QTimer* t : frame->Shell().findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            if (t->isActive() && t->interval() == ms) return t;
        // Null when no active timer has the period; callers check for it before connecting to the
        // timer.
        return nullptr;
    }

    // The text must match exactly, mnemonic ampersand included, as in "&Add". The frame must be
    // open, since the search starts at dlg_dsadd.
    QPushButton* SourceButton(const QString& text)
    {
        for (QPushButton* b : dlg_dsadd->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
};

// Turns a menu into a flat list with "|" for each separator, so that one comparison covers
// wording, order and grouping together.
QStringList ActionTexts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* a : actions) texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return texts;
}

TEST_F(MainFrameTest, StartsWithItsBarsMenusAndEmptyDocumentArea)
{
    Open();
    EXPECT_EQ(frame->windowTitle(), "Tarno");
    ASSERT_NE(frame->MdiArea(), nullptr);
    EXPECT_EQ(frame->centralWidget(), frame->MdiArea());
    EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());

    const QList<QAction*> menus = frame->menuBar()->actions();
    EXPECT_EQ(ActionTexts(menus), QStringList({"&File", "&View", "&Simulation", "&Help", "&Options"}));
    ASSERT_EQ(menus.size(), 5);
    EXPECT_EQ(ActionTexts(menus[0]->menu()->actions()),
              QStringList({"&Open Scenario...", "&Save Scenario As...", "|", "New &Experiment...", "Res&ume Experiment",
                           "Open Experiment &Results...", "|", "E&xit"}));
    EXPECT_EQ(ActionTexts(menus[1]->menu()->actions()),
              QStringList({"&Toolbar", "&Status Bar", "|", "Add Data Sources", "Data Sources", "Bandwidth",
                           "Simulation Statistics", "Throughput vs &Load", "&Event Log", "&Future Events", "|",
                           "&Presentation Mode"}));
    EXPECT_EQ(ActionTexts(menus[3]->menu()->actions()), QStringList({"&Lessons...", "|", "&About Tarno..."}));
    EXPECT_EQ(ActionTexts(menus[4]->menu()->actions()), QStringList({"Visualization Setup"}));

    // Eight buttons with separators after the first, the fourth and the seventh.
    QToolBar* bar = frame->ToolBar();
    const QList<QAction*> buttons = bar->actions();
    ASSERT_EQ(buttons.size(), 11);
    const int ids[] = {ID_ADD_SOURCES, ID_SHOW_SOURCES, ID_SHOW_BANDWIDTH, ID_SHOW_STATISTICS,
                       ID_RUN_START,   ID_RUN_PAUSE,    ID_RUN_STOP,       ID_AUTOMATION};
    int k = 0;
    for (int i = 0; i < buttons.size(); ++i) {
        const bool separator = i == 1 || i == 5 || i == 9;
        EXPECT_EQ(buttons[i]->isSeparator(), separator) << "position " << i;
        if (separator) continue;
        QAction* a = buttons[i];
        EXPECT_EQ(a, frame->CommandAction(ids[k++]));
        EXPECT_FALSE(a->toolTip().isEmpty());
        EXPECT_FALSE(a->statusTip().isEmpty());
        const QPixmap pm = a->icon().pixmap(QSize(24, 24));
        EXPECT_EQ(pm.size(), QSize(24, 24));
    }
    EXPECT_EQ(bar->iconSize(), QSize(24, 24));
    EXPECT_EQ(frame->CommandAction(ID_ADD_SOURCES)->statusTip(), "Add Data Sources");

    EXPECT_EQ(frame->MessagePane()->text(), "Ready");
    for (const char* pane : {"CAP", "NUM", "SCRL"}) {
        auto* label = frame->statusBar()->findChild<QLabel*>(QString::fromLatin1(pane));
        ASSERT_NE(label, nullptr) << pane;
        EXPECT_EQ(label->text(), pane);
    }
}

TEST_F(MainFrameTest, CreatesTheFiveWindowsWithTheSourceWindowHidden)
{
    Open();
    struct Window {
        QWidget* w;
        const char* caption;
        bool shown;
    };
    const Window windows[] = {
        {dlg_dsadd, "Add Data sources", false}, {dlg_dsshow, "Data Sources", true},
        {dlg_bwshow, "Bandwidth", true},        {dlg_display, "Simulation Statistics", true},
        {dlg_zoom, "Display Resolution", true},
    };
    for (const Window& w : windows) {
        ASSERT_NE(w.w, nullptr) << w.caption;
        EXPECT_EQ(w.w->parentWidget(), frame.get()) << w.caption;
        EXPECT_EQ(w.w->windowTitle(), w.caption);
        EXPECT_EQ(w.w->isVisible(), w.shown) << w.caption;
    }
    // Created in the specified order.
    const QList<QDialog*> order = frame->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly);
    // More dialogs may follow the five, hence no exact count. Qt lists children in the order they
    // were added to the parent, which is what lets the indexes below stand for the order of
    // creation.
    ASSERT_GE(order.size(), 5);
    EXPECT_EQ(order[0], static_cast<QWidget*>(dlg_dsadd));
    EXPECT_EQ(order[1], static_cast<QWidget*>(dlg_dsshow));
    EXPECT_EQ(order[2], static_cast<QWidget*>(dlg_bwshow));
    EXPECT_EQ(order[3], static_cast<QWidget*>(dlg_display));
    EXPECT_EQ(order[4], static_cast<QWidget*>(dlg_zoom));

    // With nothing stored the four shown windows do not cover each other.
    const QWidget* shown[] = {dlg_dsshow, dlg_bwshow, dlg_display, dlg_zoom};
    // Starting j at i + 1 takes each of the six pairs once and never compares a window with
    // itself. Frame geometry is used so that title bars count as covering too.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_FALSE(shown[i]->frameGeometry().intersects(shown[j]->frameGeometry()))
                << shown[i]->windowTitle().toStdString() << " / " << shown[j]->windowTitle().toStdString();

    // Kept as an address only. After frame.reset() the shell is gone, so the pointer may be
    // compared but not followed.
    const CShell* shell = &frame->Shell();
    EXPECT_EQ(&theRunControl.Shell(), shell);
    frame.reset();
    EXPECT_EQ(dlg_dsadd, nullptr);
    EXPECT_EQ(dlg_zoom, nullptr);
    // The run control outlives the frame and must have let go of its shell, or a later call
    // through it would reach a destroyed object.
    EXPECT_NE(&theRunControl.Shell(), shell);
}

TEST_F(MainFrameTest, ShowCommandsBringAClosedWindowBackWhereItWas)
{
    Open();
    struct Case {
        int id;
        QDialog* dialog;
    };
    const Case cases[] = {
        {ID_ADD_SOURCES, dlg_dsadd},       {ID_SHOW_SOURCES, dlg_dsshow},      {ID_SHOW_BANDWIDTH, dlg_bwshow},
        {ID_SHOW_STATISTICS, dlg_display}, {ID_VISUALIZATION_SETUP, dlg_zoom},
    };
    for (const Case& c : cases) {
        // The source window starts hidden, so it is shown first; closing it would otherwise prove
        // nothing.
        c.dialog->show();
        c.dialog->move(123, 234);
        // Read back instead of assuming 123, 234, so the later comparison is with the place the
        // window really took.
        const QPoint where = c.dialog->pos();
        EXPECT_TRUE(c.dialog->close());
        EXPECT_FALSE(c.dialog->isVisible());
        frame->CommandAction(c.id)->trigger();
        EXPECT_TRUE(c.dialog->isVisible()) << c.id;
        EXPECT_EQ(c.dialog->pos(), where) << c.id;

        // A visible window stays where it is, and a minimised one comes back.
        c.dialog->move(200, 210);
        frame->CommandAction(c.id)->trigger();
        EXPECT_EQ(c.dialog->pos(), QPoint(200, 210));
        c.dialog->showMinimized();
        frame->CommandAction(c.id)->trigger();
        EXPECT_TRUE(c.dialog->isVisible());
        // A minimised window still counts as visible in Qt, so isVisible() alone would pass even
        // if the command had not restored it.
        EXPECT_FALSE(c.dialog->isMinimized()) << c.id;
    }
}

TEST_F(MainFrameTest, ViewMenuHidesAndShowsTheBars)
{
    Open();
    QAction* toolbar = frame->ToolbarToggle();
    QAction* status = frame->StatusBarToggle();
    EXPECT_TRUE(toolbar->isChecked());
    EXPECT_TRUE(status->isChecked());
    toolbar->trigger();
    status->trigger();
    EXPECT_FALSE(frame->ToolBar()->isVisible());
    EXPECT_FALSE(frame->statusBar()->isVisible());
    EXPECT_FALSE(toolbar->isChecked());
    toolbar->trigger();
    status->trigger();
    EXPECT_TRUE(frame->ToolBar()->isVisible());
    EXPECT_TRUE(frame->statusBar()->isVisible());
}

// With the toolbar hidden, every window it opens is in the View menu,
// Pause has keys, and the chart asked for by name comes in front with the keys.
TEST_F(MainFrameTest, EveryWindowIsReachableWithoutTheToolbar)
{
    Open();
    frame->ToolbarToggle()->trigger();
    ASSERT_FALSE(frame->ToolBar()->isVisible());
    QMenu* view = nullptr;
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == "&View") view = a->menu();
    ASSERT_NE(view, nullptr);
    const struct {
        int id;
        QDialog* window;
    } windows[] = {{ID_ADD_SOURCES, dlg_dsadd},
                   {ID_SHOW_SOURCES, dlg_dsshow},
                   {ID_SHOW_BANDWIDTH, dlg_bwshow},
                   {ID_SHOW_STATISTICS, dlg_display}};
    for (const auto& w : windows) {
        QAction* command = frame->CommandAction(w.id);
        ASSERT_TRUE(view->actions().contains(command)) << command->text().toStdString();
        w.window->close();
        command->trigger();
        EXPECT_TRUE(w.window->isVisible()) << command->text().toStdString();
    }
    EXPECT_TRUE(frame->CommandAction(ID_RUN_PAUSE)->shortcuts().contains(QKeySequence(Qt::Key_Pause)));
    frame->ChartAction()->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame->ThroughputChart()));
}

TEST_F(MainFrameTest, StatusPaneShowsTheButtonPromptOnHover)
{
    Open();
    QWidget* button = frame->ToolBar()->widgetForAction(frame->CommandAction(ID_ADD_SOURCES));
    ASSERT_NE(button, nullptr);
    // The hover is made by hand, without moving a pointer. The positions are local, scene and
    // global; the first two may be the same here because only the arrival on the button matters.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(frame->statusBar()->currentMessage(), "Add Data Sources");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    // currentMessage() covers only the temporary text laid over the bar. The pane's own label is
    // separate, so its "Ready" must have survived the prompt.
    EXPECT_TRUE(frame->statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(frame->MessagePane()->text(), "Ready");
}

TEST_F(MainFrameTest, StartWithoutSourcesIsRefusedAndLeavesTheButtonsEnabled)
{
    Open();
    QPushButton* add = SourceButton(QStringLiteral("&Add"));
    QPushButton* del = SourceButton(QStringLiteral("Delete Selected sources"));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(del, nullptr);
    frame->CommandAction(ID_RUN_START)->trigger();
    // Comparing the whole list also catches a second box or one that came earlier.
    EXPECT_EQ(messages, QStringList({"Please add data sources first"}));
    EXPECT_FALSE(theSim.m_running);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(del->isEnabled());
}

TEST_F(MainFrameTest, PauseWithoutARunSaysSo)
{
    Open();
    frame->CommandAction(ID_RUN_PAUSE)->trigger();
    EXPECT_EQ(messages, QStringList({"Please start the data sources first !"}));
}

TEST_F(MainFrameTest, StartRunsUntilStopWithTheButtonsDisabledMeanwhile)
{
    AddSources(3);
    Open();
    QPushButton* add = SourceButton(QStringLiteral("&Add"));
    ASSERT_NE(add, nullptr);
    // The starting values are the opposite of what is expected, so a step that never gets as far
    // as recording makes the test fail.
    bool addEnabled = true, statsTimer = false;
    double attempted = 0;
    InRun([&] {
        if (!Started()) return false;
        addEnabled = add->isEnabled();
        statsTimer = frame->Shell().IsTimerActive(kTimerStats);
        attempted = theSim.m_stats.m_attempted;
        // Start during the run changes nothing.
        frame->CommandAction(ID_RUN_START)->trigger();
        EXPECT_TRUE(theSim.m_running);
        // A second start that reset the statistics would drop the counter below the value noted
        // just before.
        EXPECT_GE(theSim.m_stats.m_attempted, attempted);
        return true;
    });
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_FALSE(addEnabled);
    EXPECT_TRUE(statsTimer);
    EXPECT_GT(attempted, 0);
    EXPECT_FALSE(theSim.m_running);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(frame->Shell().IsTimerActive(kTimerStats));
    // Stopping has to clear the queue as well; events left over would otherwise still be waiting
    // when the next run begins.
    EXPECT_EQ(theEventQueue.PendingCount(), 0);
    EXPECT_GT(theSim.m_stats.m_attempted, 0);  // kept after the run
}

TEST_F(MainFrameTest, PausedRunHoldsStillAndSleeps)
{
    AddSources(3);
    Open();
    int phase = 0;
    // The defaults fail the checks at the end: -1 is not above 0 and a share of 1 is not below
    // 0.5.
    double pausedAt = -1, heldAt = -1, cpuShare = 1;
    std::clock_t cpu0 = 0;
    TestClock::time_point wall0;
    // The step is a small state machine: phase 0 pauses once traffic has begun, phase 1 measures
    // the pause and resumes, and the last phase waits for the simulated time to move on.
    InRun([&] {
        switch (phase) {
        case 0:
            if (!Started()) return false;
            frame->OnRunPause();
            EXPECT_TRUE(theSim.m_paused);
            pausedAt = theSim.m_time;
            cpu0 = std::clock();
            wall0 = TestClock::now();
            phase = 1;
            return false;
        case 1: {
            // Long enough for a spinning loop to show in the processor time.
            const double wall = MsSince(wall0);
            if (wall < 300) return false;
            // Processor milliseconds over wall milliseconds. With a million clocks per second,
            // 30000 clocks are 30 ms; over a wall time of 300 ms that gives 0.1.
            cpuShare = 1000.0 * double(std::clock() - cpu0) / CLOCKS_PER_SEC / wall;
            heldAt = theSim.m_time;
            frame->OnRunPause();  // resumes
            phase = 2;
            return false;
        }
        default: return theSim.m_time > heldAt;  // moving again
        }
    });
    EXPECT_GT(pausedAt, 0);
    // Exact equality of doubles is right here: a held run does not touch the time at all, and the
    // smallest step would be a failure.
    EXPECT_EQ(heldAt, pausedAt);
    // Waiting, not spinning: well under half of the time in processor time.
    EXPECT_LT(cpuShare, 0.5);
}

// Every delay paces the run on timer 200, one below 30 ms as well (it is
// no longer full speed); only 0 runs free.
TEST_F(MainFrameTest, DelayTimerPacesARunAtEveryDelay)
{
    for (const int delay : {0, 29, 30}) {
        Clean();
        AddSources(3);
        theSim.m_delay = delay;
        Open();
        const bool paced = delay > 0;
        bool delayTimerSeen = false;
        QTimer pollTimer;
        QObject::connect(&pollTimer, &QTimer::timeout,
                         [&] { delayTimerSeen |= frame->Shell().IsTimerActive(kTimerDelay); });
        pollTimer.start(5);
        double events = 0, elapsed = 0;
        const TestClock::time_point started = TestClock::now();
        InRun([&] {
            events = theSim.m_stats.m_attempted + theSim.m_stats.m_sent;
            elapsed = MsSince(started);
            if (paced) return delayTimerSeen && events >= 3;
            // Plainly more than pacing would let through in the time gone by.
            return events > 100 && events > 10 * (elapsed / 30 + 2);
        });
        EXPECT_EQ(delayTimerSeen, paced) << "delay " << delay;
        // One event at the start, then at most one per delay.
        if (paced) {
            EXPECT_LE(events, elapsed / delay + 2) << elapsed << " ms";
        }
        frame.reset();
    }
}

TEST_F(MainFrameTest, SettingATimerAgainRestartsItWithTheNewPeriod)
{
    Open();
    // Set by hand, without a run, so that the tick has a wait to end and its arrival can be seen
    // from outside.
    theRunControl.m_delaywait = true;
    // An hour is far beyond the deadline. If the second call did not replace this period, the wait
    // below would run out.
    frame->Shell().SetTimer(kTimerDelay, 3600000);
    frame->Shell().SetTimer(kTimerDelay, 10);
    // The tick of timer 200 ends the wait and stops the timer.
    EXPECT_TRUE(QTest::qWaitFor([] { return !theRunControl.m_delaywait; }, kDeadlineMs));
    EXPECT_FALSE(frame->Shell().IsTimerActive(kTimerDelay));

    frame->Shell().SetTimer(kTimerStats, 50);
    EXPECT_TRUE(frame->Shell().IsTimerActive(kTimerStats));
    frame->Shell().KillTimer(kTimerStats);
    EXPECT_FALSE(frame->Shell().IsTimerActive(kTimerStats));
    frame->Shell().SetTimer(999, 10);  // not one of ours
    EXPECT_FALSE(frame->Shell().IsTimerActive(999));
}

TEST_F(MainFrameTest, TrialTimerEndsARunPastTheTrialDuration)
{
    AddSources(3);
    Open();
    // With a duration of zero, the first tick of the trial timer is already past the limit.
    theAutomation.m_trialduration = 0;
    // Returns when timer 201 has stopped the run, or the deadline has.
    QTimer::singleShot(kDeadlineMs, frame.get(), [] { theRunControl.StopRun(); });
    // Uses Drive directly because InRun would stop the run itself and hide whether the timer did.
    Drive([&] { frame->OnRunStart(); },
          [&] {
              // Shortens the trial timer's period to 30 ms from inside the run. Returning true at
              // once means the step plays no further part.
              frame->Shell().SetTimer(kTimerTrial, 30);
              return true;
          });
    EXPECT_FALSE(theSim.m_running);
    EXPECT_GE(theAutomation.m_elapsed, 1.0);
    EXPECT_LT(theAutomation.m_elapsed, 100.0);
    EXPECT_FALSE(frame->Shell().IsTimerActive(kTimerTrial));
}

TEST_F(MainFrameTest, StatisticsTimerRepaintsTheStatisticsWindowDuringARun)
{
    AddSources(3);
    Open();
    PaintCounter paints(dlg_display);
    for (bool shown : {true, false}) {
        dlg_display->setVisible(shown);
        // If no measurement is taken, during stays at -1 and fails both branches below.
        int during = -1, ticks = 0;
        // The spy can be made only inside the run, once the timer has been set going; the empty
        // pointer also marks the first call of the step.
        std::unique_ptr<QSignalSpy> spy;
        InRun([&] {
            if (!spy) {
                frame->Shell().SetTimer(kTimerStats, 20);  // restarts the run's 2000 ms timer, quicker
                // No other timer is given 20 ms here, so the period singles out the statistics
                // timer.
                QTimer* timer = RunningTimerOfPeriod(20);
                EXPECT_NE(timer, nullptr);
                // A fatal assertion cannot be used in a lambda that returns bool, so a missing
                // timer is reported above and the run is ended by returning true.
                if (!timer) return true;
                spy = std::make_unique<QSignalSpy>(timer, &QTimer::timeout);
                paints.count = 0;
                return false;
            }
            ticks = spy->count();
            during = paints.count;
            return ticks >= 3;
        });
        // A paint at every tick while shown; none while hidden.
        if (shown)
            EXPECT_GE(during, ticks);
        else
            EXPECT_EQ(during, 0);
    }
}

TEST_F(MainFrameTest, FastRunPaintsTheTimelineAboutSixtyTimesASecond)
{
    AddSources(5);
    Open();
    PaintCounter paints(dlg_dsshow);
    int during = 0;
    // A negative from means that counting has not begun. The first call after traffic starts sets
    // all three baselines together, which leaves the paints of opening and starting out of the
    // count.
    double arrivals = 0, from = -1, elapsed = 0;
    TestClock::time_point counted;
    InRun([&] {
        if (from < 0) {
            if (!Started()) return false;
            paints.count = 0;
            from = theSim.m_stats.m_attempted;
            counted = TestClock::now();
            return false;
        }
        during = paints.count;
        arrivals = theSim.m_stats.m_attempted - from;
        elapsed = MsSince(counted);
        // More than 1000 arrivals make the two behaviours easy to tell apart: after 250 ms the
        // limit below is 250 / 16.667 + 15, about 30 paints, while painting at every arrival would
        // give over 1000.
        return during >= 5 && arrivals > 1000 && elapsed >= 250;
    });
    // At most one paint per sixtieth of a second of the time measured, with
    // room for the paints of the window itself.
    EXPECT_LE(during, elapsed / 16.667 + 15) << elapsed << " ms, " << arrivals << " arrivals";
}

TEST_F(MainFrameTest, WatchedRunPaintsTheTimelineAtEveryArrival)
{
    AddSources(5);
    // The smallest delay that paces a run, as the delay timer test shows.
    theSim.m_delay = 30;
    Open();
    PaintCounter paints(dlg_dsshow);
    int during = 0;
    double arrivals = 0, from = -1;
    InRun([&] {
        if (from < 0) {
            paints.count = 0;
            from = theSim.m_stats.m_attempted;
            return false;
        }
        during = paints.count;
        arrivals = theSim.m_stats.m_attempted - from;
        return arrivals >= 3;
    });
    // At least one paint per arrival; more are fine, since the window may also be painted for
    // other reasons.
    EXPECT_GE(during, arrivals);
}

TEST_F(MainFrameTest, BuiltInAssignmentFollowsTheSourceWindowsBox)
{
    // Sources asking for the default protocol "none" are served only by
    // the built-in assignment.
    AddSources(4, "default");
    Open();
    dlg_dsadd->m_usebuiltin = 0;
    // Called without Drive because this start is expected to be refused and so to return straight
    // away.
    frame->OnRunStart();
    EXPECT_FALSE(messages.isEmpty());
    EXPECT_EQ(theSim.m_stats.m_attempted, 0);

    // Drops the refusal, so that the emptiness checked below speaks for the second start alone.
    messages.clear();
    dlg_dsadd->m_usebuiltin = 1;
    InRun(Started);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_GT(theSim.m_stats.m_attempted, 0);
}

TEST_F(MainFrameTest, ModalDialogHoldsTheRun)
{
    AddSources(3);
    Open();
    double opened = -1, later = -1;
    bool asked = false, aboutSeen = false;
    InRun([&] {
        // The box is opened once only; later calls fall through to the check that the run has
        // picked up again.
        if (!asked) {
            if (!Started()) return false;
            asked = true;
            // Watches from inside the box's own loop: the run stands still
            // for as many turns of it as the box is up.
            QTimer watch;
            int turns = 0;
            const TestClock::time_point up = TestClock::now();
            QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
                QWidget* about = QApplication::activeModalWidget();
                // The first ticks may come before the box is up.
                if (!about) return;
                if (opened < 0) opened = theSim.m_time;
                // Twenty ticks at 2 ms give the run at least some 40 ms in which to move if it
                // were not held. The deadline ends the watch if the ticks come too slowly.
                if (++turns < 20 && MsSince(up) < kDeadlineMs) return;
                later = theSim.m_time;
                aboutSeen = about->windowTitle() == "About Tarno";
                // Stopped before the click, so that no further tick acts on a box that is closing.
                watch.stop();
                for (QPushButton* b : about->findChildren<QPushButton*>())
                    if (b->text() == "OK") b->click();
            });
            watch.start(2);
            frame->OnAppAbout();  // returns when the box is closed
            return false;
        }
        return theSim.m_time > later;  // moving again
    });
    EXPECT_TRUE(aboutSeen);
    EXPECT_GT(opened, 0);
    // Both times were read while the box was up, so any event handled behind it would make them
    // differ.
    EXPECT_EQ(later, opened);
}

TEST_F(MainFrameTest, AboutBoxShowsIconVersionAndOk)
{
    Open();
    QString title, version;
    bool icon = false;
    // Queued beforehand because OnAppAbout() does not return while the box is open; the lambda
    // runs inside the box's own loop and closes it.
    QTimer::singleShot(0, frame.get(), [&] {
        QWidget* about = QApplication::activeModalWidget();
        ASSERT_NE(about, nullptr);
        title = about->windowTitle();
        for (QLabel* l : about->findChildren<QLabel*>()) {
            if (!l->pixmap().isNull()) icon = true;
            // With more than one label carrying text the last would win, so the comparison below
            // relies on the version being the only text.
            if (!l->text().isEmpty()) version = l->text();
        }
        QPushButton* ok = nullptr;
        for (QPushButton* b : about->findChildren<QPushButton*>())
            if (b->text() == "OK") ok = b;
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    frame->OnAppAbout();
    EXPECT_EQ(title, "About Tarno");
    // The two literals are joined at compile time, so TARNO_VERSION must be a string literal.
    EXPECT_EQ(version, "Tarno Version " TARNO_VERSION);
    EXPECT_TRUE(icon);
}

TEST_F(MainFrameTest, FirstStartUsesTheDefaultsAndSavesEveryWindowAtClose)
{
    Open();
    EXPECT_EQ(theSim.m_dsusec, 10);
    EXPECT_EQ(theSim.m_bwwidth, 200);
    EXPECT_EQ(theSim.m_defaultprotocol, "none");
    // Nothing is written before the close.
    EXPECT_TRUE(Stored().allKeys().isEmpty());

    dlg_dsadd->move(40, 50);  // hidden all along, so never framed
    const QRect hidden = dlg_dsadd->frameGeometry();
    // It is saved in the frame the shown windows have.
    const QSize frameExtra = dlg_dsshow->frameGeometry().size() - dlg_dsshow->size();
    theSim.m_dsusec = 33;
    theSim.m_bwwidth = 450;
    theSim.m_defaultprotocol = "tdma";
    frame->CommandAction(ID_RUN_START)->trigger();  // refused, no sources
    EXPECT_TRUE(frame->close());

    QSettings s = Stored();
    EXPECT_EQ(s.value("Tarno Setup/m_dsusec").toInt(), 33);
    // The values left alone are written too, with their defaults.
    EXPECT_EQ(s.value("Tarno Setup/m_bwusec").toInt(), 10);
    EXPECT_EQ(s.value("Tarno Setup/m_dswidth").toInt(), 200);
    EXPECT_EQ(s.value("Tarno Setup/m_bwwidth").toInt(), 450);
    EXPECT_EQ(s.value("Tarno Setup/m_defaultprotocol").toString(), "tdma");
    EXPECT_EQ(s.value("Dialog Positions/dlg_dsadd.left").toInt(), hidden.left());
    EXPECT_EQ(s.value("Dialog Positions/dlg_dsadd.top").toInt(), hidden.top());
    // The stored edge is left plus full width, one more than QRect::right() would give. With left
    // 40, width 300 and a frame 4 wider, 344 is stored.
    EXPECT_EQ(s.value("Dialog Positions/dlg_dsadd.right").toInt(), hidden.left() + hidden.width() + frameExtra.width());
    EXPECT_EQ(s.value("Dialog Positions/dlg_dsadd.bottom").toInt(),
              hidden.top() + hidden.height() + frameExtra.height());
    // Five windows with four edges each make twenty keys, all present after a single close.
    for (const char* name : {"dlg_dsadd", "dlg_dsshow", "dlg_bwshow", "dlg_zoom", "dlg_display"})
        for (const char* edge : {"left", "top", "right", "bottom"})
            EXPECT_TRUE(s.contains(QStringLiteral("Dialog Positions/%1.%2").arg(name, edge))) << name << edge;
}

TEST_F(MainFrameTest, SettingsRoundTripThroughClosingAndOpeningAgain)
{
    {
        // The inner block matters: QSettings writes its changes out when it is destroyed, which
        // has to happen before Open() reads them.
        QSettings s = Stored();
        s.setValue("Tarno Setup/m_dsusec", 25);
        s.setValue("Tarno Setup/m_bwusec", 40);
        s.setValue("Tarno Setup/m_dswidth", 300);
        s.setValue("Tarno Setup/m_bwwidth", 420);
        s.setValue("Tarno Setup/m_defaultprotocol", "fhop");
    }
    Open();
    EXPECT_EQ(theSim.m_dsusec, 25);
    EXPECT_EQ(theSim.m_bwusec, 40);
    EXPECT_EQ(theSim.m_dswidth, 300);
    EXPECT_EQ(theSim.m_bwwidth, 420);
    EXPECT_EQ(theSim.m_defaultprotocol, "fhop");

    // Places of the windows, one of them hidden, one moved by the user.
    dlg_dsadd->move(11, 12);
    dlg_dsshow->move(21, 22);
    dlg_bwshow->move(31, 32);
    dlg_zoom->move(41, 42);
    dlg_display->move(51, 52);
    QRect before[5];
    QWidget* windows[5] = {dlg_dsadd, dlg_dsshow, dlg_bwshow, dlg_zoom, dlg_display};
    // Taken before the close, as the reference for the second frame. The order must match that of
    // again below, since the two are compared by index.
    for (int i = 0; i < 5; ++i) before[i] = windows[i]->frameGeometry();
    theSim.m_defaultprotocol = "aloha";
    EXPECT_TRUE(frame->close());
    frame.reset();
    // Sets the state back between the two frames. The stored settings have to survive it, so the
    // values read after the second Open() can only come from there.
    Clean();

    Open();
    EXPECT_EQ(theSim.m_dsusec, 25);
    EXPECT_EQ(theSim.m_defaultprotocol, "aloha");
    QWidget* again[5] = {dlg_dsadd, dlg_dsshow, dlg_bwshow, dlg_zoom, dlg_display};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(again[i]->frameGeometry(), before[i]) << i;
    // Restoring its place must not bring the hidden window up.
    EXPECT_FALSE(dlg_dsadd->isVisible());
}

TEST_F(MainFrameTest, RectangleWithoutAreaLeavesTheWindowAtItsCreationPlace)
{
    Open();
    const QRect created = dlg_bwshow->frameGeometry();
    frame.reset();
    {
        QSettings s = Stored();
        // Left and right are both 300, so the rectangle is 200 high but has no width. Applying it
        // would collapse the window.
        s.setValue("Dialog Positions/dlg_bwshow.left", 300);
        s.setValue("Dialog Positions/dlg_bwshow.top", 300);
        s.setValue("Dialog Positions/dlg_bwshow.right", 300);
        s.setValue("Dialog Positions/dlg_bwshow.bottom", 500);
    }
    Open();
    EXPECT_EQ(dlg_bwshow->frameGeometry(), created);
}

TEST_F(MainFrameTest, ExitClosesTheFrameAndSaves)
{
    Open();
    theSim.m_bwusec = 77;
    // Finds the command by its menu text, as a user would. Closing only hides the frame; the
    // fixture still owns it, so it can be asked for its visibility afterwards.
    for (QAction* menu : frame->menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (item->text() == "E&xit") item->trigger();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(Stored().value("Tarno Setup/m_bwusec").toInt(), 77);
}

TEST_F(MainFrameTest, CloseDuringARunEndsTheRunThenClosesAndSaves)
{
    AddSources(3);
    Open();
    theSim.m_dsusec = 44;
    bool closedAtOnce = true, stillRunning = false;
    // The loop returns because of the close.
    Drive([&] { frame->OnRunStart(); },
          [&] {
              if (!Started()) return false;
              // The close is turned down while the run's loop is still on the stack, so it returns
              // false, yet the run is already flagged as ended on the next line.
              closedAtOnce = frame->close();
              stillRunning = theSim.m_running;
              return true;
          });
    EXPECT_FALSE(closedAtOnce);
    EXPECT_FALSE(stillRunning);
    EXPECT_TRUE(frame->ClosePending());
    EXPECT_TRUE(frame->isVisible());  // until the loop has returned
    // The pending close is carried out only once events are processed again, so the test has to
    // wait for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, kDeadlineMs));
    EXPECT_EQ(theEventQueue.PendingCount(), 0);
    EXPECT_EQ(Stored().value("Tarno Setup/m_dsusec").toInt(), 44);
    EXPECT_TRUE(messages.isEmpty());
}

// Adds reading of the report files to the automation fixture, which supplies the paths results and
// data.
class AutomationFrameTest : public AutomationFrameFixture {
protected:
    void Open() { OpenFrame(); }
    static QString Read(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened gives an empty string, so the searches for expected text
        // then fail without a separate check.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(AutomationFrameTest, SecondPressStopsTheAutomationAfterItsTrial)
{
    Open();
    Drive([&] { frame->CommandAction(ID_AUTOMATION)->trigger(); },
          [&] {
              // m_running is false between trials as well, so waiting for it makes the second
              // press fall inside one.
              if (!theSim.m_running) return false;  // within a trial
              EXPECT_TRUE(theAutomation.m_active);
              frame->CommandAction(ID_AUTOMATION)->trigger();
              return true;
          });
    const QString text = Read(results);
    EXPECT_TRUE(text.contains("AUTOMATION RESULTS"));
    // The line end in the pattern keeps run 1 from being matched by 10 or 17.
    EXPECT_TRUE(text.contains("Start of Run : 1\n"));
    EXPECT_FALSE(text.contains("Start of Run : 35\n"));
    EXPECT_TRUE(text.contains("Interrupted !!!"));
    EXPECT_EQ(messages, QStringList({"Automation Interrupted"}));
    // The sources that the automation set up must be gone again after an interruption.
    EXPECT_EQ(theSim.m_numsources, 0);
    EXPECT_FALSE(theAutomation.m_active);
}

TEST_F(AutomationFrameTest, QuitDuringTheAutomationKeepsEveryTrialAndExits)
{
    Open();
    // Some trials in.
    Drive([&] { frame->CommandAction(ID_AUTOMATION)->trigger(); },
          [&] {
              // Waits for both a later trial and a running one, so that finished trials are
              // already on file when the close arrives.
              if (theAutomation.m_trial < 3 || !theSim.m_running) return false;
              frame->close();
              return true;
          });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, kDeadlineMs));
    // No box holds the exit.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    const QString text = Read(results);
    // Leaving early still has to finish the report: the interruption is noted and the closing time
    // line written.
    EXPECT_TRUE(text.contains("Interrupted !!!"));
    EXPECT_TRUE(text.contains("Time Taken (in seconds): "));
    // One data line per trial report.
    EXPECT_EQ(Read(data).count("\t\t") - 1, text.count("Start of Run : "));
    EXPECT_EQ(Stored().value("Tarno Setup/m_defaultprotocol").toString(), "aloha");
}

}  // namespace
