#include "ui/shell/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "automation/automationstate.h"
#include "core/runcontrol.h"
#include "core/simulation.h"
#include "ui/common/prompts.h"
#include "ui/displays/bandwidthdlg.h"
#include "ui/displays/eventlog.h"
#include "ui/displays/futureevents.h"
#include "ui/displays/presentation.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "ui/displays/statsdlg.h"
#include "ui/experiments/experimentrun.h"
#include "ui/experiments/throughputchart.h"
#include "ui/shell/desktopshell.h"
#include "ui/shell/indicators.h"
#include "ui/shell/lessonswindow.h"
#include "ui/shell/presentationplaces.h"
#include "ui/shell/resolutiondlg.h"
#include "ui/shell/runstatus.h"
#include "ui/shell/scenariofiles.h"
#include "ui/shell/session.h"
#include "ui/shell/tarnoapp.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"
#include "ui/sources/inspectors.h"

CMainFrame::CMainFrame(const QString& settingsFile, const QString& startFile)
    : m_startfile(startFile)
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
    // Every window the toolbar opens, reachable with the toolbar hidden.
    for (int id : {ID_ADD_SOURCES, ID_SHOW_SOURCES, ID_SHOW_BANDWIDTH, ID_SHOW_STATISTICS})
        view->addAction(CommandAction(id));
    view->addAction(m_showchart);
    view->addAction(CommandAction(ID_SHOW_EVENTLOG));
    view->addAction(CommandAction(ID_SHOW_FUTURE));
    view->addSeparator();
    // The displays in the mode's sizes share the screen, and go back after.
    m_presentationplaces = std::make_unique<CPresentationPlaces>(this, [this] {
        std::vector<QWidget*> displays{dlg_dsshow, dlg_bwshow, dlg_display, m_log, m_future, m_chart};
        for (CInspectorDlg* d : findChildren<CInspectorDlg*>()) displays.push_back(d);
        displays.erase(std::remove(displays.begin(), displays.end(), nullptr), displays.end());
        return displays;
    });
    AddPresentationCommand(
        view, this, m_settings.get(), [this](bool on) { m_presentationplaces->BeforeSwitch(on); },
        [this](bool on) { m_presentationplaces->AfterSwitch(on); });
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
    connect(dlg_zoom, &CResolutionDlg::ScalesChanged, this, [this] {
        for (CShell::Display d : {CShell::kTimeline, CShell::kBandwidth})
            if (m_shell->IsDisplayVisible(d)) m_shell->RepaintDisplay(d, true);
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

void CMainFrame::OpenStartFile()
{
    // Named by the user, so a file that cannot be read says why.
    if (!m_startfile.isEmpty()) m_scenarios->Open(m_startfile);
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
    if (m_startfile.isEmpty() && !session.scenario.isEmpty() && QFileInfo(session.scenario).isFile())
        m_scenarios->Open(session.scenario);
    // Quietly: an empty data file would say so at every start.
    if (!session.datafile.isEmpty() && QFileInfo(session.datafile).isFile())
        m_chart->OpenDataFile(session.datafile, true);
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
void CMainFrame::OnShowChart()
{
    // Asked for by name: in front, with the keys.
    ShowToolWindow(m_chart);
    ShowInFront(m_chart);
}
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

void CMainFrame::OnAppAbout() { CTarnoApp::OnAppAbout(this); }

QLabel* CMainFrame::RunStatePane() const { return m_runstatus->Pane(); }
QString CMainFrame::RunStateText() { return m_runstatus->Text(); }

void CMainFrame::UpdateRunState()
{
    if (m_runstatus) m_runstatus->Update();
}
