/*
 * Lets the simulation core run without a window. A CHeadlessRun lends its shell to theRunControl
 * for its own lifetime, and Run drives RunToTime and reports a refusal from the last message box.
 * Timers have no thread of their own: they fire from PumpMessages, on the thread that calls it.
 */
#include "headlessshell.h"

#include "core/eventqueue.h"
#include "core/runcontrol.h"
#include "core/runsession.h"

void CHeadlessShell::PumpMessages()
{
    const auto now = Clock::now();
    for (Timer& t : m_timers) {
        if (t.on && now >= t.due) {
            // Moved on before the call, so a handler that stops or resets this timer has the last
            // word.
            t.due += t.period;
            theRunControl.OnTimer(t.id);
        }
    }
}

void CHeadlessShell::SetTimer(int id, int periodMs)
{
    const int i = TimerSlot(id);
    if (i < 0) return;
    Timer& t = m_timers[i];
    t.id = id;
    t.on = true;
    t.period = std::chrono::milliseconds(periodMs);
    t.due = Clock::now() + t.period;
}

void CHeadlessShell::KillTimer(int id)
{
    const int i = TimerSlot(id);
    if (i >= 0) m_timers[i].on = false;
}

void CHeadlessShell::MessageBox(const std::string& text)
{
    m_last = text;
    if (!m_quiet) std::fprintf(stderr, "%s\n", text.c_str());
}

CHeadlessRun::CHeadlessRun(bool useBuiltIn, bool quiet)
    : m_keptHistory(theEventQueue.KeepsHistory())
{
    m_shell.SetUseBuiltIn(useBuiltIn);
    m_shell.SetQuiet(quiet);
    theEventQueue.SetKeepHistory(false);
    theRunControl.SetShell(&m_shell);
}

CHeadlessRun::~CHeadlessRun()
{
    // Detached first, because m_shell is destroyed right after this body and the core must not
    // keep its address.
    theRunControl.SetShell(nullptr);
    theEventQueue.SetKeepHistory(m_keptHistory);
}

bool CHeadlessRun::Run(double stopTime, std::string& refusal)
{
    m_shell.ClearLastMessage();
    const bool started = RunToTime(stopTime);
    refusal = started ? std::string() : m_shell.LastMessage();
    return started;
}
