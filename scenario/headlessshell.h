#pragma once
#include <chrono>
#include <cstdio>
#include <string>

#include "core/runcontrol.h"
#include "core/shell.h"

// The shell without windows: no messages to pump, message-box texts on
// standard error, and timers kept by the wall clock so that the automation's
// trial timer still counts elapsed seconds.
class CHeadlessShell : public CShell {
public:
    // Reading the clock once every 4096 passes costs next to nothing.
    CHeadlessShell() { SetPumpEvery(4096); }
    void PumpMessages() override;
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    void MessageBox(const std::string& text) override;
    void SetUseBuiltIn(bool on) { m_builtin = on; }
    bool UseBuiltIn() override { return m_builtin; }

    // The text of the last message box since ClearLastMessage.
    const std::string& LastMessage() const { return m_last; }
    void ClearLastMessage() { m_last.clear(); }
    void SetQuiet(bool quiet) { m_quiet = quiet; }

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        int id = 0;
        bool on = false;
        std::chrono::milliseconds period{0};
        Clock::time_point due;
    };
    Timer m_timers[kTimerCount];
    bool m_builtin = false;
    bool m_quiet = false;
    std::string m_last;
};

// A headless front end's hold on the core while it lasts: its shell set
// (message boxes on standard error unless quiet, "Use Built In" as given),
// the event history off, since no display reads it; all put back after.
class CHeadlessRun {
public:
    explicit CHeadlessRun(bool useBuiltIn, bool quiet = false);
    ~CHeadlessRun();
    CHeadlessRun(const CHeadlessRun&) = delete;
    CHeadlessRun& operator=(const CHeadlessRun&) = delete;

    CHeadlessShell& Shell() { return m_shell; }
    // One run to stopTime; false when it was refused, with the text that
    // refused it in refusal (empty when nothing was said).
    bool Run(double stopTime, std::string& refusal);

private:
    CHeadlessShell m_shell;
    bool m_keptHistory;
};
