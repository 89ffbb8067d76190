#pragma once
// The run as every front end drives it: the desktop program, tarno-cli's
// run, a sweep's task, the automation's trials, the benchmarks, the fuzzers
// and a browser's worker. Standard C++ only, no Qt.
#include <cstdint>
#include <limits>
#include <string>

#include "runcontrol.h"

// One whole run that ends at the first event past stopTime (the stop rule
// of tarno-cli): StartRun and the run loop, with the stop time put back
// afterwards. False when the run was refused; its message went to the shell.
bool RunToTime(double stopTime);

enum class RunState {
    kStopped,
    kRunning,
    kPaused,
    kWaiting,  // a watched run waiting out the delay between two events
};

// What a front end shows of the run.
struct RunStatus {
    RunState state = RunState::kStopped;
    double time = 0;             // the simulated clock, ms
    uint64_t handledEvents = 0;  // since the program started (for a rate)
    int delayMs = 0;             // the delay a waiting run waits out
    bool hasNext = false;        // paused: the event the run stands at, not yet handled
    int nextKind = 0;
    int32_t nextSource = 0;      // counted from 0
    // The automation's trial while it runs, else 0, and its load when its
    // sources are there.
    int trial = 0, trials = 0;
    bool hasLoad = false;
    double load = 0;
    uint64_t runEvents = 0;  // events the run has handled (shown while paused, from 1)
    uint64_t run = 0;        // the run the displays show, counted from 1 (0: none yet)
    // A front end's own knowledge: a dialog holds the run (the desktop's
    // modal boxes run their loop inside the run's), and the run k of n of a
    // batch the front end makes.
    bool held = false;
    int batchRun = 0, batchRuns = 0;
};
RunStatus CurrentRunStatus();

// A number with a fixed count of decimals, halves rounded away from zero
// (as the desktop's Qt formats them, so that both front ends show the same).
std::string FixedText(double value, int decimals);
// The value lies exactly halfway between two texts of that many decimals,
// where rounding rules differ (printf rounds a half to even).
bool IsDecimalTie(double value, int decimals);

// The Simulation menu's commands and the run they drive.
//
// Held (the desktop program): a command that starts a run returns when the
// run ends; the shell pumps its messages between events, every other
// command arrives through that pump, and a paused run waits in the shell's
// WaitForMessages (so the shell must block there). In batches (a browser's
// worker, which cannot pump): a command returns at once, and the front end
// calls Advance from its own event loop, as often as it likes, until
// InLoop() is false; between two calls it may give any command.
class CRunSession {
public:
    enum class Driving { kHeld, kInBatches };
    explicit CRunSession(Driving driving = Driving::kHeld)
        : m_driving(driving)
    {}
    ~CRunSession();
    CRunSession(const CRunSession&) = delete;
    CRunSession& operator=(const CRunSession&) = delete;

    // Starts a run, or continues a paused one; a run going on is left alone.
    void Start();
    // Pauses or continues; "Please start the data sources first !" when stopped.
    void Pause();
    void Stop();
    // Handles one event and pauses; from a stop, starts a run and pauses at
    // its first event, not yet handled.
    void Step();
    // Runs on and pauses at the first event past ms (starting a run when stopped).
    void RunUntil(double ms);
    // Runs on and pauses once the run has handled n events (starting a run
    // when stopped).
    void RunUntilEvent(uint64_t n);

    struct Progress {
        CRunControl::Advanced why = CRunControl::Advanced::kEnded;
        uint64_t handled = 0;  // events handled by this call
    };
    // In batches: handles at most maxEvents events, none past batchEnd
    // (without pausing: the next call goes on from there), and returns
    // early when the run ends or stands still: paused, or waiting for timer
    // 200, which the shell's timer then ends (CRunControl::OnTimer). When
    // the run has ended, its loop is closed and Advance does nothing more.
    Progress Advance(uint64_t maxEvents, double batchEnd = std::numeric_limits<double>::infinity());
    // In batches: a run's loop is open (Advance has events to handle).
    bool InLoop() const { return m_open; }

private:
    // After a command: hold the run started, or open its loop for Advance.
    void Drive(bool started);
    void CloseLoop();

    Driving m_driving;
    bool m_open = false;
    CRunControl::Loop m_loop;
};
