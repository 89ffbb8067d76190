/*
 * Builds the main window with its commands, bars, menus and tool windows, and passes each command
 * on to the run session, the automation or a window. A run executes inside the handler that
 * started it: that handler returns only when the run is over, while the user's further commands
 * arrive nested within it and steer the same run. m_loopdepth counts the handlers on the stack,
 * and a close asked for meanwhile is put off through m_closepending until the count is back at 0.
 * Settings go from the store through m_setup into theSim at the start, and back the same way at
 * closing.
 */
#include "mainframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>

#include "addsourcesdlg.h"
#include "automation/automation.h"
#include "automation/automationstate.h"
#include "automationcommand.h"
#include "bandwidthdlg.h"
#include "core/runcontrol.h"
#include "desktopshell.h"
#include "core/simulation.h"
#include "eventlog.h"
#include "experimentrun.h"
#include "icons.h"
#include "indicators.h"
#include "lessonswindow.h"
#include "messagebox.h"
#include "newaction.h"
#include "prompts.h"
#include "resolutiondlg.h"
#include "runstatus.h"
#include "scenariofiles.h"
#include "sourcedisplaydlg.h"
#include "sources/datasource.h"
#include "statsdlg.h"
#include "tarnoapp.h"
#include "throughputchart.h"
#include "windows.h"

// The steps build on one another: the toolbar, status bar and menus look up actions made by
// CreateActions, the menus also need the two toggles made with the bars, and CreateWindows takes
// the data file's path from m_setup, which ReadSettings fills.
CMainFrame::CMainFrame(const QString& settingsFile)
{
    m_shell = new CDesktopShell(this);
    m_shell->SetOnHeld([this] { UpdateRunState(); });
    theRunControl.SetShell(m_shell);
    if (settingsFile.isEmpty()) {
        // A QSettings made without arguments finds its store by the organization and application
        // names, so they have to be set before it is constructed. Names already set are kept.
        if (QCoreApplication::organizationName().isEmpty()) SetSettingsNames();
        m_settings = std::make_unique<QSettings>();
    } else {
        m_settings = std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
    }

    setWindowTitle(QStringLiteral("Tarno"));
    setObjectName(QStringLiteral("CMainFrame"));
    m_scenarios = std::make_unique<CScenarioFiles>(this);
    m_experiments = new CExperimentCommands(this, m_settings.get(), m_scenarios.get());
    // Qt has no document template: the document area stays an empty MDI area.
    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);

    CreateActions();
    CreateToolBar();
    CreateStatusBar();
    CreateMenus();

    // The windows read theSim as they are built, so the settings come first.
    ReadSettings();
    CreateWindows();

    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame()
{
    // eventFilter uses m_places and m_indicators, which are destroyed before the QObject base
    // would drop the filter by itself. Events sent during the teardown must not reach it.
    qApp->removeEventFilter(this);
    // The shell goes first: nothing may reach the windows through it now.
    delete m_shell;
    // The dialogs are children and go with the frame; nothing may reach them
    // through the globals afterwards.
    for (QDialog* d : m_places.Dialogs()) d->removeEventFilter(this);
    dlg_dsadd = nullptr;
    dlg_dsshow = nullptr;
    dlg_bwshow = nullptr;
    dlg_display = nullptr;
    dlg_zoom = nullptr;
}

// ---------------------------------------------------------------- building

QAction* CMainFrame::AddCommand(int id, const QString& text, const QString& prompt, void (CMainFrame::*slot)())
{
    QAction* a = NewAction(this, text, prompt, slot);
    a->setToolTip(text);
    a->setData(id);
    // CommandAction searches this list and returns the first match, so an id may be added only
    // once.
    m_commands.emplace_back(id, a);
    return a;
}

// Gives null for an id that was not added. CreateActions uses the result without a check, so a
// command has to be added before its shortcut or other properties are set.
QAction* CMainFrame::CommandAction(int id) const
{
    for (const auto& [cid, action] : m_commands)
        if (cid == id) return action;
    return nullptr;
}

