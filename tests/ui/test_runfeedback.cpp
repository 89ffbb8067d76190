// What the program says about the run it is asked to make: a Run Until time
// already past, a run held by an open dialog, and the scenario's own runs,
// which the Simulation menu makes as tarno-cli does.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "framefixture.h"
#include "ui/displays/bandwidthdlg.h"
#include "ui/displays/eventlog.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "ui/displays/statsdlg.h"
#include "ui/shell/windows.h"
#include "ui/shell/resolutiondlg.h"
#include "ui/shell/scenariofiles.h"

namespace {

// What a display window has on screen (not a paint made for the asking,
// which would always show the run of now) against what a paint now would
// show.
template <class Window>
bool ShowsTheRunAsItIs(Window* window)
{
    const QRect area = window->DisplayRect();
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage().copy(area);
    const QImage fresh = window->grab(area).toImage();
    return shown.convertToFormat(QImage::Format_RGB32) == fresh.convertToFormat(QImage::Format_RGB32);
}
bool StatisticsShowTheRunAsItIs() { return ShowsTheRunAsItIs(dlg_display); }

// Each test drives the main frame through During(), whose first callback starts a run and whose
// second is polled while it goes on: true means look again, false ends it. The polling callbacks
// only record what they see, and the checks on those records come after During() returns. Two
// tests then run tarno-cli on the same example and compare its output with the state or the log
// rows left by the desktop run. Both sides must therefore use the same scenario file.
class RunFeedbackTest : public FrameTest {
protected:
    void OpenWith(const char* example)
    {
        OpenFrame();
        ASSERT_TRUE(frame->Scenarios().Open(QStringLiteral(TARNO_EXAMPLES "/") + QLatin1String(example)));
    }
};

TEST_F(RunFeedbackTest, RunUntilATimeAlreadyPastSaysSoAndLeavesThePause)
{
    OpenWith("slotted-aloha.json");
    // Times in a run are not negative, so -1 shows that a pause was never reached.
    double pausedAt = -1, after = -1;
    int pass = 0;
    During(
        20, [&] { frame->RunUntil(3000); },
        [&] {
            if (!theSim.m_paused) return true;
            // The first look at the pause asks for 1000, which is before the 3000 already passed.
            // The second look finds the run still paused and ends it, so pass finishes at 2.
            if (pass++ == 0) {
                pausedAt = theSim.m_time;
                frame->RunUntil(1000);
                return true;
            }
            after = theSim.m_time;
            return false;
        });
    ASSERT_EQ(pass, 2);
    EXPECT_GT(pausedAt, 3000);
    EXPECT_EQ(after, pausedAt);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("already")) << messages[0].toStdString();
}

// A zoom or width moved while the run stands still shows at once, not at
// the next event.
TEST_F(RunFeedbackTest, ScalesMovedWhilePausedShowAtOnce)
{
    OpenWith("slotted-aloha.json");
    bool checked = false;
    During(
        20, [&] { frame->RunUntil(20000); },
        [&] {
            if (!theSim.m_paused) return true;
            QCoreApplication::processEvents();
            for (QSlider* s : {dlg_zoom->m_dsusecslider, dlg_zoom->m_bwusecslider, dlg_zoom->m_dswidthslider}) {
                s->setValue(s->value() + 7);
                EXPECT_TRUE(ShowsTheRunAsItIs(dlg_dsshow)) << s->value();
                EXPECT_TRUE(ShowsTheRunAsItIs(dlg_bwshow)) << s->value();
            }
            checked = true;
            return false;
        });
    EXPECT_TRUE(checked);
}

TEST_F(RunFeedbackTest, TheRunStateSaysARunIsHeldWhileADialogIsOpen)
{
    OpenWith("slotted-aloha.json");
    QString held, free;
    bool done = false;
    During(
        50, [&] { frame->OnRunStart(); },
        [&] {
            if (theSim.m_stats.m_attempted == 0) return true;  // the run is under way first
            // This branch is reached on a look after the dialog has closed, so it reads the text
            // of a run that is free again.
            if (done) {
                free = frame->RunStateText();
                return false;
            }
            done = true;
            // A modal dialog opened from inside the run, as the About box is.
            QDialog box(frame.get());
            // The zero timer fires only once box.exec() turns its own event loop, so the text is
            // read while the dialog is open. The reject() then lets exec() return.
            QTimer::singleShot(0, &box, [&] {
                held = frame->RunStateText();
                box.reject();
            });
            box.exec();
            return true;
        });
    EXPECT_TRUE(held.contains("Held")) << held.toStdString();
    EXPECT_FALSE(held.contains("events/s")) << held.toStdString();
    EXPECT_TRUE(free.contains("Running")) << free.toStdString();
}

