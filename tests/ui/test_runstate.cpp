// The run as a person follows it in the desktop program: the Simulation menu,
// the run-state pane, Step and Run Until against an unbroken run of
// tarno-cli, and the event log's rows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "framefixture.h"
#include "scenario/scenario.h"
#include "simstate.h"
#include "sources/datasource.h"
#include "ui/common/messagebox.h"
#include "ui/displays/bandwidthdlg.h"
#include "ui/displays/eventlog.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "ui/displays/statsdlg.h"
#include "ui/shell/mainframe.h"
#include "ui/shell/windowplaces.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"

namespace {

using Event = std::tuple<double, int, int>;  // time, type, source

// Helpers and tests that compare the desktop program's run with tarno-cli's and check the windows
// that show it. Drive() starts something and polls a callback until that returns true, the
// opposite sense to During(). The callbacks read the simulation and the log at a standstill, then
// stop the run or send it on. Events are reduced to time, type and source so that log rows and
// trace lines compare directly. The simulation, the run control and the dialogs are globals, so
// counters that go on from run to run are compared with a value taken beforehand.
class RunStateTest : public FrameTest {
protected:
    // Loads the example straight into the simulation without the File menu, so the source window
    // has to be refreshed afterwards. With no example the frame opens and no scenario is applied.
    void Open(const char* example = nullptr)
    {
        OpenFrame();
        if (example) {
            std::string error;
            auto scenario = LoadScenarioFile(std::string(TARNO_EXAMPLES) + "/" + example, error);
            ASSERT_TRUE(scenario) << error;
            ApplyScenario(*scenario);
            dlg_dsadd->RefreshFromSim();
        }
    }

    // Runs until the first event past ms, calls check in the pause there and
    // stops the run.
    void UntilThen(double ms, const std::function<void()>& check)
    {
        // An ASSERT that fails inside check leaves only check itself, so the run is still stopped
        // below. The log is flushed first, so check sees the rows of all events handled up to the
        // pause.
        Drive([&] { frame->RunUntil(ms); },
              [&] {
                  if (!theSim.m_paused) return false;
                  frame->EventLog()->Flush();
                  check();
                  frame->OnRunStop();
                  return true;
              });
    }

    // The events of tarno-cli's trace of an example, in order.
    static std::vector<Event> CliTrace(const char* example, double until, const QString& dirPath)
    {
        const QString trace = dirPath + QStringLiteral("/trace.csv");
        QProcess cli;
        // Format 'f' with no decimals writes 100000 as plain digits; the default format could turn
        // it into 1e+05.
        cli.start(QString::fromUtf8(TARNO_CLI),
                  {QStringLiteral("run"), QString::fromLatin1(TARNO_EXAMPLES) + QLatin1Char('/') + example,
                   QStringLiteral("--until"), QString::number(until, 'f', 0), QStringLiteral("--trace"), trace});
        std::vector<Event> events;
        // The wait is bounded, so a tarno-cli that hangs fails the test instead of blocking it.
        const bool ended = cli.waitForFinished(kDeadlineMs);
        EXPECT_TRUE(ended);
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), 0);
        // ASSERT macros need a void function, and this one returns a value. It records the failure
        // with EXPECT and returns an empty list, which then fails the caller's comparison.
        if (!ended || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) return events;
        QFile f(trace);
        if (!f.open(QIODevice::ReadOnly)) return events;
        f.readLine();  // the heading
        while (!f.atEnd()) {
            const QList<QByteArray> cells = f.readLine().split(',');
            if (cells.size() < 4) {
                ADD_FAILURE() << "trace line " << events.size() + 2 << " has " << cells.size() << " cells";
                break;
            }
            events.emplace_back(cells[1].toDouble(), cells[2].toInt(), cells[3].toInt());
        }
        return events;
    }

    // Takes the rows the model holds at the moment, so a source filter narrows the result and rows
    // not yet flushed are absent.
    std::vector<Event> LogEvents() const
    {
        std::vector<Event> events;
        const CEventLogModel* m = frame->EventLog()->Model();
        for (int i = 0; i < m->rowCount(); ++i) {
            const LogRow& r = m->Row(i);
            events.emplace_back(r.time, r.type, r.source);
        }
        return events;
    }

    // Compares the whole outcome text, so "delivered" does not count rows that say "delivered:
    // reservation granted".
    int RowsWith(const QString& outcome) const
    {
        const CEventLogModel* m = frame->EventLog()->Model();
        int n = 0;
        for (int i = 0; i < m->rowCount(); ++i)
            if (CEventLogModel::Text(m->Row(i), CEventLogModel::kOutcome) == outcome) ++n;
        return n;
    }
};

