#pragma once
#include <QString>
#include <QTimer>
#include <cstdint>

#include "workbench/eventrate.h"

class QAction;
class QLabel;
class QStatusBar;

// The status bar's pane of the run: its state (stopped, running, paused,
// waiting out the delay), the simulated clock, the next event while paused,
// the automation's trial and the event rate. It ticks while a run loop is on
// the stack and keeps the Pause button pressed while the run is paused.
class CRunStatus {
public:
    CRunStatus(QStatusBar* bar, QAction* pause);

    QLabel* Pane() const { return m_pane; }
    // The text of the pane as things stand now.
    QString Text();
    void Update();
    // From the start of the outermost run loop to its end.
    void StartTicking();
    void StopTicking();
    // Run k of n of the scenario's runs; n = 0 when no such batch is made.
    void SetBatch(int k, int n)
    {
        m_batchrun = k;
        m_batchruns = n;
    }

private:
    QLabel* m_pane;
    QAction* m_pause;
    QTimer m_timer;  // its own, so it cannot outlive the pane's owner
    CEventRate m_rate;
    int m_batchrun = 0, m_batchruns = 0;
};
