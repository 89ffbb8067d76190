#pragma once
#include <QString>
#include <functional>

#include "automation/automation.h"

class CThroughputChartDlg;
struct TarnoSetup;

// The desktop program's side of the Automation command, around the run loop
// that the main frame holds.

// The options of a sweep started now: the setup's result files, the sweep's
// wall-clock time as "Time Taken" (as tarno-cli has it), and each trial's
// point on the chart and last figures on the statistics window as soon as
// its line is written, however short the trial; then afterTrial.
AutomationOptions DesktopAutomationOptions(const TarnoSetup& setup, CThroughputChartDlg* chart,
                                           std::function<void()> afterTrial);

// Once the sweep has returned: the chart's curve is closed, and a sweep that
// ran has its own sources removed again, so the source window is refreshed.
// What the message pane is to say; empty when the sweep never started.
QString EndDesktopAutomation(AutomationOutcome outcome, const AutomationOptions& options, CThroughputChartDlg* chart);
