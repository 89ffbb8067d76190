#include "mainframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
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
#include "bandwidthdlg.h"
#include "eventlog.h"
#include "core/runcontrol.h"
#include "core/simulation.h"
#include "experimentrun.h"
#include "icons.h"
#include "indicators.h"
#include "messagebox.h"
#include "prompts.h"
#include "resolutiondlg.h"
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
constexpr auto kPumpInterval = std::chrono::milliseconds(1);

// The run-state pane is brought up to date this often during a run.
constexpr int kRunStateMs = 250;

const char* const kScenarioFilter = "Scenario files (*.json);;All files (*)";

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
    auto* a = new QAction(text, this);
    a->setStatusTip(prompt);
    a->setToolTip(text);
    a->setData(id);
    connect(a, &QAction::triggered, this, slot);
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
        {ID_ADD_SOURCES, ToolbarPicture::AddSources, "Add Data Sources", "Add Data Sources",
         &CMainFrame::OnAddSources},
        {ID_SHOW_SOURCES, ToolbarPicture::ShowSources, "Data Sources", "Show the data-source timeline",
         &CMainFrame::OnShowSources},
        {ID_SHOW_BANDWIDTH, ToolbarPicture::ShowBandwidth, "Bandwidth", "Show the bandwidth display",
         &CMainFrame::OnShowBandwidth},
        {ID_SHOW_STATISTICS, ToolbarPicture::ShowStatistics, "Simulation Statistics",
         "Show the simulation statistics", &CMainFrame::OnShowStatistics},
        {ID_RUN_START, ToolbarPicture::RunStart, "Start", "Start the simulation", &CMainFrame::OnRunStart},
        {ID_RUN_PAUSE, ToolbarPicture::RunPause, "Pause", "Pause or resume the simulation",
         &CMainFrame::OnRunPause},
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
    for (int id : {ID_RUN_START, ID_RUN_STOP, ID_RUN_STEP}) CommandAction(id)->setShortcutContext(Qt::ApplicationShortcut);
    AddCommand(ID_VISUALIZATION_SETUP, QStringLiteral("Visualization Setup"),
               QStringLiteral("Set the time scales and widths of the displays and the delay between events"),
               &CMainFrame::OnVisualizationSetup);

    m_exit = new QAction(QStringLiteral("E&xit"), this);
    m_exit->setStatusTip(QStringLiteral("Quit the application"));
    connect(m_exit, &QAction::triggered, this, &QWidget::close);

    m_about = new QAction(QStringLiteral("&About Tarno..."), this);
    m_about->setStatusTip(QStringLiteral("Display program information and version number"));
    connect(m_about, &QAction::triggered, this, &CMainFrame::OnAppAbout);

    m_openscenario = new QAction(QStringLiteral("&Open Scenario..."), this);
    m_openscenario->setShortcut(QKeySequence::Open);
    m_openscenario->setStatusTip(QStringLiteral("Replace the data sources with those of a scenario file"));
    connect(m_openscenario, &QAction::triggered, this, &CMainFrame::OnOpenScenario);

    m_savescenario = new QAction(QStringLiteral("&Save Scenario As..."), this);
    // Not every platform has a standard Save As key.
    m_savescenario->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    m_savescenario->setStatusTip(QStringLiteral("Save the data sources and their settings as a scenario file"));
    connect(m_savescenario, &QAction::triggered, this, &CMainFrame::OnSaveScenario);

    m_showchart = new QAction(QStringLiteral("Throughput vs &Load"), this);
    m_showchart->setStatusTip(QStringLiteral("Show the automation's throughput against the offered load"));
    connect(m_showchart, &QAction::triggered, this, &CMainFrame::OnShowChart);
}

