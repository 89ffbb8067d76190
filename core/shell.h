#pragma once
#include <string>

// What run control needs of the windowing side. The desktop program's main
// frame implements it with Qt; the headless front end and the tests implement
// it without windows.
class CShell {
public:
    enum Display { kTimeline, kBandwidth, kStatistics };

    virtual ~CShell() = default;

    // Service pending window messages, if any, without waiting. Called once
    // per pass of the run loop, so it must be cheap when nothing is pending.
    virtual void PumpMessages() {}
    // The run is paused or waiting for the delay timer: block until something
    // happens (a message, a timer) rather than spin.
    virtual void WaitForMessages() {}
    // Setting a timer that is running restarts it with the new period.
    virtual void SetTimer(int id, int periodMs) { (void)id; (void)periodMs; }
    virtual void KillTimer(int id) { (void)id; }
    virtual void MessageBox(const std::string& text) { (void)text; }
    // The "&Add" and "Delete Selected sources" buttons.
    virtual void EnableSourceButtons(bool enable) { (void)enable; }
    // Timeline Reset(numsources) and bandwidth display Reset().
    virtual void ResetDisplays(int numsources) { (void)numsources; }
    virtual void RepaintDisplay(Display display, bool erase) { (void)display; (void)erase; }
    virtual bool IsDisplayVisible(Display display) { (void)display; return false; }
    // The "Use Built In" check box.
    virtual bool UseBuiltIn() { return false; }
};
