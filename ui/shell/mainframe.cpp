#include "ui/shell/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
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
#include <limits>

#include "ui/sources/addsourcesdlg.h"
#include "automation/automation.h"
#include "automation/automationstate.h"
#include "ui/experiments/automationcommand.h"
#include "ui/displays/bandwidthdlg.h"
#include "core/runcontrol.h"
#include "core/runsession.h"
#include "core/simulation.h"
#include "ui/shell/desktopshell.h"
#include "ui/displays/eventlog.h"
#include "ui/experiments/experimentrun.h"
#include "ui/displays/futureevents.h"
#include "ui/displays/presentation.h"
#include "ui/common/icons.h"
#include "ui/shell/indicators.h"
#include "ui/sources/inspectors.h"
#include "ui/shell/lessonswindow.h"
#include "ui/common/messagebox.h"
#include "ui/common/newaction.h"
#include "ui/common/prompts.h"
#include "ui/shell/resolutiondlg.h"
#include "ui/shell/runstatus.h"
#include "ui/shell/scenariofiles.h"
#include "ui/shell/session.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "sources/datasource.h"
#include "sources/random.h"
#include "ui/displays/statsdlg.h"
#include "ui/shell/tarnoapp.h"
#include "ui/experiments/throughputchart.h"
#include "ui/shell/windows.h"