TEST_F(RunStateTest, SimulationMenuHoldsTheRunCommandsWithTheKeysOfDevelopmentTools)
{
    Open();
    QMenu* menu = nullptr;
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == "&Simulation") menu = a->menu();
    ASSERT_NE(menu, nullptr);
    struct Item {
        int id;
        const char* text;
        QKeySequence key;
    };
    const Item items[] = {
        {ID_RUN_START, "Start", QKeySequence(Qt::Key_F5)},
        {ID_RUN_PAUSE, "Pause", QKeySequence(Qt::Key_Pause)},
        {ID_RUN_STOP, "Stop", QKeySequence(Qt::SHIFT | Qt::Key_F5)},
        {ID_RUN_STEP, "Ste&p", QKeySequence(Qt::Key_F10)},
        {ID_RUN_UNTIL, "Run &Until...", QKeySequence()},
        {ID_RUN_UNTIL_EVENT, "Run Until &Event...", QKeySequence()},
        {0, "", QKeySequence()},  // separator
        {ID_RUN_SCENARIO, "Run the Scenario's &Runs", QKeySequence()},
        {ID_AUTOMATION, "Automation", QKeySequence()},
    };
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), int(std::size(items)));
    for (int i = 0; i < actions.size(); ++i) {
        if (items[i].id == 0) {
            EXPECT_TRUE(actions[i]->isSeparator());
            continue;
        }
        EXPECT_EQ(actions[i], frame->CommandAction(items[i].id)) << items[i].text;
        EXPECT_EQ(actions[i]->text(), items[i].text);
        EXPECT_EQ(actions[i]->shortcut(), items[i].key) << items[i].text;
        EXPECT_FALSE(actions[i]->statusTip().isEmpty());
    }
    // The toolbar keeps its eight buttons; Pause is the one that stays down.
    EXPECT_TRUE(frame->CommandAction(ID_RUN_PAUSE)->isCheckable());
    EXPECT_EQ(frame->RunStatePane()->text(), "Stopped");
}