void CMainFrame::CreateToolBar()
{
    m_toolbar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setIconSize(QSize(kToolbarPictureSize, kToolbarPictureSize));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    const int order[] = {ID_ADD_SOURCES,  ID_SHOW_SOURCES, ID_SHOW_BANDWIDTH, ID_SHOW_STATISTICS,
                         ID_RUN_START,    ID_RUN_PAUSE,    ID_RUN_STOP,       ID_AUTOMATION};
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
    m_runpane = new QLabel(bar);
    m_runpane->setObjectName(QStringLiteral("runstate"));
    m_runpane->setMinimumWidth(360);
    bar->addPermanentWidget(m_runpane);
    m_indicators = std::make_unique<CKeyIndicators>(bar);
    m_runstatetimer = new QTimer(this);
    m_runstatetimer->setInterval(kRunStateMs);
    connect(m_runstatetimer, &QTimer::timeout, this, &CMainFrame::UpdateRunState);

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
    for (int id : {ID_RUN_START, ID_RUN_PAUSE, ID_RUN_STOP, ID_RUN_STEP, ID_RUN_UNTIL}) run->addAction(CommandAction(id));
    run->addSeparator();
    run->addAction(CommandAction(ID_AUTOMATION));
    bar->addMenu(QStringLiteral("&Help"))->addAction(m_about);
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
    QMetaObject::invokeMethod(this, [this] { m_places.RaiseVisible(); }, Qt::QueuedConnection);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::MouseButtonPress:
        // Not every window manager keeps a frame's own windows above it when
        // the frame is clicked or activated (jwm does not); lift them.
        if (watched == this || (watched->isWindowType() && watched == windowHandle())) {
            m_places.RaiseVisible();
            // The window manager may restack the frame after telling us it
            // is active: lift them once more when it is done.
            QTimer::singleShot(150, this, [this] { m_places.RaiseVisible(); });
        }
        break;
    case QEvent::WindowUnblocked:
        // A modal box over the frame has closed. While it was up, clicks on
        // the frame reached only the window manager, which may have lifted
        // the frame over its tool windows; Qt saw no activation to answer.
        if (watched == this) {
            m_places.RaiseVisible();
            QTimer::singleShot(150, this, [this] { m_places.RaiseVisible(); });
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Seen once at the window, before it travels the widgets.
        if (watched->isWindowType()) m_indicators->Update(static_cast<QKeyEvent*>(event));
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        m_places.FrameChanged(watched);
        break;
    default:
        break;
    }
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

void CMainFrame::OnOpenScenario()
{
    // Refused before a file is asked for, and again once one is chosen.
    if (m_scenarios->RefusedDuringRun()) return;
    const QString path = ChooseFile(this, FileChoice::Open, QStringLiteral("Open Scenario"), m_scenarios->LastPath(),
                                    QString::fromLatin1(kScenarioFilter));
    if (path.isEmpty()) return;
    m_scenarios->Open(path);
}

void CMainFrame::OnSaveScenario()
{
    const QString last = m_scenarios->LastPath();
    const QString start = last.isEmpty() ? QDir::homePath() + QStringLiteral("/scenario.json") : last;
    const QString path = ChooseFile(this, FileChoice::Save, QStringLiteral("Save Scenario As"), start,
                                    QString::fromLatin1(kScenarioFilter));
    if (!path.isEmpty()) m_scenarios->Save(path);
}

template <typename F>
void CMainFrame::RunLoopCommand(F&& body)
{
    ++m_loopdepth;
    m_runstatetimer->start();
    body();
    --m_loopdepth;
    if (m_loopdepth == 0) m_runstatetimer->stop();
    UpdateRunState();
    if (m_loopdepth == 0 && m_closepending) {
        // Close from the event loop, once this handler has returned too.
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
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

void CMainFrame::OnRunStep()
{
    if (theSim.m_running) {
        theRunControl.OnStep();
        UpdateRunState();
        return;
    }
    m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand([] { theRunControl.OnStep(); });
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
    if (theSim.m_running) {
        theRunControl.RunUntil(ms);
        UpdateRunState();
        return;
    }
    m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand([ms] { theRunControl.RunUntil(ms); });
}

void CMainFrame::OnAutomation()
{
    AutomationOptions options;
    options.resultsPath = m_setup.m_resultsfile;
    options.dataPath = m_setup.m_datafile;
    if (theAutomation.m_active) {
        // A second press: the automation stops after the trial in progress.
        ::OnAutomation(options);
        return;
    }
    // "Time Taken" is the sweep's wall-clock time, as tarno-cli has it.
    const Clock::time_point started = Clock::now();
    options.elapsedSeconds = [started] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    // Each trial's point reaches the chart as soon as its line is written,
    // and the statistics show the trial's last figures, however short it was.
    options.onTrial = [this](int trial, int trials, double load, double percentage) {
        if (m_chart) m_chart->AddTrial(trial, trials, load, percentage);
        if (dlg_display && dlg_display->isVisible()) dlg_display->RepaintArea(false);
        UpdateRunState();
    };
    AutomationOutcome outcome = AutomationOutcome::kNotStarted;
    if (!theSim.m_running) m_messagepane->setText(QStringLiteral("Ready"));
    RunLoopCommand([&] { outcome = ::OnAutomation(options); });
    if (m_chart) m_chart->EndAutomation();
    // The automation made its own sources and removed them again.
    if (outcome == AutomationOutcome::kCompleted || outcome == AutomationOutcome::kInterrupted) {
        if (dlg_dsadd) dlg_dsadd->RefreshFromSim();
        const QString results = QDir::toNativeSeparators(QString::fromStdString(options.resultsPath));
        const QString data = QDir::toNativeSeparators(QString::fromStdString(options.dataPath));
        const QString how =
            outcome == AutomationOutcome::kCompleted ? QStringLiteral("finished") : QStringLiteral("interrupted");
        m_messagepane->setText(
            QStringLiteral("Automation %1: results appended to %2, plot data to %3").arg(how, results, data));
    }
}

void CMainFrame::OnAppAbout() { CTarnoApp::OnAppAbout(this); }

// ---------------------------------------------------------------- shell

void CMainFrame::PumpMessages()
{
    const Clock::time_point now = Clock::now();
    if (now - m_lastpump < kPumpInterval) return;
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

QString CMainFrame::RunStateText()
{
    const Clock::time_point now = Clock::now();
    const uint64_t events = theRunControl.HandledEvents();
    const double seconds = std::chrono::duration<double>(now - m_ratetime).count();
    if (seconds >= 0.2 || events < m_rateevents) {
        m_rate = events >= m_rateevents && seconds > 0 ? double(events - m_rateevents) / seconds : 0;
        m_rateevents = events;
        m_ratetime = now;
    }

    QStringList parts;
    if (theAutomation.m_active && theAutomation.m_trial > 0) {
        QString trial = QStringLiteral("Trial %1 of %2").arg(theAutomation.m_trial).arg(theAutomation.m_trials);
        // Every source of the sweep has the trial's rate: load x 0.00016.
        if (theSim.m_numsources > 0) {
            if (const auto* p = dynamic_cast<const CPoissonSource*>(theSim.Source(0)))
                trial += QStringLiteral(", load %1").arg(p->m_lambda / 0.00016, 0, 'f', 2);
        }
        parts << trial;
    }
    if (!theSim.m_running) {
        parts << QStringLiteral("Stopped");
    } else {
        const QString clock = QStringLiteral("t = %1 ms").arg(theSim.m_time, 0, 'f', 3);
        if (theSim.m_paused) {
            parts << QStringLiteral("Paused") << clock;
            if (const CSimEvent* e = theSim.m_curevent) {
                const char* kind = e->m_type == kEventArrival    ? "arrival"
                                   : e->m_type == kEventDelivery ? "delivery"
                                                                 : "end of transmission";
                parts << QStringLiteral("next: %1 of source %2").arg(QLatin1String(kind)).arg(int64_t(e->m_source) + 1);
            }
        } else if (theRunControl.m_delaywait) {
            parts << QStringLiteral("Waiting (delay %1 ms)").arg(theSim.m_delay) << clock;
        } else {
            parts << QStringLiteral("Running") << clock;
        }
        if (!theSim.m_paused) {
            const QString rate = m_rate >= 1e6   ? QStringLiteral("%1 M").arg(m_rate / 1e6, 0, 'f', 2)
                                 : m_rate >= 1e3 ? QStringLiteral("%1 k").arg(m_rate / 1e3, 0, 'f', 1)
                                                 : QStringLiteral("%1").arg(m_rate, 0, 'f', 0);
            parts << rate + QStringLiteral(" events/s");
        }
    }
    return parts.join(QStringLiteral("  |  "));
}

void CMainFrame::UpdateRunState()
{
    if (!m_runpane) return;
    m_runpane->setText(RunStateText());
    if (QAction* pause = CommandAction(ID_RUN_PAUSE)) pause->setChecked(theSim.m_running && theSim.m_paused);
}