TEST_F(RunFeedbackTest, TheScenariosRunsAreMadeAsTarnoCliMakesThem)
{
    OpenWith("all-protocols.json");  // runs of 100000 and 50000 ms
    QMenu* menu = nullptr;
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == "&Simulation") menu = a->menu();
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QAction* command = frame->CommandAction(ID_RUN_SCENARIO);
    ASSERT_TRUE(menu->actions().contains(command));
    EXPECT_TRUE(command->text().contains("100000, 50000 ms")) << command->text().toStdString();

    // A free run's figures first, which the scenario's runs must replace. A
    // long one leaves its sources mid-way (a reservation asked for, another
    // packet time), which the scenario's runs must not start from.
    During(20, [] { return theSim.m_time < 20000; });
    ASSERT_TRUE(dlg_display->isVisible());
    command->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(StatisticsShowTheRunAsItIs());
    EXPECT_FALSE(theSim.m_running);
    EXPECT_TRUE(frame->MessagePane()->text().contains("2 runs are made")) << frame->MessagePane()->text().toStdString();

    // The last run's figures are tarno-cli's, which holds only if the first
    // run drew the same numbers too.
    const QString stats = dir.filePath("stats.jsonl");
    ASSERT_EQ(QProcess::execute(QStringLiteral(TARNO_CLI),
                                {"run", QStringLiteral(TARNO_EXAMPLES "/all-protocols.json"), "--stats", stats}),
              0);
    QFile f(stats);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const auto last = nlohmann::json::parse(lines[1].toStdString());
    EXPECT_EQ(theSim.m_time, last["time"].get<double>());
    EXPECT_EQ(theSim.m_stats.m_attempted, last["attempted"].get<double>());
    EXPECT_EQ(theSim.m_stats.m_sent, last["sent"].get<double>());
    EXPECT_EQ(theSim.m_stats.m_maxbytes, last["maxbytes"].get<double>());

    // A refused start clears the figures on screen with the displays.
    theSim.m_sources.clear();
    theSim.m_numsources = 0;
    frame->OnRunStart();
    EXPECT_EQ(messages, QStringList{"Please add data sources first"});
    EXPECT_EQ(theSim.m_stats.m_attempted, 0);
    EXPECT_TRUE(StatisticsShowTheRunAsItIs());
}

TEST_F(RunFeedbackTest, RunUntilAnEventNumberPausesWithThatManyHandled)
{
    OpenWith("slotted-aloha.json");
    frame->OnShowEventLog();
    CEventLogDlg* log = frame->EventLog();
    std::vector<uint64_t> handled;
    std::vector<int> rows;
    During(
        20, [&] { frame->RunUntilEvent(25); },
        [&] {
            if (!theSim.m_paused) return true;
            // The rows are flushed before they are counted, so that they match the number of
            // events handled.
            log->Flush();
            handled.push_back(theRunControl.RunEvents());
            rows.push_back(log->Model()->rowCount());
            if (handled.size() == 1) {
                // With 25 events handled, 10 gives the one message and 40 sets the next pause,
                // hence the pairs 25 and 40 below.
                frame->RunUntilEvent(10);  // past: said, and the pause stays
                frame->RunUntilEvent(40);
                return true;
            }
            return false;
        });
    EXPECT_EQ(handled, (std::vector<uint64_t>{25, 40}));
    EXPECT_EQ(rows, (std::vector<int>{25, 40}));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("25 events already")) << messages[0].toStdString();

    // The very events of an unbroken run, in its order.
    const QString trace = dir.filePath("trace.csv");
    ASSERT_EQ(QProcess::execute(QStringLiteral(TARNO_CLI), {"run", QStringLiteral(TARNO_EXAMPLES "/slotted-aloha.json"),
                                                            "--until", "100000", "--trace", trace}),
              0);
    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first line is the heading, so the line read at step i belongs to log row i.
    f.readLine();
    for (int i = 0; i < 40; ++i) {
        const QList<QByteArray> cells = f.readLine().split(',');
        const LogRow& r = log->Model()->Row(i);
        EXPECT_EQ(r.time, cells[1].toDouble()) << i;
        EXPECT_EQ(r.source, cells[3].toInt()) << i;
    }
}

}  // namespace