TEST_F(RunStateTest, PaneAndPauseButtonFollowRunningPausedWaitingAndStopped)
{
    Open("pure-aloha.json");
    QAction* pause = frame->CommandAction(ID_RUN_PAUSE);
    // Each phase records what the previous one caused and then gives the next command, so a
    // command has until the next look to take effect.
    int phase = 0;
    QString running, paused, resumed, waiting;
    // Both start at the opposite of what is expected, so a phase that never ran fails the test.
    bool pausedDown = false, resumedDown = true;
    Drive([&] { frame->OnRunStart(); },
          [&] {
              switch (phase) {
              case 0:
                  // Waiting for the first attempted packet lets the clock leave zero, which the
                  // check on "t = 0.000 ms" relies on.
                  if (theSim.m_stats.m_attempted == 0) return false;
                  running = frame->RunStateText();
                  pause->trigger();
                  break;
              case 1:
                  paused = frame->RunStatePane()->text();
                  pausedDown = pause->isChecked();
                  frame->CommandAction(ID_RUN_START)->trigger();  // F5 continues
                  break;
              case 2:
                  resumed = frame->RunStateText();
                  resumedDown = pause->isChecked();
                  // Setting the delay while the run goes on brings it to the waiting state that
                  // the last phase looks for.
                  theSim.m_delay = 200;
                  break;
              default:
                  // Between two waits the loop may be handling its event.
                  waiting = frame->RunStateText();
                  // Returning here without advancing phase repeats this look until one falls
                  // within a wait.
                  if (!waiting.startsWith("Waiting")) return false;
                  frame->OnRunStop();
                  return true;
              }
              // Reached only by the cases that break, so a look that found nothing yet stays in
              // its phase.
              ++phase;
              return false;
          });
    EXPECT_TRUE(running.startsWith("Running  |  t = ")) << running.toStdString();
    EXPECT_TRUE(running.endsWith("events/s")) << running.toStdString();
    EXPECT_FALSE(running.startsWith("Running  |  t = 0.000 ms")) << running.toStdString();
    EXPECT_TRUE(paused.startsWith("Paused  |  t = ")) << paused.toStdString();
    EXPECT_TRUE(paused.contains("next: ")) << paused.toStdString();
    EXPECT_TRUE(pausedDown);
    EXPECT_TRUE(resumed.startsWith("Running")) << resumed.toStdString();
    EXPECT_FALSE(resumedDown);
    EXPECT_TRUE(waiting.startsWith("Waiting (delay 200 ms)  |  t = ")) << waiting.toStdString();
    EXPECT_EQ(frame->RunStatePane()->text(), "Stopped");
    EXPECT_FALSE(pause->isChecked());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(RunStateTest, SteppedRunHandlesOneEventPerStepInTheOrderOfAnUnbrokenRun)
{
    Open("pure-aloha.json");
    frame->OnShowEventLog();
    // Counts the paints of each display. A step counts as finished only when both have painted
    // again since it was asked for.
    PaintCounter statsPaints(dlg_display);
    PaintCounter timelinePaints(dlg_dsshow);
    // Presses of F10 at each standstill: one at a time, then three at once,
    // which are three events, not one.
    std::vector<int> presses(24, 1);
    // With the 24 single presses this makes 25 standstills after the first and 27 events in all.
    presses.push_back(3);
    size_t next = 0;
    int asked = 0;  // the Step that starts the run handles nothing
    // The count is not assumed to start at zero, so each check adds the presses to a value taken
    // before them.
    uint64_t handledBefore = theRunControl.HandledEvents();
    int statsBefore = statsPaints.count, timelineBefore = timelinePaints.count;
    bool startedAtFirstEvent = false, eachTaken = true;
    Drive([&] { frame->OnRunStep(); },
          [&] {
              // The standstill: the events asked for are handled and both
              // displays have shown where the run stands.
              const uint64_t handled = theRunControl.HandledEvents();
              // The test is "fewer than asked", not "different from asked". A step that handles
              // too many events gets past this line and is caught by the equality below.
              if (handled < handledBefore + asked || statsPaints.count == statsBefore ||
                  timelinePaints.count == timelineBefore)
                  return false;
              // At the first standstill nothing has been pressed yet: the run exists and is
              // paused, with no packet attempted and no row in the log.
              if (next == 0)
                  startedAtFirstEvent = theSim.m_running && theSim.m_paused && theSim.m_stats.m_attempted == 0 &&
                                        frame->EventLog()->Model()->rowCount() == 0;
              else
                  eachTaken = eachTaken && theSim.m_paused && handled == handledBefore + asked;
              // The last presses were checked just above, so the run can be stopped now.
              if (next == presses.size()) {
                  frame->OnRunStop();
                  return true;
              }
              // The baselines are taken before the presses; taken after, they might already
              // include what a press caused, and the next standstill would never be recognised.
              handledBefore = handled;
              statsBefore = statsPaints.count;
              timelineBefore = timelinePaints.count;
              asked = presses[next++];
              // Three presses are triggered without returning to the event loop between them, so
              // the run has to remember each one.
              for (int i = 0; i < asked; ++i) frame->CommandAction(ID_RUN_STEP)->trigger();
              return false;
          });
    EXPECT_TRUE(startedAtFirstEvent);
    EXPECT_TRUE(eachTaken);

    const std::vector<Event> stepped = LogEvents();
    ASSERT_EQ(stepped.size(), size_t(24 + 3));
    std::vector<Event> unbroken = CliTrace("pure-aloha.json", 100000, dir.path());
    ASSERT_GE(unbroken.size(), stepped.size());
    // The trace goes on to 100000 ms and is far longer, so only its first 27 events are compared.
    // The size check above keeps resize() from padding a short trace with zero events.
    unbroken.resize(stepped.size());
    EXPECT_EQ(stepped, unbroken);
}

TEST_F(RunStateTest, RunUntilPausesAtTheFirstEventPastEachTimeAndKeepsTheOrder)
{
    Open("slotted-aloha.json");
    frame->OnShowEventLog();
    int pass = 0;
    double pausedAt[2] = {0, 0}, lastHandled[2] = {0, 0};
    Drive([&] { frame->RunUntil(5000); },
          [&] {
              if (!theSim.m_paused) return false;
              frame->EventLog()->Flush();
              const CEventLogModel* m = frame->EventLog()->Model();
              pausedAt[pass] = theSim.m_time;
              // The callback returns a bool, so ASSERT cannot be used here. The condition is
              // repeated on the next line to protect the row access.
              EXPECT_GT(m->rowCount(), 0);
              if (m->rowCount() > 0) lastHandled[pass] = m->Row(m->rowCount() - 1).time;
              // pass is the index into both arrays: 0 at the pause past 5000, 1 at the pause past
              // 8000. The second pause ends the polling, so the index stays within two.
              if (pass++ == 0) {
                  frame->RunUntil(8000);  // runs on from the pause
                  return false;
              }
              frame->OnRunStop();
              return true;
          });
    ASSERT_EQ(pass, 2);
    EXPECT_GT(pausedAt[0], 5000);
    // The clock already stands at the event past the limit, but that event is not handled, so the
    // newest row is still at or before the limit.
    EXPECT_LE(lastHandled[0], 5000);
    EXPECT_GT(pausedAt[1], 8000);
    EXPECT_LE(lastHandled[1], 8000);

    // Every event up to the second pause, in the unbroken run's order.
    std::vector<Event> unbroken = CliTrace("slotted-aloha.json", 8000, dir.path());
    // Neither list is cut to length here. The desktop run and the trace must both end with the
    // last event at or before 8000.
    EXPECT_EQ(LogEvents(), unbroken);
}

TEST_F(RunStateTest, EventLogNamesWhatBecameOfEachEventAndKeepsTheLastTenThousand)
{
    Open();
    // Pure ALOHA at an offered load of about one packet per packet time:
    // collisions all the time, and deliveries between them.
    AddSources(20, "aloha", 0.0004);
    dlg_dsadd->RefreshFromSim();
    frame->OnShowEventLog();
    CEventLogDlg* log = frame->EventLog();
    EXPECT_TRUE(log->IsRecording());

    // Taken before the run, so that the difference counts this run's events alone.
    const uint64_t before = theRunControl.HandledEvents();
    UntilThen(100000, [&] {
        const CEventLogModel* m = log->Model();
        // Every handled event has its row, and the fates add up to the counts.
        ASSERT_EQ(uint64_t(m->rowCount()), theRunControl.HandledEvents() - before);
        ASSERT_GT(m->rowCount(), 0);
        // The log must stay below its capacity here. Once it drops old rows, the counts of
        // outcomes no longer add up to the simulation's totals.
        ASSERT_LT(m->rowCount(), CEventLogModel::kCapacity);
        int32_t dropped = 0;
        for (int i = 0; i < theSim.m_numsources; ++i) dropped += theSim.Source(i)->m_dropped;
        int arrivals = 0;
        for (int i = 0; i < m->rowCount(); ++i) arrivals += m->Row(i).type == kEventArrival;
        EXPECT_EQ(arrivals, int(theSim.m_stats.m_attempted));
        EXPECT_EQ(RowsWith("delivered"), int(theSim.m_stats.m_sent));
        EXPECT_EQ(RowsWith("lost in a collision"), dropped);
        EXPECT_GT(dropped, 0);
        EXPECT_GT(RowsWith("retried"), 0);
        EXPECT_GT(RowsWith("transmitted"), 0);
        EXPECT_EQ(CEventLogModel::Text(m->Row(0), CEventLogModel::kProtocol), "ALOHA");
        EXPECT_EQ(CEventLogModel::Text(m->Row(0), CEventLogModel::kKind), "arrival");

        // A filter by source, and the copy of what it shows.
        log->SourceFilter()->setCurrentIndex(3);
        ASSERT_GT(m->rowCount(), 0);
        for (int i = 0; i < m->rowCount(); ++i) ASSERT_EQ(m->Row(i).source, 2);
        const QStringList lines = log->SelectedText().split('\n', Qt::SkipEmptyParts);
        // One line more than the rows, for the heading.
        ASSERT_EQ(lines.size(), m->rowCount() + 1);
        EXPECT_EQ(lines[0], "Time (ms)\tEvent\tSource\tProtocol\tOutcome");
        EXPECT_TRUE(lines[1].contains("\t3\tALOHA\t"));

        // A double-click picks the source out in the source window.
        emit log->View()->doubleClicked(m->index(0, 0));
        EXPECT_TRUE(dlg_dsadd->isVisible());
        const QList<QTreeWidgetItem*> picked = dlg_dsadd->m_sourcelist->selectedItems();
        ASSERT_EQ(picked.size(), 1);
        EXPECT_EQ(dlg_dsadd->m_sourcelist->indexOfTopLevelItem(picked[0]), 2);
        // Back to all sources, or the full count in the next run would see only one source's rows.
        log->SourceFilter()->setCurrentIndex(0);
    });

    // A longer run: only the newest 10,000 stay, oldest first, and the view
    // follows them to the bottom.
    UntilThen(1000000, [&] {
        const CEventLogModel* m = log->Model();
        ASSERT_EQ(m->rowCount(), CEventLogModel::kCapacity);
        // Sequence numbers that rise by exactly one show that no row is missing, doubled or out of
        // order among those kept.
        for (int i = 1; i < m->rowCount(); ++i) ASSERT_EQ(m->Row(i).seq, m->Row(i - 1).seq + 1);
        EXPECT_LE(m->Row(m->rowCount() - 1).time, 1000000);
        // The oldest row left is already later than 100000, so the early part of the run has been
        // dropped.
        EXPECT_GT(m->Row(0).time, 100000);
        QScrollBar* bar = log->View()->verticalScrollBar();
        EXPECT_EQ(bar->value(), bar->maximum());
    });

    // Hidden, the log takes nothing from a run.
    log->hide();
    EXPECT_FALSE(log->IsRecording());
    UntilThen(1000, [&] { EXPECT_EQ(log->Model()->rowCount(), 0); });
}

TEST_F(RunStateTest, EventLogShowsReservationsGrantedAndReleased)
{
    Open("vcfhop-reservations.json");
    frame->OnShowEventLog();
    UntilThen(60000, [&] {
        // The two outcomes are checked apart, because a log that shows grants could still miss the
        // releases.
        EXPECT_GT(RowsWith("delivered: reservation granted"), 0);
        EXPECT_GT(RowsWith("sent: reservation released"), 0);
    });
}

TEST_F(RunStateTest, AutomationShowsItsTrialAndLoadAndRepaintsTheStatisticsAfterEachTrial)
{
    {
        // The inner block matters: QSettings writes its changes to disk at the latest when it is
        // destroyed, and that has to happen before Open() builds the frame.
        QSettings s(dir.filePath(QStringLiteral("Tarno.conf")), QSettings::IniFormat);
        s.setValue("Tarno Setup/m_resultsfile", dir.filePath("results.txt"));
        s.setValue("Tarno Setup/m_datafile", dir.filePath("data.txt"));
    }
    Open();
    QString during;
    int paintsAtStop = 0;
    PaintCounter statsPaints(dlg_display);
    Drive([&] { frame->CommandAction(ID_AUTOMATION)->trigger(); },
          [&] {
              // Between trials nothing is running, so the text is read only inside one.
              if (!theSim.m_running) return false;  // within a trial
              during = frame->RunStateText();
              // Read before the stop is asked for, so a higher count at the end can only come from
              // paints after this point.
              paintsAtStop = statsPaints.count;
              // The same command that started the automation also stops it. The trial in progress
              // is still finished.
              frame->CommandAction(ID_AUTOMATION)->trigger();  // stop after this trial
              return true;
          });
    // "Trial k of 35, load L  |  Running  |  ..." with the load of trial k.
    const QStringList words = during.split(' ');
    ASSERT_GE(words.size(), 8) << during.toStdString();
    const int k = words[1].toInt();
    EXPECT_TRUE(k >= 1 && k <= 35) << during.toStdString();
    EXPECT_EQ(words.mid(2, 2).join(' '), "of 35,");
    // The loads rise by 0.05 up to trial 20 and by 0.2 after it: trial 20 has 1.0, trial 21 has
    // 1.2 and trial 35 has 4.0. The tolerance of 0.006 covers a load shown to two decimals, which
    // is off by at most 0.005.
    const double load = k <= 20 ? 0.05 * k : 1.0 + 0.2 * (k - 20);
    EXPECT_NEAR(words[5].toDouble(), load, 0.006) << during.toStdString();
    EXPECT_TRUE(during.contains("  |  Running  |  t = ")) << during.toStdString();
    EXPECT_GT(statsPaints.count, paintsAtStop);
    QFile results(dir.filePath("results.txt"));
    ASSERT_TRUE(results.open(QIODevice::ReadOnly));
    EXPECT_TRUE(results.readAll().contains("Time Taken (in seconds): "));
}

TEST_F(RunStateTest, AutomationWritesWhatTarnoCliWritesHoweverOftenTheTrialTimerTicks)
{
    const QString results = dir.filePath("results.txt"), data = dir.filePath("data.txt");
    {
        QSettings s(dir.filePath(QStringLiteral("Tarno.conf")), QSettings::IniFormat);
        s.setValue("Tarno Setup/m_resultsfile", results);
        s.setValue("Tarno Setup/m_datafile", data);
    }
    Open();
    // The files do not depend on what is shown; the displays' paints only
    // make the automation slower.
    dlg_dsshow->hide();
    dlg_bwshow->hide();
    // Timer 201 at every look at the window system, as a slow machine may
    // have it: each trial still ends at its first event past its length,
    // which it does not handle.
    QTimer ticks;
    const TestClock::time_point started = TestClock::now();
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
        if (theSim.m_running) theRunControl.OnTimer(kTimerTrial);
        // Gives up after the deadline by ending the automation, so a stuck trial leads to failed
        // comparisons and not to an endless test.
        if (MsSince(started) > kDeadlineMs) theAutomation.m_active = false;
    });
    // A timer with interval 0 fires whenever the event loop has nothing else waiting.
    ticks.start(0);
    // Returns only when the automation is over, so the ticks can be stopped on the next line and
    // the files are ready to read.
    frame->CommandAction(ID_AUTOMATION)->trigger();
    ticks.stop();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    const QString cliResults = dir.filePath("cli-results.txt"), cliData = dir.filePath("cli-data.txt");
    QProcess cli;
    cli.start(QString::fromUtf8(TARNO_CLI), {"automation", "--results", cliResults, "--data", cliData});
    ASSERT_TRUE(cli.waitForFinished(kDeadlineMs));
    ASSERT_EQ(cli.exitCode(), 0);
    // With timeTaken false the text is cut at the time line, so that line and whatever follows it
    // are left out of the comparison.
    const auto read = [](const QString& path, bool timeTaken) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        QByteArray text = f.readAll();
        // The one line that differs between any two machines.
        if (!timeTaken) {
            const qsizetype at = text.indexOf("Time Taken (in seconds): ");
            EXPECT_GE(at, 0);
            if (at >= 0) text.truncate(at);
        }
        return text;
    };
    const QByteArray desktop = read(results, false);
    // Shows that the last trial was reached; two files that both broke off early could otherwise
    // compare equal.
    EXPECT_TRUE(desktop.contains("Start of Run : 35\n"));
    EXPECT_EQ(desktop, read(cliResults, false));
    EXPECT_EQ(read(data, true), read(cliData, true));
}