CMainFrame::CMainFrame(const QString& settingsFile)
{
    m_shell = new CDesktopShell(this);
    m_shell->SetOnHeld([this] {
        // Whatever follows the run shows the state it stands in.
        if (m_inspectors) m_inspectors->RefreshAll();
        if (m_future && m_future->isVisible()) m_future->Refresh();
        UpdateRunState();
    });
    theRunControl.SetShell(m_shell);
    if (settingsFile.isEmpty()) {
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
    m_commands.emplace_back(id, a);
    return a;
}

QAction* CMainFrame::CommandAction(int id) const
{
    for (const auto& [cid, action] : m_commands)
        if (cid == id) return action;
    return nullptr;
}

void CMainFrame::CreateActions()
{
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
    AddCommand(ID_RUN_UNTIL_EVENT, QStringLiteral("Run Until &Event..."),
               QStringLiteral("Run and pause once the run has handled a number of events"),
               &CMainFrame::OnRunUntilEvent);
    AddCommand(ID_RUN_SCENARIO, QStringLiteral("Run the Scenario's &Runs"),
               QStringLiteral("Make the runs of the last scenario opened, each to its length, as tarno-cli run does "
                              "(Start runs until Stop)"),
               &CMainFrame::OnRunScenarioRuns);
    AddCommand(ID_SHOW_EVENTLOG, QStringLiteral("&Event Log"), QStringLiteral("Show the log of handled events"),
               &CMainFrame::OnShowEventLog);
    AddCommand(ID_SHOW_FUTURE, QStringLiteral("&Future Events"),
               QStringLiteral("Show the next events of the queue, in the order the run will handle them"),
               &CMainFrame::OnShowFutureEvents);
    // Every window's keys reach them, tool windows included.
    for (int id : {ID_RUN_START, ID_RUN_STOP, ID_RUN_STEP})
        CommandAction(id)->setShortcutContext(Qt::ApplicationShortcut);
    AddCommand(ID_VISUALIZATION_SETUP, QStringLiteral("Visualization Setup"),
               QStringLiteral("Set the time scales and widths of the displays and the delay between events"),
               &CMainFrame::OnVisualizationSetup);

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
    view->addAction(CommandAction(ID_SHOW_FUTURE));
    view->addSeparator();
    AddPresentationCommand(view, this, m_settings.get());
    QMenu* run = bar->addMenu(QStringLiteral("&Simulation"));
    for (int id : {ID_RUN_START, ID_RUN_PAUSE, ID_RUN_STOP, ID_RUN_STEP, ID_RUN_UNTIL, ID_RUN_UNTIL_EVENT})
        run->addAction(CommandAction(id));
    run->addSeparator();
    run->addAction(CommandAction(ID_RUN_SCENARIO));
    // The lengths it would make are named where the user chooses it.
    connect(run, &QMenu::aboutToShow, this, [this] {
        QStringList lengths;
        for (double ms : m_scenarios->Runs()) lengths << QString::number(ms, 'g', 12);
        CommandAction(ID_RUN_SCENARIO)
            ->setText(QStringLiteral("Run the Scenario's &Runs (%1 ms)").arg(lengths.join(QStringLiteral(", "))));
    });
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
    connect(dlg_zoom, &CResolutionDlg::SpeedChanged, this, [this] {
        // Down to one event at a time: the run waits for the next F5.
        if (dlg_zoom->OneEventAtATime() && theSim.m_running && !theSim.m_paused) OnRunPause();
    });
    m_chart = new CThroughputChartDlg(this);
    m_chart->SetDataFilePath(QString::fromStdString(m_setup.m_datafile));
    m_log = new CEventLogDlg(this);
    m_shell->SetEventLog(m_log);
    connect(m_log, &CEventLogDlg::SourceActivated, this, &CMainFrame::SelectSource);

    // Double-clicking a source anywhere opens its inspector, a click on a
    // packet's mark that packet's.
    m_inspectors = new CInspectors(this, m_log->Model());
    m_future = new CFutureEventsDlg(this);
    auto inspect = [this](int source) { m_inspectors->OpenSource(source); };
    connect(m_log, &CEventLogDlg::SourceActivated, this, inspect);
    connect(dlg_dsshow, &CSourceDisplayDlg::SourceDoubleClicked, this, inspect);
    connect(dlg_dsadd, &CAddSourcesDlg::SourceDoubleClicked, this, inspect);
    for (CDisplayWindow* d : {static_cast<CDisplayWindow*>(dlg_dsshow), static_cast<CDisplayWindow*>(dlg_bwshow)})
        connect(d, &CDisplayWindow::MarkClicked, this, [this](const CSimEvent& e) { m_inspectors->OpenPacket(e); });

    // sources, timeline, bandwidth, resolution, statistics, chart, log, future
    m_places.Attach({dlg_dsadd, dlg_dsshow, dlg_bwshow, dlg_zoom, dlg_display, m_chart, m_log, m_future});
    for (QDialog* d : m_places.Dialogs()) d->installEventFilter(this);
    // Created in this order; all shown but the source window (and the
    // chart, which only the View menu opens).
    dlg_dsshow->show();
    dlg_bwshow->show();
    dlg_display->show();
    dlg_zoom->show();
    m_places.Restore();
    RestoreSession();
    UpdateRunState();
}

std::vector<QWidget*> CMainFrame::SessionWindows() const
{
    std::vector<QWidget*> windows;
    for (QDialog* d : m_places.Dialogs()) windows.push_back(d);
    return windows;
}

void CMainFrame::RestoreSession()
{
    const Session session = ReadSession(*m_settings);
    if (session.stored) {
        // As they were left, rather than the first start's four.
        for (QWidget* w : SessionWindows()) {
            const bool open = session.windows.contains(w->objectName());
            if (open && !w->isVisible()) {
                w->show();
            } else if (!open && w->isVisible()) {
                w->hide();
            }
        }
    }
    // A file that has gone since is no loss worth a message.
    if (!session.scenario.isEmpty() && QFileInfo(session.scenario).isFile()) m_scenarios->Open(session.scenario);
    if (!session.datafile.isEmpty() && QFileInfo(session.datafile).isFile()) {
        QFile f(session.datafile);
        // Only a file with points: an empty one would say so at every start.
        if (f.open(QIODevice::ReadOnly) && f.size() <= (64 << 20) && !ParseThroughputData(f.readAll()).runs.empty())
            m_chart->OpenDataFile(session.datafile);
    }
}

// ---------------------------------------------------------------- settings

void CMainFrame::ReadSettings()
{
    m_setup = ReadTarnoSetup(*m_settings);
    ApplyTarnoSetup(m_setup, theSim);
    // Put on the windows once they are made.
    m_places.Read(*m_settings);
}

void CMainFrame::WriteSettings()
{
    if (m_saved) return;
    m_saved = true;
    m_places.Write(*m_settings);
    Session session;
    for (QWidget* w : SessionWindows())
        if (w->isVisible()) session.windows << w->objectName();
    session.scenario = m_scenarios->LastPath();
    session.datafile = m_chart->LastDataFile();
    WriteSession(*m_settings, session);
    CaptureTarnoSetup(theSim, m_setup);
    WriteTarnoSetup(*m_settings, m_setup);
    m_settings->sync();
}

// ---------------------------------------------------------------- events

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Asked while every window is still there: No leaves the program as it was.
    if (m_experiments->IsRunning()) {
        if (!AskQuestion(this, QStringLiteral("The experiment is still running. Stop it and exit?\n\n"
                                              "The tasks done are kept; File > Resume Experiment runs the rest."))) {
            event->ignore();
            return;
        }
        m_experiments->StopForExit();
    }
    if (m_loopdepth > 0) {
        // The run loop is below us on the stack: end the run and the
        // automation, let the loop return, and close when it has.
        m_closepending = true;
        m_shell->SetQuitting(true);
        theAutomation.m_active = false;
        theRunControl.StopRun();
        event->ignore();
        return;
    }
    WriteSettings();
    event->accept();
    // Nothing of the program stays on screen without its main window, and
    // none of its windows is left to refuse the quit that follows.
    m_experiments->HideWindows();
    for (QDialog* d : m_places.Dialogs()) d->hide();
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_raisedtools || event->spontaneous()) return;
    m_raisedtools = true;
    // Once the tool windows are up too, so the question is not the first thing drawn.
    QTimer::singleShot(300, m_experiments, &CExperimentCommands::OfferResume);
    // Lift them once the frame is up, too: it was mapped after them.
    QMetaObject::invokeMethod(
        this, [this] { m_places.RaiseVisible(); }, Qt::QueuedConnection);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    m_places.FrameEvent(this, watched, event);
    // Seen once at the window, before it travels the widgets.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType())
        m_indicators->Update(static_cast<QKeyEvent*>(event));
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

void CMainFrame::OnShowFutureEvents() { ShowToolWindow(m_future); }

