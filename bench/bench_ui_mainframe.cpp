// The desktop program during a run with every window visible: how fast the
// run goes against the same run without windows (what tarno-cli does), with
// and without the event log, and how long a click on a toolbar button waits
// before its command runs, in a free run, a logged run and a stepped one.
// bench/ui_responsiveness.sh runs these on a real X server.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/eventqueue.h"
#include "core/runcontrol.h"
#include "core/simulation.h"
#include "scenario/headlessshell.h"
#include "scenario/scenario.h"
#include "ui/displays/eventlog.h"
#include "ui/shell/desktopshell.h"
#include "ui/shell/mainframe.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"

namespace {

constexpr double kRunLength = 20000000;  // ms of simulated time

using Clock = std::chrono::steady_clock;

// examples/all-protocols.json: every protocol at once.
void LoadScenario()
{
    std::string error;
    const auto scenario = LoadScenarioFile(TARNO_EXAMPLES "/all-protocols.json", error);
    theSim.RemoveAllSources();
    if (scenario) ApplyScenario(*scenario);
}

void Settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The main frame as a user sees it: maximised, all five windows shown. It
// lives to the end of the process: widgets may not outlive the application
// object, and main() owns that.
CMainFrame& Frame()
{
    static QTemporaryDir dir;
    static CMainFrame* frame = nullptr;
    if (!frame) {
        frame = new CMainFrame(dir.filePath(QStringLiteral("Tarno.conf")));
        frame->showMaximized();
        frame->CommandAction(ID_ADD_SOURCES)->trigger();
        Settle(500);
    }
    return *frame;
}

// Over all iterations: simulated seconds per wall second, and the packets
// attempted and sent per run.
void Counters(benchmark::State& state, double seconds)
{
    const double runs = static_cast<double>(state.iterations());
    state.counters["sim_s_per_s"] = benchmark::Counter(runs * kRunLength / 1000.0 / seconds);
    state.counters["packets"] = benchmark::Counter(theSim.m_stats.m_attempted + theSim.m_stats.m_sent);
}

// Times each iteration's run of the scenario through the frame's Start.
void TimeFrameRuns(benchmark::State& state, CMainFrame& frame)
{
    double total = 0;
    for (auto _ : state) {
        theRunControl.SetShell(&frame.Shell());
        LoadScenario();
        dlg_dsadd->RefreshFromSim();
        theRunControl.SetStopTime(kRunLength);
        const auto t0 = Clock::now();
        frame.OnRunStart();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
    }
    Counters(state, total);
    theRunControl.SetStopTime(std::numeric_limits<double>::infinity());
}

void BM_MainFrame_RunHeadless(benchmark::State& state)
{
    CHeadlessShell shell;
    shell.SetQuiet(true);
    double total = 0;
    for (auto _ : state) {
        theRunControl.SetShell(&shell);
        LoadScenario();
        const auto t0 = Clock::now();
        RunToTime(kRunLength);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
    }
    Counters(state, total);
    theRunControl.SetShell(nullptr);
}
BENCHMARK(BM_MainFrame_RunHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MainFrame_RunAllWindowsVisible(benchmark::State& state)
{
    CMainFrame& frame = Frame();
    TimeFrameRuns(state, frame);
}
BENCHMARK(BM_MainFrame_RunAllWindowsVisible)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with the event log open, following the run.
void BM_MainFrame_RunWithEventLog(benchmark::State& state)
{
    CMainFrame& frame = Frame();
    frame.EventLog()->show();
    Settle(200);
    TimeFrameRuns(state, frame);
    frame.EventLog()->hide();
}
BENCHMARK(BM_MainFrame_RunWithEventLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Clicks arrive from another thread at random moments, as input from the
// window system does; each waits until the run loop services it. The second
// argument: 0 a free run, 1 a free run with the event log open, 2 a run
// stepped every 5 ms (F10 held down) with the log open.
void BM_MainFrame_ClickLatencyDuringRun(benchmark::State& state)
{
    CMainFrame& frame = Frame();
    const int clicks = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    if (mode >= 1) frame.EventLog()->show();
    QTimer stepper;
    stepper.setInterval(5);
    // Steps only the run under way: a Step after it would start another.
    QObject::connect(&stepper, &QTimer::timeout, &frame, [&frame] {
        if (theSim.m_running) frame.OnRunStep();
    });
    if (mode == 2) stepper.start();
    QAction* action = frame.CommandAction(ID_SHOW_STATISTICS);
    QWidget* button = frame.ToolBar()->widgetForAction(action);
    for (auto _ : state) {
        theRunControl.SetShell(&frame.Shell());
        LoadScenario();
        dlg_dsadd->RefreshFromSim();
        theRunControl.SetStopTime(std::numeric_limits<double>::infinity());

        std::vector<Clock::time_point> posted(static_cast<size_t>(clicks));
        std::vector<double> latencies;
        std::atomic<int> handled{0};
        const QMetaObject::Connection c = QObject::connect(action, &QAction::triggered, [&] {
            const int i = handled.load();
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - posted[i]).count());
            handled = i + 1;
        });
        std::thread clicker([&] {
            std::mt19937 rng(7);
            std::uniform_int_distribution<int> gap(5, 40);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the run is under way
            const QPointF at(button->width() / 2.0, button->height() / 2.0);
            const QPointF global = button->mapToGlobal(at);
            for (int i = 0; i < clicks; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng)));
                posted[static_cast<size_t>(i)] = Clock::now();
                QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
                QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
                const auto giveUp = Clock::now() + std::chrono::seconds(2);
                while (handled.load() <= i && Clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            QMetaObject::invokeMethod(
                qApp, [] { theRunControl.StopRun(); }, Qt::QueuedConnection);
        });
        const auto t0 = Clock::now();
        if (mode == 2)
            frame.OnRunStep();
        else
            frame.OnRunStart();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        clicker.join();
        QObject::disconnect(c);
        state.SetIterationTime(s);

        std::sort(latencies.begin(), latencies.end());
        const auto at = [&](double q) {
            return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))];
        };
        double sum = 0;
        for (double l : latencies) sum += l;
        state.counters["clicks"] = benchmark::Counter(static_cast<double>(latencies.size()));
        state.counters["mean_ms"] = benchmark::Counter(latencies.empty() ? 0 : sum / latencies.size());
        state.counters["p50_ms"] = benchmark::Counter(at(0.5));
        state.counters["p99_ms"] = benchmark::Counter(at(0.99));
        state.counters["max_ms"] = benchmark::Counter(latencies.empty() ? 0 : latencies.back());
        state.counters["sim_s_per_s"] = benchmark::Counter(theSim.m_time / 1000.0 / s);
    }
    stepper.stop();
    frame.EventLog()->hide();
}
BENCHMARK(BM_MainFrame_ClickLatencyDuringRun)
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({200, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
