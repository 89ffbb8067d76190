#pragma once
#include <chrono>
#include <cstdint>
#include <limits>

#include "shell.h"
#include "simevent.h"

enum : int {
    kTimerDelay = 200,  // ends the wait of a watched run between two events
    kTimerTrial = 201,  // the automation's second: elapsed time, and the trial's end
    kTimerStats = 202,  // repaints the statistics window during a run
};
// The three timers a shell keeps, in their slots 0, 1 and 2.
inline constexpr int kTimerIds[] = {kTimerDelay, kTimerTrial, kTimerStats};
inline constexpr int kTimerCount = 3;
// The slot of a timer, or -1 for an id that is none of them.
inline constexpr int TimerSlot(int id)
{
    for (int i = 0; i < kTimerCount; ++i)
        if (kTimerIds[i] == id) return i;
    return -1;
}
inline constexpr int kStatsTimerMs = 2000;

// A run with a delay of this many ms or more between events is watched:
// it waits out the delay on timer 200 after each event, and its displays
// paint every event. A faster run paints at most about 60 times a second.
inline constexpr int kWatchedDelayMs = 30;
inline bool IsWatchedDelay(int32_t delayMs) { return delayMs >= kWatchedDelayMs; }

// Start, loop, pause, stop and the timers of a run. Talks to the windows only
// through the shell.
class CRunControl {
public:
    using TraceHook = void (*)(void* context, const CSimEvent& event);

    // A run loop between two calls of Advance. RunLoop keeps one on its
    // stack; a front end that cannot hold the loop (a browser's worker)
    // keeps one and advances it in batches.
    struct Loop {
        bool held = false;  // standing still in a pause that the displays were shown
        bool timelineShown = false, bandwidthShown = false;
        bool timelineDue = false, bandwidthDue = false;  // repaints asked for since the last pump
        bool handled = false;                            // an event of this run handled
        double handledTime = 0;
        uint64_t count = 0;      // events handled since the count was last published
        uint64_t runEvents = 0;  // events this run has handled
        uint64_t run = 0;        // the run the loop serves
    };
    // Why Advance returned.
    enum class Advanced {
        kEnded,          // the run is over (stopped, its stop time passed, refused)
        kStandingStill,  // paused, or waiting out the delay, with no Step asked for
        kBatchDone,      // the events asked for are handled, or the next is past the batch's time
    };

    void SetShell(CShell* shell) { m_shell = shell ? shell : &m_noshell; }
    CShell& Shell() { return *m_shell; }

    // The commands that may start a run return whether they did; with hold,
    // that run's loop has run to its end before they return, else the
    // caller drives it (BeginLoop, Advance, EndLoop).
    bool OnStart(bool hold = true);
    void OnPause();
    // Handles exactly one event and pauses. From a stopped state it starts
    // a run and pauses at the run's first event, which it has not handled.
    // Steps asked for before the run stands still again are each taken: three
    // presses handle three events.
    bool OnStep(bool hold = true);
    // Runs on and pauses at the first event past ms (starting a run when
    // stopped). Forgotten once reached, and by the next run's start.
    bool RunUntil(double ms, bool hold = true);
    double UntilTime() const { return m_untiltime; }
    // Runs on and pauses once the run has handled n events in all (starting
    // a run when stopped). Forgotten once reached, and by the next run's start.
    bool RunUntilEvent(uint64_t n, bool hold = true);
    uint64_t UntilEvent() const { return m_untilevent; }
    // Events the run in progress (or the last one) has handled, brought up
    // to date whenever the loop pumps messages, stands still or ends.
    uint64_t RunEvents() const { return m_runevents; }
    void StopRun();
    bool StartRun();
    // Handles the run's events until it ends, pumping the shell's messages
    // between them and waiting on the shell while it stands still.
    void RunLoop();
    void OnTimer(int id);

