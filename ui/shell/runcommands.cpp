// The main frame's run commands: Start, Pause, Stop, Step, the two Run
// Untils, the scenario's runs and the automation. Each that starts a run
// holds its loop until the run ends.
#include "ui/shell/mainframe.h"

#include <QLabel>

#include "automation/automation.h"
#include "automation/automationstate.h"
#include "core/runcontrol.h"
#include "core/runsession.h"
#include "workbench/rununtil.h"
#include "core/simulation.h"
#include "scenario/scenario.h"
#include "sources/random.h"
#include "ui/common/prompts.h"
#include "ui/experiments/automationcommand.h"
#include "ui/shell/desktopshell.h"
#include "ui/shell/resolutiondlg.h"
#include "ui/shell/runstatus.h"
#include "ui/shell/scenariofiles.h"
#include "ui/shell/windows.h"

template <typename F>
void CMainFrame::RunLoopCommand(F&& body)
{
    ++m_loopdepth;
    m_runstatus->StartTicking();
    body();
    // The loop brings the figures up to date as it ends, after the last
    // tick of the statistics' timer: a short run may have had none.
    ShowRunFigures();
    --m_loopdepth;
    if (m_loopdepth == 0) m_runstatus->StopTicking();
    UpdateRunState();
    if (m_loopdepth == 0 && m_closepending) {
        // Close from the event loop, once this handler has returned too.
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
    }
}

void CMainFrame::ShowRunFigures()
{
    if (m_shell->IsDisplayVisible(CShell::kStatistics)) m_shell->RepaintDisplay(CShell::kStatistics, false);
}

template <typename F>
void CMainFrame::WithinRun(F&& command)
{
    if (theSim.m_running) {
        // The run loop is already on the stack: the command only steers it.
        command();
        UpdateRunState();
        return;
    }
    m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand(command);
}

void CMainFrame::OnRunStart()
{
    // At one event at a time, Start (F5) goes on by one event, as Step does.
    if (dlg_zoom && dlg_zoom->OneEventAtATime()) {
        OnRunStep();
        return;
    }
    // Start continues a paused run; a run going on is left alone.
    WithinRun([this] { m_session.Start(); });
}

void CMainFrame::OnRunPause()
{
    m_session.Pause();
    UpdateRunState();
}

void CMainFrame::OnRunStop()
{
    m_session.Stop();
    UpdateRunState();
}

void CMainFrame::OnRunStep()
{
    WithinRun([this] { m_session.Step(); });
}

void CMainFrame::OnRunUntil()
{
    const double suggested = RunUntilSuggestion(theSim.m_running, theSim.m_time);
    const std::optional<double> ms =
        AskNumber(this, QStringLiteral("Run Until"),
                  QStringLiteral("Pause at the first event past this simulated time (ms):"), suggested, 0, 1e15);
    if (ms) RunUntil(*ms);
}

void CMainFrame::RunUntil(double ms)
{
    if (const std::optional<std::string> refused = RunUntilRefusal(theSim.m_running, theSim.m_time, ms)) {
        m_shell->MessageBox(*refused);
        return;
    }
    WithinRun([this, ms] { m_session.RunUntil(ms); });
}

void CMainFrame::OnRunUntilEvent()
{
    const double suggested = static_cast<double>(RunUntilEventSuggestion(theSim.m_running, theRunControl.RunEvents()));
    const std::optional<double> n =
        AskNumber(this, QStringLiteral("Run Until Event"),
                  QStringLiteral("Pause once the run has handled this many events:"), suggested, 1, 1e15);
    if (n) RunUntilEvent(static_cast<uint64_t>(*n));
}

void CMainFrame::RunUntilEvent(uint64_t n)
{
    if (const std::optional<std::string> refused = RunUntilEventRefusal(theSim.m_running, theRunControl.RunEvents(), n)) {
        m_shell->MessageBox(*refused);
        return;
    }
    WithinRun([this, n] { m_session.RunUntilEvent(n); });
}

void CMainFrame::OnRunScenarioRuns()
{
    // As Start: a run going on is left alone.
    if (theSim.m_running || theAutomation.m_active) return;
    const std::vector<double> runs = m_scenarios->Runs();
    size_t done = 0;
    m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand([&] {
        // The generator where tarno-cli starts the scenario's runs, so that
        // they are tarno-cli's own.
        if (m_scenarios->RunState()) {
            RestoreSourcesAsBuilt();
            theRandom.SetState(*m_scenarios->RunState());
        }
        for (const double length : runs) {
            m_runstatus->SetBatch(static_cast<int>(done) + 1, static_cast<int>(runs.size()));
            const bool started = RunToTime(length);
            ShowRunFigures();
            // Stopped before its length (or refused): the rest is not made.
            if (!started || m_closepending || !(theSim.m_time > length)) break;
            ++done;
        }
        m_runstatus->SetBatch(0, 0);
    });
    m_messagepane->setText(
        done == runs.size()
            ? QStringLiteral("The scenario's %1 run%2 made").arg(runs.size()).arg(runs.size() == 1 ? " is" : "s are")
            : QStringLiteral("The scenario's runs ended at run %1 of %2").arg(done + 1).arg(runs.size()));
}

void CMainFrame::OnAutomation()
{
    // m_chart lives as long as the frame, and so do the options' callbacks.
    const AutomationOptions options = DesktopAutomationOptions(m_setup, m_chart, [this] { UpdateRunState(); });
    if (theAutomation.m_active) {
        // A second press: the automation stops after the trial in progress.
        ::OnAutomation(options);
        return;
    }
    AutomationOutcome outcome = AutomationOutcome::kNotStarted;
    if (!theSim.m_running) m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand([&] { outcome = ::OnAutomation(options); });
    const QString message = EndDesktopAutomation(outcome, options, m_chart);
    if (!message.isEmpty()) m_messagepane->setText(message);
}
