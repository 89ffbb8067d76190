#pragma once
#include <string>

// What run control needs of the windowing side. The desktop program's main
// frame implements it with Qt; the headless front end and the tests implement
// it without windows.
class CShell {
public:
    enum Display { kTimeline, kBandwidth, kStatistics };

    virtual ~CShell() = default;

    // Service pending window messages, if any, without waiting. The run loop
    // calls it once in every PumpEvery() passes, so it must be cheap when
    // nothing is pending.
    virtual void PumpMessages() {}
    // The run is paused or waiting for the delay timer: block until something
    // happens (a message, a timer) rather than spin.
    virtual void WaitForMessages() {}
    // The run has come to stand in a pause (Pause, Step or Run Until): the
    // displays show the state it stands in. Called once per standstill.
    virtual void RunHeld() {}
    // Setting a timer that is running restarts it with the new period.
    virtual void SetTimer(int /*id*/, int /*periodMs*/) {}
    virtual void KillTimer(int /*id*/) {}
    virtual void MessageBox(const std::string& /*text*/) {}
    // A message with a line on what to do about it, for a front end where a
    // user can act on it; a front end without one shows the message alone.
    virtual void MessageBoxWithAdvice(const std::string& text, const std::string& /*advice*/) { MessageBox(text); }
    // The "&Add" and "Delete Selected sources" buttons.
    virtual void EnableSourceButtons(bool /*enable*/) {}
    // Timeline Reset(numsources) and bandwidth display Reset().
    virtual void ResetDisplays(int /*numsources*/) {}
    virtual void RepaintDisplay(Display /*display*/, bool /*erase*/) {}
    virtual bool IsDisplayVisible(Display /*display*/) { return false; }
    // The "Use Built In" check box.
    virtual bool UseBuiltIn() { return false; }

    // Counts down the run loop's passes: true on the pass that is to pump.
    bool PumpDue()
    {
        if (--m_pumpcountdown != 0) return false;
        m_pumpcountdown = m_pumpevery;
        return true;
    }
    // False for a shell whose IsDisplayVisible is always false, which spares
    // the run loop asking it at every event.
    bool HasDisplays() const { return m_hasdisplays; }

protected:
    // A shell that needs no look at its messages on every pass says how often.
    void SetPumpEvery(unsigned passes)
    {
        m_pumpevery = passes == 0 ? 1 : passes;
        m_pumpcountdown = 1;
    }
    void SetHasDisplays(bool has) { m_hasdisplays = has; }

private:
    unsigned m_pumpevery = 1;
    unsigned m_pumpcountdown = 1;
    bool m_hasdisplays = false;
};