void CMainFrame::SelectSource(int source)
{
    if (!dlg_dsadd || source < 0 || source >= dlg_dsadd->m_sourcelist->topLevelItemCount()) return;
    QTreeWidget* list = dlg_dsadd->m_sourcelist;
    ShowToolWindow(dlg_dsadd);
    list->clearSelection();
    QTreeWidgetItem* item = list->topLevelItem(source);
    list->setCurrentItem(item);
    item->setSelected(true);
    list->scrollToItem(item);
}

void CMainFrame::OnOpenScenario() { m_scenarios->OnOpen(); }
void CMainFrame::OnSaveScenario() { m_scenarios->OnSaveAs(); }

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
    // At one event at a time, Start (F5) goes on by one event, as Step does.
    if (dlg_zoom && dlg_zoom->OneEventAtATime()) {
        OnRunStep();
        return;
    }
    if (theSim.m_running) {
        // Start continues a paused run; a run going on is left alone.
        m_session.Start();
        UpdateRunState();
        return;
    }
    m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand([this] { m_session.Start(); });
}

void CMainFrame::OnRunPause()
{
    m_session.Pause();
    UpdateRunState();
}

void CMainFrame::OnRunStop()
{
    m_session.Stop();
    UpdateRunState();
}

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
    const double suggested = theSim.m_running ? theSim.m_time + 100000 : 100000;
    const std::optional<double> ms =
        AskNumber(this, QStringLiteral("Run Until"),
                  QStringLiteral("Pause at the first event past this simulated time (ms):"), suggested, 0, 1e15);
    if (ms) RunUntil(*ms);
}

void CMainFrame::RunUntil(double ms)
{
    // A time already past would pause at once, with nothing to show for it.
    if (theSim.m_running && ms < theSim.m_time) {
        m_shell->MessageBox(QStringLiteral("The run is at %1 ms already; Run Until needs a later time.")
                                .arg(theSim.m_time, 0, 'f', 3)
                                .toStdString());
        return;
    }
    WithinRun([this, ms] { m_session.RunUntil(ms); });
}

void CMainFrame::OnRunUntilEvent()
{
    const double suggested = static_cast<double>(theSim.m_running ? theRunControl.RunEvents() + 1000 : 1000);
    const std::optional<double> n =
        AskNumber(this, QStringLiteral("Run Until Event"),
                  QStringLiteral("Pause once the run has handled this many events:"), suggested, 1, 1e15);
    if (n) RunUntilEvent(static_cast<uint64_t>(*n));
}

void CMainFrame::RunUntilEvent(uint64_t n)
{
    if (theSim.m_running && n <= theRunControl.RunEvents()) {
        m_shell->MessageBox(
            QStringLiteral("The run has handled %1 events already; Run Until Event needs a larger number.")
                .arg(theRunControl.RunEvents())
                .toStdString());
        return;
    }
    WithinRun([this, n] { m_session.RunUntilEvent(n); });
}

void CMainFrame::OnRunScenarioRuns()
{
    // As Start: a run going on is left alone.
    if (theSim.m_running || theAutomation.m_active) return;
    const std::vector<double> runs = m_scenarios->Runs();
    size_t done = 0;
    m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand([&] {
        // The generator where tarno-cli starts the scenario's runs, so that
        // they are tarno-cli's own.
        if (m_scenarios->RunState()) theRandom.SetState(*m_scenarios->RunState());
        for (const double length : runs) {
            m_runstatus->SetBatch(static_cast<int>(done) + 1, static_cast<int>(runs.size()));
            const bool started = RunToTime(length);
            // Stopped before its length (or refused): the rest is not made.
            if (!started || m_closepending || !(theSim.m_time > length)) break;
            ++done;
        }
        m_runstatus->SetBatch(0, 0);
    });
    m_messagepane->setText(
        done == runs.size()
            ? QStringLiteral("The scenario's %1 run%2 made").arg(runs.size()).arg(runs.size() == 1 ? " is" : "s are")
            : QStringLiteral("The scenario's runs ended at run %1 of %2").arg(done + 1).arg(runs.size()));
}

void CMainFrame::OnAutomation()
{
    // m_chart lives as long as the frame, and so do the options' callbacks.
    const AutomationOptions options = DesktopAutomationOptions(m_setup, m_chart, [this] { UpdateRunState(); });
    if (theAutomation.m_active) {
        // A second press: the automation stops after the trial in progress.
        ::OnAutomation(options);
        return;
    }
    AutomationOutcome outcome = AutomationOutcome::kNotStarted;
    if (!theSim.m_running) m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand([&] { outcome = ::OnAutomation(options); });
    const QString message = EndDesktopAutomation(outcome, options, m_chart);
    if (!message.isEmpty()) m_messagepane->setText(message);
}

void CMainFrame::OnAppAbout() { CTarnoApp::OnAppAbout(this); }

QLabel* CMainFrame::RunStatePane() const { return m_runstatus->Pane(); }
QString CMainFrame::RunStateText() { return m_runstatus->Text(); }

void CMainFrame::UpdateRunState()
{
    if (m_runstatus) m_runstatus->Update();
}