void CMainFrame::CreateActions()
{
    // These are the commands with a toolbar picture, and CreateToolBar lists the same eight. Those
    // added one by one further down have no icon and appear in menus only.
    struct Command {
        int id;
        ToolbarPicture picture;
        const char* text;
        const char* prompt;
        void (CMainFrame::*slot)();
    };
    const Command commands[] = {
        {ID_ADD_SOURCES, ToolbarPicture::AddSources, "Add Data Sources", "Add Data Sources", &CMainFrame::OnAddSources},
        {ID_SHOW_SOURCES, ToolbarPicture::ShowSources, "Data Sources", "Show the data-source timeline",
         &CMainFrame::OnShowSources},
        {ID_SHOW_BANDWIDTH, ToolbarPicture::ShowBandwidth, "Bandwidth", "Show the bandwidth display",
         &CMainFrame::OnShowBandwidth},
        {ID_SHOW_STATISTICS, ToolbarPicture::ShowStatistics, "Simulation Statistics", "Show the simulation statistics",
         &CMainFrame::OnShowStatistics},
        {ID_RUN_START, ToolbarPicture::RunStart, "Start", "Start the simulation", &CMainFrame::OnRunStart},
        {ID_RUN_PAUSE, ToolbarPicture::RunPause, "Pause", "Pause or resume the simulation", &CMainFrame::OnRunPause},
        {ID_RUN_STOP, ToolbarPicture::RunStop, "Stop", "Stop the simulation", &CMainFrame::OnRunStop},
        {ID_AUTOMATION, ToolbarPicture::Automation, "Automation",
         "Throughput versus load automation; press again to stop it", &CMainFrame::OnAutomation},
    };
    for (const Command& c : commands) {
        QAction* a = AddCommand(c.id, QString::fromLatin1(c.text), QString::fromLatin1(c.prompt), c.slot);
        a->setIcon(ToolbarIcon(c.picture));
    }
    // The keys of desktop development tools: F5 runs or continues, Shift+F5
    // stops, F10 steps.
    CommandAction(ID_RUN_START)->setShortcut(QKeySequence(Qt::Key_F5));
    CommandAction(ID_RUN_START)->setStatusTip(QStringLiteral("Start the simulation, or continue a paused one"));
    CommandAction(ID_RUN_STOP)->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    // Shown pressed while the run is paused.
    CommandAction(ID_RUN_PAUSE)->setCheckable(true);
    AddCommand(ID_RUN_STEP, QStringLiteral("Ste&p"),
               QStringLiteral("Handle one event and pause (from a stop, start and pause at the first event)"),
               &CMainFrame::OnRunStep)
        ->setShortcut(QKeySequence(Qt::Key_F10));
    AddCommand(ID_RUN_UNTIL, QStringLiteral("Run &Until..."),
               QStringLiteral("Run and pause at the first event past a simulated time"), &CMainFrame::OnRunUntil);
    AddCommand(ID_SHOW_EVENTLOG, QStringLiteral("&Event Log"), QStringLiteral("Show the log of handled events"),
               &CMainFrame::OnShowEventLog);
    // Every window's keys reach them, tool windows included.
    for (int id : {ID_RUN_START, ID_RUN_STOP, ID_RUN_STEP})
        CommandAction(id)->setShortcutContext(Qt::ApplicationShortcut);
    AddCommand(ID_VISUALIZATION_SETUP, QStringLiteral("Visualization Setup"),
               QStringLiteral("Set the time scales and widths of the displays and the delay between events"),
               &CMainFrame::OnVisualizationSetup);

    // Exit is an ordinary close, so it passes through closeEvent and is put off like any other
    // close while a run loop is on the stack.
    m_exit = NewAction(this, QStringLiteral("E&xit"), QStringLiteral("Quit the application"), &QWidget::close);
    m_about = NewAction(this, QStringLiteral("&About Tarno..."),
                        QStringLiteral("Display program information and version number"), &CMainFrame::OnAppAbout);
    m_openscenario = NewAction(this, QStringLiteral("&Open Scenario..."),
                               QStringLiteral("Replace the data sources with those of a scenario file"),
                               &CMainFrame::OnOpenScenario);
    m_openscenario->setShortcut(QKeySequence::Open);
    m_savescenario = NewAction(this, QStringLiteral("&Save Scenario As..."),
                               QStringLiteral("Save the data sources and their settings as a scenario file"),
                               &CMainFrame::OnSaveScenario);
    // Not every platform has a standard Save As key.
    m_savescenario->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    m_showchart = NewAction(this, QStringLiteral("Throughput vs &Load"),
                            QStringLiteral("Show the automation's throughput against the offered load"),
                            &CMainFrame::OnShowChart);
}

