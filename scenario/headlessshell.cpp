#include "headlessshell.h"

#include "core/runcontrol.h"

namespace {
int TimerIndex(int id)
{
    if (id == kTimerDelay) return 0;
    if (id == kTimerTrial) return 1;
    if (id == kTimerStats) return 2;
    return -1;
}
}  // namespace

void CHeadlessShell::PumpMessages()
{
    const auto now = Clock::now();
    for (Timer& t : m_timers) {
        if (t.on && now >= t.due) {
            t.due += t.period;
            theRunControl.OnTimer(t.id);
        }
    }
}

void CHeadlessShell::SetTimer(int id, int periodMs)
{
    const int i = TimerIndex(id);
    if (i < 0) return;
    Timer& t = m_timers[i];
    t.id = id;
    t.on = true;
    t.period = std::chrono::milliseconds(periodMs);
    t.due = Clock::now() + t.period;
}

void CHeadlessShell::KillTimer(int id)
{
    const int i = TimerIndex(id);
    if (i >= 0) m_timers[i].on = false;
}

void CHeadlessShell::MessageBox(const std::string& text)
{
    m_last = text;
    if (!m_quiet) std::fprintf(stderr, "%s\n", text.c_str());
}