TEST(WindowPlacesTest, PlaceWhoseTitleBarIsOffEveryScreenComesOntoOne)
{
    // All cases but the last are laid out from the actual screen, so the test does not depend on
    // one screen size.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect inside(screen.left() + 50, screen.top() + 60, 200, 100);
    struct Case {
        QRect outer;
        bool kept;
    };
    // The third case ends 60 pixels above the screen's top. Its lower 40 pixels are still visible,
    // but the title bar is not, so it has to move.
    const Case cases[] = {
        {inside, true},
        // Only the bottom is off: the title bar can still be grabbed.
        {QRect(inside.left(), screen.bottom() - 40, 200, 100), true},
        {inside.translated(0, -(inside.top() - screen.top()) - 60), false},  // title above the screen
        {inside.translated(screen.width() + 500, 0), false},                 // far to the right
        {inside.translated(-inside.left() - 190, 0), false},                 // 10 pixels left on screen
        {QRect(-30000, -30000, 200, 100), false},
    };
    for (const Case& c : cases) {
        const QRect r = CWindowPlaces::Reachable(c.outer, 20);
        if (c.kept) {
            EXPECT_EQ(r, c.outer);
        } else {
            // A window that is moved keeps its size and ends up wholly on the screen, not just
            // with its title bar showing.
            EXPECT_EQ(r.size(), c.outer.size());
            EXPECT_TRUE(screen.contains(r)) << r.x() << "," << r.y();
        }
    }
}