void CMainFrame::CreateToolBar()
{
    m_toolbar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setIconSize(QSize(kToolbarPictureSize, kToolbarPictureSize));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    const int order[] = {ID_ADD_SOURCES, ID_SHOW_SOURCES, ID_SHOW_BANDWIDTH, ID_SHOW_STATISTICS,
                         ID_RUN_START,   ID_RUN_PAUSE,    ID_RUN_STOP,       ID_AUTOMATION};
    // The count must match the array above. Separators after positions 0, 3 and 6 give four
    // groups: adding sources, the three displays, the run commands, and the automation.
    for (int i = 0; i < 8; ++i) {
        m_toolbar->addAction(CommandAction(order[i]));
        if (i == 0 || i == 3 || i == 6) m_toolbar->addSeparator();
    }
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    m_toolbartoggle = m_toolbar->toggleViewAction();
    m_toolbartoggle->setText(QStringLiteral("&Toolbar"));
    m_toolbartoggle->setStatusTip(QStringLiteral("Show or hide the toolbar"));
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    m_messagepane = new QLabel(QStringLiteral("Ready"), bar);
    m_messagepane->setObjectName(QStringLiteral("messagepane"));
    bar->addWidget(m_messagepane, 1);
    m_runstatus = std::make_unique<CRunStatus>(bar, CommandAction(ID_RUN_PAUSE));
    m_indicators = std::make_unique<CKeyIndicators>(bar);

    m_statusbartoggle = new QAction(QStringLiteral("&Status Bar"), this);
    m_statusbartoggle->setCheckable(true);
    m_statusbartoggle->setChecked(true);
    m_statusbartoggle->setStatusTip(QStringLiteral("Show or hide the status bar"));
    // The link goes one way, from the action to the bar. Code that shows or hides the bar should
    // do it through m_statusbartoggle, or the check mark no longer matches.
    connect(m_statusbartoggle, &QAction::toggled, bar, &QWidget::setVisible);
}

void CMainFrame::CreateMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(m_openscenario);
    file->addAction(m_savescenario);
    file->addSeparator();
    m_experiments->AddToMenu(file);
    file->addSeparator();
    file->addAction(m_exit);
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->addAction(m_toolbartoggle);
    view->addAction(m_statusbartoggle);
    view->addSeparator();
    view->addAction(m_showchart);
    view->addAction(CommandAction(ID_SHOW_EVENTLOG));
    QMenu* run = bar->addMenu(QStringLiteral("&Simulation"));
    for (int id : {ID_RUN_START, ID_RUN_PAUSE, ID_RUN_STOP, ID_RUN_STEP, ID_RUN_UNTIL})
        run->addAction(CommandAction(id));
    run->addSeparator();
    run->addAction(CommandAction(ID_AUTOMATION));
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(m_about);
    AddLessonsCommand(help, this, m_settings.get(), m_scenarios.get(), m_experiments);
    bar->addMenu(QStringLiteral("&Options"))->addAction(CommandAction(ID_VISUALIZATION_SETUP));
}

void CMainFrame::CreateWindows()
{
    // The frame's native window must exist first, so that the window system
    // learns that the tool windows belong to it and keeps them above it.
    (void)winId();
    dlg_dsadd = new CAddSourcesDlg(this);
    dlg_dsshow = new CSourceDisplayDlg(this);
    dlg_bwshow = new CBandwidthDlg(this);
    dlg_display = new CStatsDlg(this);
    dlg_zoom = new CResolutionDlg(this);
    m_chart = new CThroughputChartDlg(this);
    m_chart->SetDataFilePath(QString::fromStdString(m_setup.m_datafile));
    m_log = new CEventLogDlg(this);
    m_shell->SetEventLog(m_log);
    connect(m_log, &CEventLogDlg::SourceActivated, this, &CMainFrame::SelectSource);

    // sources, timeline, bandwidth, resolution, statistics, chart, log
    m_places.Attach({dlg_dsadd, dlg_dsshow, dlg_bwshow, dlg_zoom, dlg_display, m_chart, m_log});
    for (QDialog* d : m_places.Dialogs()) d->installEventFilter(this);
    // Created in this order; all shown but the source window (and the
    // chart, which only the View menu opens).
    dlg_dsshow->show();
    dlg_bwshow->show();
    dlg_display->show();
    dlg_zoom->show();
    // Comes after Attach, which names the windows, and after the default show() calls, so that the
    // places read by ReadSettings have the last word.
    m_places.Restore();
    UpdateRunState();
}

