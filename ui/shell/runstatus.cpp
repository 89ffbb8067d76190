#include "ui/shell/runstatus.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>
#include <chrono>

#include "core/runsession.h"
#include "workbench/runstatetext.h"
#include "core/simulation.h"
#include "ui/displays/presentation.h"

namespace {

// The pane is brought up to date this often during a run.
constexpr int kRunStateMs = 250;

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CRunStatus::CRunStatus(QStatusBar* bar, QAction* pause)
    : m_pane(new QLabel(bar)),
      m_pause(pause)
{
    m_pane->setObjectName(QStringLiteral("runstate"));
    m_pane->setMinimumWidth(360);
    bar->addPermanentWidget(m_pane);
    // Read from the back of a hall too.
    FollowPresentationText(m_pane);
    m_timer.setInterval(kRunStateMs);
    QObject::connect(&m_timer, &QTimer::timeout, m_pane, [this] { Update(); });
}

void CRunStatus::StartTicking() { m_timer.start(); }
void CRunStatus::StopTicking() { m_timer.stop(); }

QString CRunStatus::Text()
{
    RunStatus status = CurrentRunStatus();
    // A modal box's loop runs inside the run's: the run is held while it is up.
    status.held = QApplication::activeModalWidget() != nullptr;
    status.batchRun = m_batchrun;
    status.batchRuns = m_batchruns;
    const double rate = m_rate.Sample(status.handledEvents, NowMs());
    return QString::fromStdString(RunStateText(status, rate));
}

void CRunStatus::Update()
{
    m_pane->setText(Text());
    if (m_pause) m_pause->setChecked(theSim.m_running && theSim.m_paused);
}
