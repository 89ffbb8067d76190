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

namespace {

constexpr int kTimerIds[3] = {kTimerDelay, kTimerTrial, kTimerStats};

int TimerIndex(int id)
{
    for (int i = 0; i < 3; ++i)
        if (kTimerIds[i] == id) return i;
    return -1;
}

// A display paints at most this often while a run is fast.
constexpr auto kPaintInterval = std::chrono::microseconds(16667);
// Each look at the window system costs a poll and its locks, about a tenth
// of a run's time at one a millisecond; every 4 ms still answers a click far
// within 20 ms. An automation looks every millisecond: its quick trials could
// otherwise end between two looks, and the chart's points skip a trial.
constexpr auto kPumpInterval = std::chrono::milliseconds(4);
constexpr auto kAutomationPumpInterval = std::chrono::milliseconds(1);

}  // namespace

CMainFrame::CMainFrame(const QString& settingsFile)
{
    SetPumpEvery(64);  // the clock is read on every 64th pass only
    SetHasDisplays(true);
    theRunControl.SetShell(this);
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

    for (int i = 0; i < 3; ++i) {
        m_timers[i] = new QTimer(this);
        const int id = kTimerIds[i];
        connect(m_timers[i], &QTimer::timeout, this, [id] { theRunControl.OnTimer(id); });
    }
    // The delay timer paces a run that is watched event by event.
    m_timers[0]->setTimerType(Qt::PreciseTimer);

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
    for (QTimer* t : m_timers) t->stop();
    if (&theRunControl.Shell() == this) theRunControl.SetShell(nullptr);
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
    AddCommand(ID_SHOW_EVENTLOG, QStringLiteral("&Event Log"), QStringLiteral("Show the log of handled events"),
               &CMainFrame::OnShowEventLog);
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
    m_places.Restore();
    UpdateRunState();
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
        theAutomation.m_active = false;
        theRunControl.StopRun();
        event->ignore();
        return;
    }
    WriteSettings();
    event->accept();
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
    if (theSim.m_running) {
        // Start continues a paused run; a run going on is left alone.
        if (theSim.m_paused) theRunControl.OnPause();
        UpdateRunState();
        return;
    }
    m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand([] { theRunControl.OnStart(); });
}

void CMainFrame::OnRunPause()
{
    theRunControl.OnPause();
    UpdateRunState();
}

void CMainFrame::OnRunStop()
{
    theRunControl.StopRun();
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
    WithinRun([] { theRunControl.OnStep(); });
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
    WithinRun([ms] { theRunControl.RunUntil(ms); });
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

// ---------------------------------------------------------------- shell

void CMainFrame::PumpMessages()
{
    const Clock::time_point now = Clock::now();
    if (now - m_lastpump < (theAutomation.m_active ? kAutomationPumpInterval : kPumpInterval)) return;
    m_lastpump = now;
    if ((m_dirty[0] || m_dirty[1]) && now - m_lastpaint >= kPaintInterval) FlushRepaints();
    QCoreApplication::processEvents();
}

void CMainFrame::WaitForMessages()
{
    // Whatever is held back shows the state the run stands still in.
    FlushRepaints();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void CMainFrame::SetTimer(int id, int periodMs)
{
    const int i = TimerIndex(id);
    if (i < 0) return;
    m_timers[i]->start(std::max(0, periodMs));  // restarts a running timer
}

void CMainFrame::KillTimer(int id)
{
    const int i = TimerIndex(id);
    if (i >= 0) m_timers[i]->stop();
}

bool CMainFrame::IsTimerActive(int id) const
{
    const int i = TimerIndex(id);
    return i >= 0 && m_timers[i]->isActive();
}

void CMainFrame::MessageBox(const std::string& text)
{
    // Once the user has asked to quit, no box may hold the program open.
    if (m_closepending) return;
    ShowMessage(this, QString::fromStdString(text));
}

void CMainFrame::EnableSourceButtons(bool enable)
{
    if (enable) {
        // The run is ending: paint what was held back while its history
        // still holds the events.
        FlushRepaints();
        if (m_log && m_log->isVisible()) m_log->Flush();
    }
    if (dlg_dsadd) dlg_dsadd->EnableButtons(enable);
}

void CMainFrame::ResetDisplays(int numsources)
{
    m_dirty[0] = m_dirty[1] = false;
    // A new run: the log starts afresh with it.
    if (m_log) {
        m_log->Clear();
        m_log->SetSourceCount(numsources);
    }
    if (dlg_dsshow) dlg_dsshow->Reset(numsources);
    if (dlg_bwshow) dlg_bwshow->Reset();
}

void CMainFrame::PaintDisplay(int index, bool erase)
{
    m_dirty[index] = false;
    if (index == 0) {
        if (dlg_dsshow) dlg_dsshow->RepaintArea(erase);
    } else {
        if (dlg_bwshow) dlg_bwshow->RepaintArea(erase);
    }
}

void CMainFrame::FlushRepaints()
{
    const bool any = m_dirty[0] || m_dirty[1];
    for (int i = 0; i < 2; ++i)
        if (m_dirty[i]) PaintDisplay(i, false);
    if (any) m_lastpaint = Clock::now();
}

void CMainFrame::RepaintDisplay(Display display, bool erase)
{
    if (display == kStatistics) {
        if (dlg_display) dlg_display->RepaintArea(erase);
        return;
    }
    const int index = display == kTimeline ? 0 : 1;
    // A watched run (a delay of 30 ms or more) paints every event; a fast
    // one at most about 60 times a second, from the pump.
    if (erase || theSim.m_delay >= 30 || !theSim.m_running)
        PaintDisplay(index, erase);
    else
        m_dirty[index] = true;
}

bool CMainFrame::IsDisplayVisible(Display display)
{
    const QWidget* w = display == kTimeline    ? static_cast<QWidget*>(dlg_dsshow)
                       : display == kBandwidth ? static_cast<QWidget*>(dlg_bwshow)
                                               : static_cast<QWidget*>(dlg_display);
    return w && w->isVisible();
}

bool CMainFrame::UseBuiltIn() { return dlg_dsadd && dlg_dsadd->m_usebuiltin != 0; }

void CMainFrame::RunHeld()
{
    // A paused run shows the state it stands in on every display.
    for (int i = 0; i < 2; ++i)
        if (IsDisplayVisible(i == 0 ? kTimeline : kBandwidth)) PaintDisplay(i, false);
    m_dirty[0] = m_dirty[1] = false;
    if (IsDisplayVisible(kStatistics)) dlg_display->RepaintArea(false);
    if (m_log && m_log->isVisible()) m_log->Flush();
    UpdateRunState();
}

QLabel* CMainFrame::RunStatePane() const { return m_runstatus->Pane(); }
QString CMainFrame::RunStateText() { return m_runstatus->Text(); }

void CMainFrame::UpdateRunState()
{
    if (m_runstatus) m_runstatus->Update();
}
