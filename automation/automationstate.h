#pragma once
#include <cstdint>
#include <string>

// The load of a trial is the sum of the lambdas of its 100 sources in
// packets per packet time; each source's lambda is the load times this.
// Beside the state, which the core reads too (a trial's load in the run
// state), rather than with the automation's commands.
inline constexpr double kLambdaPerLoad = 0.00016;
inline double LambdaOfLoad(double load) { return load * kLambdaPerLoad; }
inline double LoadOfLambda(double lambda) { return lambda / kLambdaPerLoad; }
// What a trial offers the channel in packet attempts per packet time, the
// G of ALOHA's theory: one 8192-bit packet holds its 64-kbps band for
// 125 ms, twice the 62.5 ms the load counts in. Both front ends' charts
// place the automation's points by it.
inline double OfferedLoadOfLoad(double load) { return 2 * load; }

// The automation's progress, read by the trial timer and the statistics window.
class CAutomationState {
public:
    virtual ~CAutomationState() = default;
    // As a fresh process has it: no automation.
    void Reset() { *this = CAutomationState(); }
    std::string m_title;
    int16_t m_trials = 0;
    int16_t m_trial = 0;
    bool m_active = false;
    double m_trialduration = 0;
    double m_elapsed = 0;
};

extern CAutomationState theAutomation;
