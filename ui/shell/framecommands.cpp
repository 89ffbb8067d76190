// The main frame's commands: the table of its actions, the toolbar made of
// them and the status bar. The menus, which bring in the other parts'
// commands too, are put together in mainframe.cpp.
#include "ui/shell/mainframe.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>

#include "ui/common/icons.h"
#include "ui/common/newaction.h"
#include "ui/shell/indicators.h"
#include "ui/shell/runstatus.h"

// Makes one of the frame's commands and files it in m_commands under its id, which is how
// CommandAction finds it later. The id must not be in use already: the search stops at the first
// match, so a second action under the same id could not be looked up. The action is returned so
// that the caller can go on to give it a shortcut.
QAction* CMainFrame::AddCommand(int id, const QString& text, const QString& prompt, void (CMainFrame::*slot)())
{
    QAction* a = NewAction(this, text, prompt, slot);
    a->setToolTip(text);
    // The id also travels with the action, so code that holds just the action can tell which
    // command it is.
    a->setData(id);
    m_commands.emplace_back(id, a);
    return a;
}

// A plain search in the order the commands were added. An id that was never added gives null, and
// CreateActions uses the result unchecked, so a command has to be added before its shortcut, tip
// or context is set through here.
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
    // Shown pressed while the run is paused; the Pause key, or F6 where a
    // keyboard has none.
    CommandAction(ID_RUN_PAUSE)->setCheckable(true);
    CommandAction(ID_RUN_PAUSE)->setShortcuts({QKeySequence(Qt::Key_Pause), QKeySequence(Qt::Key_F6)});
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

// Puts the eight pictured commands on a bar at the top. The buttons share their QAction objects
// with whatever else shows them, so a command that is disabled or checked looks the same
// everywhere.
void CMainFrame::CreateToolBar()
{
    m_toolbar = new QToolBar(QStringLiteral("Toolbar"), this);
    // QMainWindow's saveState and restoreState tell toolbars apart by object name, so a changed
    // name would no longer match a stored layout.
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setIconSize(QSize(kToolbarPictureSize, kToolbarPictureSize));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    const int order[] = {ID_ADD_SOURCES, ID_SHOW_SOURCES, ID_SHOW_BANDWIDTH, ID_SHOW_STATISTICS,
                         ID_RUN_START,   ID_RUN_PAUSE,    ID_RUN_STOP,       ID_AUTOMATION};
    // The count must match the length of order. Separators follow places 0, 3 and 6, which gives
    // four groups: adding sources; the three displays; start, pause and stop; automation.
    for (int i = 0; i < 8; ++i) {
        m_toolbar->addAction(CommandAction(order[i]));
        if (i == 0 || i == 3 || i == 6) m_toolbar->addSeparator();
    }
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    // Qt supplies this action and keeps its check mark in step with the bar, even when the bar is
    // hidden by other means.
    m_toolbartoggle = m_toolbar->toggleViewAction();
    m_toolbartoggle->setText(QStringLiteral("&Toolbar"));
    m_toolbartoggle->setStatusTip(QStringLiteral("Show or hide the toolbar"));
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    m_messagepane = new QLabel(QStringLiteral("Ready"), bar);
    m_messagepane->setObjectName(QStringLiteral("messagepane"));
    // The stretch of 1 gives the message the spare width. Widgets added this way are covered while
    // a temporary message such as a status tip shows; permanent ones are not.
    bar->addWidget(m_messagepane, 1);
    // The pause action must exist by now. The key indicators are made afterwards, so their panes
    // stand to the right of any permanent pane added before them.
    m_runstatus = std::make_unique<CRunStatus>(bar, CommandAction(ID_RUN_PAUSE));
    m_indicators = std::make_unique<CKeyIndicators>(bar);

    // QStatusBar has no toggleViewAction as a toolbar does, so the action is made by hand. It is
    // checked before it is connected, to agree with a bar that starts out shown.
    m_statusbartoggle = new QAction(QStringLiteral("&Status Bar"), this);
    m_statusbartoggle->setCheckable(true);
    m_statusbartoggle->setChecked(true);
    m_statusbartoggle->setStatusTip(QStringLiteral("Show or hide the status bar"));
    connect(m_statusbartoggle, &QAction::toggled, bar, &QWidget::setVisible);
}