// ---------------------------------------------------------------- settings

void CMainFrame::ReadSettings()
{
    // m_setup is kept after it has been applied: CreateWindows and OnAutomation read it again, and
    // WriteSettings updates it and writes it back.
    m_setup = ReadTarnoSetup(*m_settings);
    ApplyTarnoSetup(m_setup, theSim);
    // Put on the windows once they are made.
    m_places.Read(*m_settings);
}

void CMainFrame::WriteSettings()
{
    // Only the first call writes; a later closeEvent leaves the store as it is.
    if (m_saved) return;
    m_saved = true;
    m_places.Write(*m_settings);
    // The user may have changed theSim since the start, so its present values are taken into
    // m_setup before that is written.
    CaptureTarnoSetup(theSim, m_setup);
    WriteTarnoSetup(*m_settings, m_setup);
    m_settings->sync();
}

// ---------------------------------------------------------------- events

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_loopdepth > 0) {
        // The run loop is below us on the stack: end the run and the
        // automation, let the loop return, and close when it has.
        m_closepending = true;
        m_shell->SetQuitting(true);
        theAutomation.m_active = false;
        theRunControl.StopRun();
        // Refusing the event keeps the frame and its windows alive for the handlers still on the
        // stack. Nothing is saved on this path: RunLoopCommand queues another close(), which
        // arrives here with m_loopdepth at 0 and writes the settings then.
        event->ignore();
        return;
    }
    WriteSettings();
    event->accept();
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The steps below belong to the first show only. Spontaneous show events come from the window
    // system, for instance when a minimized window is restored.
    if (m_raisedtools || event->spontaneous()) return;
    m_raisedtools = true;
    // Once the tool windows are up too, so the question is not the first thing drawn.
    QTimer::singleShot(300, m_experiments, &CExperimentCommands::OfferResume);
    // Lift them once the frame is up, too: it was mapped after them.
    QMetaObject::invokeMethod(
        this, [this] { m_places.RaiseVisible(); }, Qt::QueuedConnection);
}

// Installed on the application, this sees the events of every object in the GUI thread, so it must
// stay quick and assume nothing about watched. Both places that install it run after
// CreateStatusBar, so m_indicators exists by then.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    m_places.FrameEvent(this, watched, event);
    // Seen once at the window, before it travels the widgets.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType())
        m_indicators->Update(static_cast<QKeyEvent*>(event));
    // The base class returns false here, so events are observed and still delivered.
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- commands

void CMainFrame::OnAddSources() { ShowToolWindow(dlg_dsadd); }
void CMainFrame::OnShowSources() { ShowToolWindow(dlg_dsshow); }
void CMainFrame::OnShowBandwidth() { ShowToolWindow(dlg_bwshow); }
void CMainFrame::OnShowStatistics() { ShowToolWindow(dlg_display); }
void CMainFrame::OnVisualizationSetup() { ShowToolWindow(dlg_zoom); }
void CMainFrame::OnShowChart() { ShowToolWindow(m_chart); }
void CMainFrame::OnShowEventLog() { ShowToolWindow(m_log); }

void CMainFrame::SelectSource(int source)
{
    // The index is a row of the source list. With three sources, 0 to 2 select one, while -1 or 3
    // does nothing and does not even open the window.
    if (!dlg_dsadd || source < 0 || source >= dlg_dsadd->m_sourcelist->topLevelItemCount()) return;
    QTreeWidget* list = dlg_dsadd->m_sourcelist;
    ShowToolWindow(dlg_dsadd);
    // Where the list allows several selected rows, the earlier ones could otherwise stay selected
    // beside the new one.
    list->clearSelection();
    QTreeWidgetItem* item = list->topLevelItem(source);
    list->setCurrentItem(item);
    item->setSelected(true);
    list->scrollToItem(item);
}

void CMainFrame::OnOpenScenario() { m_scenarios->OnOpen(); }
void CMainFrame::OnSaveScenario() { m_scenarios->OnSaveAs(); }

