#pragma once

class QKeyEvent;
class QLabel;
class QStatusBar;

// The CAP, NUM and SCRL panes at the right of the status bar, greyed while
// their lock key is off.
class CKeyIndicators {
public:
    // Adds the panes to the bar, which owns them.
    explicit CKeyIndicators(QStatusBar* bar);
    // Follows a key event that reached a window.
    void Update(const QKeyEvent* key);

private:
    QLabel* m_panes[3] = {};
    bool m_lockstate[3] = {false, false, false};
};
