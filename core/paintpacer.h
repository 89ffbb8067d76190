#pragma once
#include <chrono>

#include "runcontrol.h"
#include "shell.h"
#include "simulation.h"

// The timeline's and the bandwidth display's repaints during a run. A
// watched run (IsWatchedDelay) paints every event. A fast run asks far
// faster than a screen shows, so its repaints are held and painted at most
// once every kPaintInterval (about 60 a second); what is held is painted
// when the run stands still or ends, so the displays always show a state
// between two events. A shell that paints keeps one.
class CPaintPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds kPaintInterval{16667};

    // A repaint asked for now is painted at once; else it is held.
    static bool PaintsAtOnce(bool erase) { return erase || IsWatchedDelay(theSim.m_delay) || !theSim.m_running; }

    void Hold(CShell::Display display)
    {
        if (display != CShell::kStatistics) m_held[Slot(display)] = true;
    }
    void Painted(CShell::Display display)
    {
        if (display != CShell::kStatistics) m_held[Slot(display)] = false;
    }
    void Forget() { m_held[0] = m_held[1] = false; }
    bool Holds() const { return m_held[0] || m_held[1]; }
    // Something is held and the last paint of held repaints is long enough ago.
    bool Due(Clock::time_point now) const { return Holds() && now - m_last >= kPaintInterval; }

    // Paints what is held, through paint(display), and notes the time.
    template <typename F>
    void Flush(F&& paint)
    {
        if (!Holds()) return;
        for (CShell::Display d : {CShell::kTimeline, CShell::kBandwidth})
            if (m_held[Slot(d)]) {
                m_held[Slot(d)] = false;
                paint(d);
            }
        m_last = Clock::now();
    }

private:
    static int Slot(CShell::Display d) { return d == CShell::kTimeline ? 0 : 1; }
    bool m_held[2] = {false, false};
    Clock::time_point m_last{};
};