// Wraps a body that may hold a run loop and so return much later. Calls can nest: Automation
// pressed during a plain run takes the depth from 1 to 2 and back to 1, and only the outer
// handler, reaching 0, stops the ticking and carries out a pending close.
template <typename F>
void CMainFrame::RunLoopCommand(F&& body)
{
    ++m_loopdepth;
    m_runstatus->StartTicking();
    body();
    --m_loopdepth;
    if (m_loopdepth == 0) m_runstatus->StopTicking();
    UpdateRunState();
    if (m_loopdepth == 0 && m_closepending) {
        // Close from the event loop, once this handler has returned too.
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
    }
}

void CMainFrame::OnRunStart()
{
    // m_running is true for a paused run as well. In both cases the loop belongs to a handler
    // further down the stack, so the call is made without RunLoopCommand, and the message pane
    // keeps its text.
    if (theSim.m_running) {
        // Start continues a paused run; a run going on is left alone.
        m_session.Start();
        UpdateRunState();
        return;
    }
    // Clears the message that an earlier automation may have left in the pane.
    m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand([this] { m_session.Start(); });
}

void CMainFrame::OnRunPause()
{
    m_session.Pause();
    // A checkable action flips its own check mark at each click, whether or not there was a run to
    // pause, so the state shown has to be brought in line afterwards.
    UpdateRunState();
}

void CMainFrame::OnRunStop()
{
    m_session.Stop();
    UpdateRunState();
}

// For commands that work both from a stop and during a run. From a stop the command starts the run
// itself and returns when that is over, so it needs the bookkeeping of RunLoopCommand.
template <typename F>
void CMainFrame::WithinRun(F&& command)
{
    if (theSim.m_running) {
        // The run loop is already on the stack: the command only steers it.
        command();
        UpdateRunState();
        return;
    }
    m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand(command);
}

void CMainFrame::OnRunStep()
{
    WithinRun([this] { m_session.Step(); });
}

void CMainFrame::OnRunUntil()
{
    // Suggests 100000 ms beyond the present time: a run at 250000 offers 350000, and a stopped one
    // offers 100000. WithinRun tests m_running again, as the run may have ended while the question
    // was open.
    const double suggested = theSim.m_running ? theSim.m_time + 100000 : 100000;
    const std::optional<double> ms =
        AskNumber(this, QStringLiteral("Run Until"),
                  QStringLiteral("Pause at the first event past this simulated time (ms):"), suggested, 0, 1e15);
    // Tests whether there was an answer, not its value: 0 is a valid time and still runs.
    if (ms) RunUntil(*ms);
}

void CMainFrame::RunUntil(double ms)
{
    WithinRun([this, ms] { m_session.RunUntil(ms); });
}

void CMainFrame::OnAutomation()
{
    // m_chart lives as long as the frame, and so do the options' callbacks.
    const AutomationOptions options = DesktopAutomationOptions(m_setup, m_chart, [this] { UpdateRunState(); });
    // The same global function starts and stops an automation. This press comes from inside the
    // first one's loop, so it returns at once without a loop of its own, and the outer call below
    // reports the outcome.
    if (theAutomation.m_active) {
        // A second press: the automation stops after the trial in progress.
        ::OnAutomation(options);
        return;
    }
    AutomationOutcome outcome = AutomationOutcome::kNotStarted;
    if (!theSim.m_running) m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand([&] { outcome = ::OnAutomation(options); });
    // Reached when the automation is over. A pending close has only been queued by RunLoopCommand,
    // so the chart and the message pane are still there to use. An empty message leaves the pane's
    // text alone.
    const QString message = EndDesktopAutomation(outcome, options, m_chart);
    if (!message.isEmpty()) m_messagepane->setText(message);
}

void CMainFrame::OnAppAbout() { CTarnoApp::OnAppAbout(this); }

QLabel* CMainFrame::RunStatePane() const { return m_runstatus->Pane(); }
QString CMainFrame::RunStateText() { return m_runstatus->Text(); }

// The shell's callback is set at the start of the constructor, before CreateStatusBar makes
// m_runstatus, hence the test.
void CMainFrame::UpdateRunState()
{
    if (m_runstatus) m_runstatus->Update();
}
