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
    void StopRun();
    bool StartRun();
    void RunLoop();
    void OnTimer(int id);

    // At the start of each pass, before anything else, a clock beyond this
    // time ends the run and that pass handles nothing. Infinite for an
    // interactive run.
    void SetStopTime(double ms) { m_stoptime = ms; }
    double StopTime() const { return m_stoptime; }

    // Called with the current event just before it is handled.
    void SetTraceHook(TraceHook hook, void* context)
    {
        m_trace = hook;
        m_tracecontext = context;
    }

    // As a fresh process has it, apart from the shell, which its owner sets
    // and takes back.
    void Reset()
    {
        m_delaywait = false;
        m_stoptime = std::numeric_limits<double>::infinity();
        SetTraceHook(nullptr, nullptr);
    }

    bool m_delaywait = false;

private:
    void EndRun();

    CShell m_noshell;
    CShell* m_shell = &m_noshell;
    double m_stoptime = std::numeric_limits<double>::infinity();
    uint64_t m_runnumber = 0;  // counts StartRun calls
    TraceHook m_trace = nullptr;
    void* m_tracecontext = nullptr;
};

extern CRunControl theRunControl;