TEST_F(RunStateTest, DisplayWindowsGrowUpToTheirCanvasAndExportItAsPng)
{
    Open("slotted-aloha.json");
    // No run has been started in this test, so the timeline is reset for the scenario's sources by
    // hand before it is measured.
    dlg_dsshow->Reset(theSim.m_numsources);
    // The casts give both pointers one type, which the braced list needs for the loop.
    for (QDialog* d : {static_cast<QDialog*>(dlg_dsshow), static_cast<QDialog*>(dlg_bwshow)}) {
        const QSize first = d->size();
        // The opening size is also the minimum, so the dialogs can only grow from here.
        EXPECT_EQ(d->minimumSize(), first);
        const QRect area = d == dlg_dsshow ? dlg_dsshow->DisplayRect() : dlg_bwshow->DisplayRect();
        const QRect canvas = d == dlg_dsshow ? dlg_dsshow->Canvas() : dlg_bwshow->Canvas();
        d->resize(first + QSize(100, 60));
        const QRect grown = d == dlg_dsshow ? dlg_dsshow->DisplayRect() : dlg_bwshow->DisplayRect();
        // The display gains what the dialog gains, up to the canvas. With a display 300 wide and a
        // canvas 350 wide, 100 more pixels would give 350, not 400.
        EXPECT_EQ(grown.size(), (area.size() + QSize(100, 60)).boundedTo(canvas.size()));
        // Never beyond the whole canvas.
        d->resize(first + QSize(5000, 5000));
        const QRect largest = d == dlg_dsshow ? dlg_dsshow->DisplayRect() : dlg_bwshow->DisplayRect();
        // expandedTo() covers a canvas smaller than the first display area, where the area keeps
        // its size and does not shrink to the canvas.
        EXPECT_EQ(largest.size(), canvas.size().expandedTo(area.size()));
    }
    const QString png = dir.filePath("timeline.png");
    ASSERT_TRUE(dlg_dsshow->ExportPng(png));
    // The picture has the size of the whole canvas, not of the part visible in the window.
    EXPECT_EQ(QImage(png).size(), dlg_dsshow->Canvas().size());
    ASSERT_TRUE(dlg_bwshow->ExportPng(dir.filePath("bandwidth.png")));
    EXPECT_EQ(QImage(dir.filePath("bandwidth.png")).size(), dlg_bwshow->Canvas().size());
    EXPECT_FALSE(dlg_bwshow->ExportPng(dir.filePath("no/such/folder/b.png")));
    // One message in all: the export to a folder that does not exist reports itself, and the two
    // good ones say nothing.
    EXPECT_EQ(messages.size(), 1);
}

}  // namespace