    // The run loop in three steps, for a front end that drives it itself.
    // BeginLoop takes the run's first event (after StartRun); Advance
    // handles events, at most maxEvents and none whose time is past
    // batchEnd, and returns early when the run ends or stands still (then
    // the shell's RunHeld has been called, and the caller waits for what
    // moves it: a command, timer 200); EndLoop follows the run's end. The
    // events handled are those of an unbroken RunLoop, however the batches fall.
    void BeginLoop(Loop& loop);
    Advanced Advance(Loop& loop, uint64_t maxEvents = UINT64_MAX,
                     double batchEnd = std::numeric_limits<double>::infinity());
    void EndLoop(Loop& loop);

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

    // Between full speed and the watched delays: a run that is not watched
    // handles at most this many events a second on average, waiting out the
    // rest on timer 200 (0, the default, sets no bound). The displays paint
    // as a fast run's do. Pacing never changes which events a run has.
    void SetPace(double eventsPerSecond)
    {
        m_pace = eventsPerSecond > 0 && eventsPerSecond < std::numeric_limits<double>::infinity() ? eventsPerSecond : 0;
        m_pacefresh = true;
    }
    double Pace() const { return m_pace; }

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
        m_batchend = std::numeric_limits<double>::infinity();
        m_untilevent = kNoEvent;
        m_runevents = 0;
        SetPace(0);
        UpdateBreakTime();
        SetTraceHook(nullptr, nullptr);
    }

    bool m_delaywait = false;

private:
    void EndRun();
    // What a command that starts a run does: a new run, set up (setUp) before
    // its loop, which with hold runs to the run's end here.
    template <typename F>
    bool StartAnew(F&& setUp, bool hold);
    // Sets a pause point (setPause) on the run going on and lets it go on,
    // or starts a run with it.
    template <typename F>
    bool RunToPause(F&& setPause, bool hold);
    // The loop tests one time per pass: the earliest of the stop time, the
    // Run Until time and the end of the batch in hand.
    void UpdateBreakTime()
    {
        m_breaktime = m_untiltime < m_stoptime ? m_untiltime : m_stoptime;
        if (m_batchend < m_breaktime) m_breaktime = m_batchend;
    }
    // After a pump or a wait: the displays may have been shown or hidden,
    // and a command may have started another run, which owns the figures.
    void AfterPump(Loop& loop);
    void AskRepaints(Loop& loop);
    // The capacity figures follow the clock of the last event handled, and
    // the count of handled events is published (after the held-back repaints).
    void UpdateCapacity(Loop& loop);
    void HandleEvent(Loop& loop);
    // After an event of a paced run: waits out the time it is ahead of its pace.
    void PaceEvent();

    CShell m_noshell;
    CShell* m_shell = &m_noshell;
    double m_stoptime = std::numeric_limits<double>::infinity();
    double m_untiltime = std::numeric_limits<double>::infinity();
    double m_breaktime = std::numeric_limits<double>::infinity();
    double m_batchend = std::numeric_limits<double>::infinity();  // of the batch Advance handles
    static constexpr uint64_t kNoEvent = std::numeric_limits<uint64_t>::max();
    uint64_t m_untilevent = kNoEvent;
    uint64_t m_runevents = 0;
    // Steps asked for and not yet taken: the paused loop handles one event
    // for each.
    uint32_t m_steps = 0;
    uint64_t m_handledevents = 0;
    uint64_t m_runnumber = 0;  // counts StartRun calls
    double m_pace = 0;
    // The pace counts events from an origin, so that waits rounded to whole
    // milliseconds still keep the average; a new run, a new pace or a run
    // that fell behind (a pause, a dialog) starts a new origin.
    bool m_pacefresh = true;
    std::chrono::steady_clock::time_point m_paceorigin;
    uint64_t m_pacecount = 0;
    TraceHook m_trace = nullptr;
    void* m_tracecontext = nullptr;
};

extern CRunControl theRunControl;
