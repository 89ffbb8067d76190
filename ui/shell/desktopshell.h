#pragma once
#include <QObject>
#include <chrono>
#include <functional>

#include "core/paintpacer.h"
#include "core/runcontrol.h"
#include "core/shell.h"

class CEventLogDlg;
class QTimer;
class QWidget;

// The shell of the desktop program: how run control reaches the windows.
// It pumps Qt's events between a run's events (at most once every few ms,
// so a fast run loses little to it), keeps the run's three timers as
// QTimers, paints the displays at the pace of CPaintPacer, and shows
// message boxes on its parent. The tool windows are the globals of
// windows.h and the event log the one given; any of them may be missing.
class CDesktopShell : public QObject, public CShell {
    Q_OBJECT
public:
    explicit CDesktopShell(QWidget* parent);
    ~CDesktopShell() override;

    void SetEventLog(CEventLogDlg* log) { m_log = log; }
    // Called once a run comes to stand in a pause, after the displays.
    void SetOnHeld(std::function<void()> onHeld) { m_onheld = std::move(onHeld); }
    // Once the user has asked to quit, no box may hold the program open.
    void SetQuitting(bool quitting) { m_quitting = quitting; }

    // CShell
    void PumpMessages() override;
    void WaitForMessages() override;
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    void MessageBox(const std::string& text) override;
    void MessageBoxWithAdvice(const std::string& text, const std::string& advice) override
    {
        MessageBox(text + "\n" + advice);
    }
    void EnableSourceButtons(bool enable) override;
    void ResetDisplays(int numsources) override;
    void RepaintDisplay(Display display, bool erase) override;
    bool IsDisplayVisible(Display display) override;
    bool UseBuiltIn() override;
    void RunHeld() override;

    // Whether a timer is running (for tests of the timers' roles).
    bool IsTimerActive(int id) const;

private:
    using Clock = std::chrono::steady_clock;
    void Paint(Display display, bool erase);

    QWidget* m_parent;
    CEventLogDlg* m_log = nullptr;
    std::function<void()> m_onheld;
    bool m_quitting = false;
    QTimer* m_timers[kTimerCount] = {};
    // The pump: the clock is read on one pass in 64, and pending window
    // events are serviced at most once every few milliseconds.
    Clock::time_point m_lastpump{};
    CPaintPacer m_pacer;
};
