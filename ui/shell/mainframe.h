#pragma once
#include <QMainWindow>
#include <memory>
#include <vector>

#include "core/runsession.h"
#include "ui/shell/settings.h"
#include "ui/shell/windowplaces.h"

class CDesktopShell;
class CEventLogDlg;
class CExperimentCommands;
class CFutureEventsDlg;
class CInspectors;
class CKeyIndicators;
class CPresentationPlaces;
class CRunStatus;
class CScenarioFiles;
class CThroughputChartDlg;
class QAction;
class QDialog;
class QLabel;
class QMdiArea;
class QSettings;
class QTimer;
class QToolBar;

// Command identifiers of the toolbar and the Options menu.
enum : int {
    ID_ADD_SOURCES = 32772,
    ID_SHOW_SOURCES = 32773,
    ID_SHOW_BANDWIDTH = 32774,
    ID_SHOW_STATISTICS = 32775,
    ID_RUN_START = 32776,
    ID_RUN_PAUSE = 32777,
    ID_RUN_STOP = 32778,
    ID_VISUALIZATION_SETUP = 32780,
    ID_AUTOMATION = 32784,
    ID_RUN_STEP = 32790,
    ID_RUN_UNTIL = 32791,
    ID_SHOW_EVENTLOG = 32792,
    ID_RUN_SCENARIO = 32793,
    ID_RUN_UNTIL_EVENT = 32794,
    ID_SHOW_FUTURE = 32795,
};

// The program's main window: an empty MDI area under the menu, the toolbar
// and the status bar. It owns the five tool windows and the desktop's shell
// (CDesktopShell), through which run control reaches the windows.
//
// A run lives inside the Start (or automation) command handler; the run loop
// pumps the shell's messages between events, so every other command, timer
// and paint runs re-entrantly between two events.
//
// Its parts are defined apart: the command table, the toolbar and the status
// bar in framecommands.cpp, the run commands in runcommands.cpp;
// mainframe.cpp makes the windows and the menus and wires the parts together.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Settings come from settingsFile (INI format) when one is named, else
    // from the per-user store of the platform. A scenario named on the
    // command line takes the place of the session's last one: OpenStartFile
    // opens it once the window is up.
    explicit CMainFrame(const QString& settingsFile = QString(), const QString& startFile = QString());
    void OpenStartFile();
    ~CMainFrame() override;

    QAction* CommandAction(int id) const;
    QAction* ToolbarToggle() const { return m_toolbartoggle; }
    QAction* StatusBarToggle() const { return m_statusbartoggle; }
    QToolBar* ToolBar() const { return m_toolbar; }
    QLabel* MessagePane() const { return m_messagepane; }
    QMdiArea* MdiArea() const { return m_mdi; }
    QAction* OpenScenarioAction() const { return m_openscenario; }
    QAction* SaveScenarioAction() const { return m_savescenario; }
    QAction* ChartAction() const { return m_showchart; }
    CThroughputChartDlg* ThroughputChart() const { return m_chart; }
    CEventLogDlg* EventLog() const { return m_log; }
    CInspectors* Inspectors() const { return m_inspectors; }
    CFutureEventsDlg* FutureEvents() const { return m_future; }
    // The pane that shows the run's state, clock and event rate.
    QLabel* RunStatePane() const;
    // The text of that pane as things stand now.
    QString RunStateText();
    CScenarioFiles& Scenarios() const { return *m_scenarios; }
    CExperimentCommands* Experiments() const { return m_experiments; }

    // The settings as loaded (the result file paths are only read here).
    const TarnoSetup& Setup() const { return m_setup; }
    // A run or the automation is on the stack of a command handler.
    bool InRun() const { return m_loopdepth > 0; }
    // A close was asked for while a run was on the stack.
    bool ClosePending() const { return m_closepending; }

    // The shell run control reaches the windows through.
    CDesktopShell& Shell() const { return *m_shell; }

public slots:
    void OnAddSources();
    void OnShowSources();
    void OnShowBandwidth();
    void OnShowStatistics();
    void OnRunStart();
    void OnRunPause();
    void OnRunStop();
    void OnRunStep();
    // Asks for a simulated time, then runs until the first event past it.
    void OnRunUntil();
    void RunUntil(double ms);
    // Asks for an event number, then runs until the run has handled that many.
    void OnRunUntilEvent();
    void RunUntilEvent(uint64_t n);
    // The scenario's runs one after another, as tarno-cli run makes them.
    void OnRunScenarioRuns();
    void OnAutomation();
    void OnShowEventLog();
    void OnShowFutureEvents();
    void OnVisualizationSetup();
    void OnAppAbout();
    void OnOpenScenario();
    void OnSaveScenario();
    void OnShowChart();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateWindows();
    // The setup and the tool windows' places; written once, at the close.
    void ReadSettings();
    void WriteSettings();
    // The windows, scenario and chart of the last session, once the
    // windows are made.
    void RestoreSession();
    // The windows whose being open a session keeps.
    std::vector<QWidget*> SessionWindows() const;
    QAction* AddCommand(int id, const QString& text, const QString& prompt, void (CMainFrame::*slot)());
    // The run-state pane and the Pause button's pressed look follow the run.
    void UpdateRunState();
    // The statistics window shows the figures as a run left them.
    void ShowRunFigures();
    void SelectSource(int source);

    // Runs a command that may hold a run loop; a close asked for meanwhile
    // is carried out once the loop has returned.
    template <typename F>
    void RunLoopCommand(F&& body);
    // Steers the run going on, or starts one that command holds the loop of.
    template <typename F>
    void WithinRun(F&& command);

    std::unique_ptr<QSettings> m_settings;
    TarnoSetup m_setup;
    CDesktopShell* m_shell = nullptr;
    CRunSession m_session;  // held: a command that starts a run holds its loop

    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_messagepane = nullptr;
    std::unique_ptr<CKeyIndicators> m_indicators;
    QAction* m_toolbartoggle = nullptr;
    QAction* m_statusbartoggle = nullptr;
    QAction* m_exit = nullptr;
    QAction* m_about = nullptr;
    QAction* m_openscenario = nullptr;
    QAction* m_savescenario = nullptr;
    QAction* m_showchart = nullptr;
    // Not one of the five: the tool window of the automation's curve.
    CThroughputChartDlg* m_chart = nullptr;
    CEventLogDlg* m_log = nullptr;
    CInspectors* m_inspectors = nullptr;  // the windows of single sources and packets
    CFutureEventsDlg* m_future = nullptr;
    std::unique_ptr<CRunStatus> m_runstatus;
    std::unique_ptr<CScenarioFiles> m_scenarios;
    QString m_startfile;
    CExperimentCommands* m_experiments = nullptr;  // the File menu's experiment commands
    std::vector<std::pair<int, QAction*>> m_commands;
    CWindowPlaces m_places;
    std::unique_ptr<CPresentationPlaces> m_presentationplaces;

    int m_loopdepth = 0;
    bool m_closepending = false;
    bool m_saved = false;
    bool m_raisedtools = false;
};
