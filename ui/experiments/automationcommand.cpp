/*
 * Wraps an Automation sweep for the desktop program: one function fills the options the sweep
 * starts with, the other turns its outcome into the line for the message pane. The second reads
 * the result paths back from the options it is given.
 */
#include "ui/experiments/automationcommand.h"

#include <QDir>
#include <chrono>

#include "ui/displays/statsdlg.h"
#include "ui/experiments/throughputchart.h"
#include "ui/shell/settings.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"

AutomationOptions DesktopAutomationOptions(const TarnoSetup& setup, CThroughputChartDlg* chart,
                                           std::function<void()> afterTrial)
{
    using Clock = std::chrono::steady_clock;
    AutomationOptions options;
    options.resultsPath = setup.m_resultsfile;
    options.dataPath = setup.m_datafile;
    // Captured by value below, so the count runs from this call and not from the first trial.
    const Clock::time_point started = Clock::now();
    options.elapsedSeconds = [started] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    // The chart's pointer is copied into the callback, so the chart must outlive the options. A
    // null chart and an empty afterTrial are skipped.
    options.onTrial = [chart, afterTrial](int trial, int trials, double load, double percentage) {
        if (chart) chart->AddTrial(trial, trials, load, percentage);
        if (dlg_display && dlg_display->isVisible()) dlg_display->RepaintArea(false);
        if (afterTrial) afterTrial();
    };
    return options;
}

QString EndDesktopAutomation(AutomationOutcome outcome, const AutomationOptions& options, CThroughputChartDlg* chart)
{
    if (chart) chart->EndAutomation();
    // The chart's curve has been closed by now whatever the outcome.
    if (outcome != AutomationOutcome::kCompleted && outcome != AutomationOutcome::kInterrupted) return QString();
    if (dlg_dsadd) dlg_dsadd->RefreshFromSim();
    const QString results = QDir::toNativeSeparators(QString::fromStdString(options.resultsPath));
    const QString data = QDir::toNativeSeparators(QString::fromStdString(options.dataPath));
    const QString how =
        outcome == AutomationOutcome::kCompleted ? QStringLiteral("finished") : QStringLiteral("interrupted");
    return QStringLiteral("Automation %1: results appended to %2, plot data to %3").arg(how, results, data);
}
