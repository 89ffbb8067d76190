#pragma once
// The shell of a run in the page's worker: the run loop lives on the
// worker's stack and gives the worker's event loop its turn (Asyncify) a
// few times per displayed frame, so that the page's commands reach it at
// once; a paused or delayed run sleeps until a command or its timer wakes it.
#include <cstdint>
#include <string>

#include "core/shell.h"

class CWebShell : public CShell {
public:
    CWebShell();

    void PumpMessages() override;
    void WaitForMessages() override;
    void RunHeld() override;
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    void MessageBox(const std::string& text) override;
    void EnableSourceButtons(bool enable) override;
    void ResetDisplays(int numsources) override;
    void RepaintDisplay(Display display, bool erase) override;
    bool IsDisplayVisible(Display display) override { return m_visible[display]; }
    bool UseBuiltIn() override { return m_builtin; }

    void SetUseBuiltIn(bool on) { m_builtin = on; }
    void SetVisible(Display display, bool visible) { m_visible[display] = visible; }
    bool SourceButtonsEnabled() const { return m_buttons; }
    // A new run began since the page last asked (its log and displays start afresh).
    bool TakeReset()
    {
        const bool r = m_reset;
        m_reset = false;
        return r;
    }
    // A run loop is on the worker's stack.
    bool InLoop() const { return m_inloop; }
    void SetInLoop(bool in) { m_inloop = in; }

private:
    // Calls the run control's handler of every timer that is due.
    void RunDueTimers();

    struct Timer {
        int id = 0;
        bool on = false;
        double period = 0;
        double due = 0;
    };
    Timer m_timers[3];
    double m_lastyield = 0;
    bool m_visible[3] = {true, true, true};
    bool m_builtin = false;
    bool m_buttons = true;
    bool m_reset = false;
    bool m_inloop = false;
};

extern CWebShell theWebShell;
