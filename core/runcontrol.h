#pragma once
#include <cstdint>
#include <limits>

#include "shell.h"
#include "simevent.h"

enum : int {
    kTimerDelay = 200,
    kTimerTrial = 201,
    kTimerStats = 202,
};

// Start, loop, pause, stop and the timers of a run. Talks to the windows only
// through the shell.
class CRunControl {
public:
    using TraceHook = void (*)(void* context, const CSimEvent& event);

    void SetShell(CShell* shell) { m_shell = shell ? shell : &m_noshell; }
    CShell& Shell() { return *m_shell; }

    void OnStart();
    void OnPause();
    // Handles exactly one event and pauses. From a stopped state it starts
    // a run and pauses at the run's first event, which it has not handled.
    // Steps asked for before the run stands still again are each taken: three
    // presses handle three events.
    void OnStep();
    // Runs on and pauses at the first event past ms (starting a run when
    // stopped). Forgotten once reached, and by the next run's start.
    void RunUntil(double ms);
    double UntilTime() const { return m_untiltime; }
    void StopRun();
    bool StartRun();
    void RunLoop();
    void OnTimer(int id);

    // At the start of each pass, before anything else, a clock beyond this
    // time ends the run and that pass handles nothing. Infinite for an
    // interactive run.
    void SetStopTime(double ms)
    {
        m_stoptime = ms;
        UpdateBreakTime();
    }
    double StopTime() const { return m_stoptime; }

    // Called with the current event just before it is handled.
    void SetTraceHook(TraceHook hook, void* context)
    {
        m_trace = hook;
        m_tracecontext = context;
    }

    // Events handled since the program started, brought up to date whenever
    // the loop pumps messages or ends (enough for a rate shown to a person).
    uint64_t HandledEvents() const { return m_handledevents; }

    // As a fresh process has it, apart from the shell, which its owner sets
    // and takes back.
    void Reset()
    {
        m_delaywait = false;
        m_steps = 0;
        m_stoptime = std::numeric_limits<double>::infinity();
        m_untiltime = std::numeric_limits<double>::infinity();
        UpdateBreakTime();
        SetTraceHook(nullptr, nullptr);
    }

    bool m_delaywait = false;

private:
    void EndRun();
    // The loop tests one time per pass: the earlier of the stop time and
    // the Run Until time.
    void UpdateBreakTime() { m_breaktime = m_untiltime < m_stoptime ? m_untiltime : m_stoptime; }

    CShell m_noshell;
    CShell* m_shell = &m_noshell;
    double m_stoptime = std::numeric_limits<double>::infinity();
    double m_untiltime = std::numeric_limits<double>::infinity();
    double m_breaktime = std::numeric_limits<double>::infinity();
    // Steps asked for and not yet taken: the paused loop handles one event
    // for each.
    uint32_t m_steps = 0;
    uint64_t m_handledevents = 0;
    uint64_t m_runnumber = 0;  // counts StartRun calls
    TraceHook m_trace = nullptr;
    void* m_tracecontext = nullptr;
};

extern CRunControl theRunControl;
