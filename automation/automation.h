#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "automationstate.h"  // the load of a trial and its lambda

// The throughput-versus-load sweep: 100 slotted Poisson sources on the
// default protocol "aloha", a run per trial at increasing load, a report per
// trial appended to the results file and a line to the data file.
struct AutomationOptions {
    std::string resultsPath;
    std::string dataPath;
    int16_t trials = 35;
    double trialDuration = 1500000;
    // When set, gives the seconds for "Time Taken" from a clock of the caller's
    // instead of the trial timer's ticks (which restart with every trial).
    std::function<double()> elapsedSeconds;
    // Called after each trial's lines are written and flushed.
    std::function<void(int trial, int trials, double load, double percentage)> onTrial;
};

enum class AutomationOutcome {
    kInterruptRequested,  // the call asked a running automation to stop
    kNotStarted,          // a run in progress, sources present or a file not opened
    kCompleted,
    kInterrupted,
};

// The ID_AUTOMATION command. Entered again while trials run, it asks the
// automation to stop after the trial in progress.
AutomationOutcome OnAutomation(const AutomationOptions& options);

// The texts written per trial, exposed for tests.
std::string TrialReport(int trial, double load, double now, double attempted, double sent, double maxpackets,
                        int32_t allocated, const std::string& protocol);
std::string TrialDataLine(double load, double sent, double maxpackets, int32_t allocated);
