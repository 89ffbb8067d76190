#pragma once
#include <cstdint>
#include <string>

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
