/*
 * Composes the line of run state shown in the status bar and keeps it current. While ticking, a
 * timer calls Update, which builds the text from the global simulation, run control and automation
 * state and matches the pause action's check mark to it. The event rate is measured between
 * samples of the handled-event count, not over the whole run.
 */
#include "runstatus.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>

#include "automation/automationstate.h"
#include "core/runcontrol.h"
#include "core/simulation.h"
#include "sources/datasource.h"

namespace {

// The pane is brought up to date this often during a run.
constexpr int kRunStateMs = 250;

// 1234567 gives "1.23 M", 45678 gives "45.7 k" and 950 stays "950".
QString RateText(double rate)
{
    return rate >= 1e6   ? QStringLiteral("%1 M").arg(rate / 1e6, 0, 'f', 2)
           : rate >= 1e3 ? QStringLiteral("%1 k").arg(rate / 1e3, 0, 'f', 1)
                         : QStringLiteral("%1").arg(rate, 0, 'f', 0);
}

}  // namespace

double CEventRate::Sample(uint64_t events, Clock::time_point now)
{
    const double seconds = std::chrono::duration<double>(now - m_time).count();
    // A call within 0.2 s of the last sample returns the old rate and leaves the base alone, so
    // the interval goes on growing. A count that fell means counting began anew: the rate becomes
    // 0 and the base moves at once. 500 more events in 0.25 s give 2000.
    if (seconds >= 0.2 || events < m_events) {
        m_rate = events >= m_events && seconds > 0 ? double(events - m_events) / seconds : 0;
        m_events = events;
        m_time = now;
    }
    return m_rate;
}

CRunStatus::CRunStatus(QStatusBar* bar, QAction* pause)
    : m_pane(new QLabel(bar)),
      m_pause(pause)
{
    m_pane->setObjectName(QStringLiteral("runstate"));
    m_pane->setMinimumWidth(360);
    bar->addPermanentWidget(m_pane);
    m_timer.setInterval(kRunStateMs);
    // With the label as context, the connection ends when the label is deleted, so no tick writes
    // to a dead pane.
    QObject::connect(&m_timer, &QTimer::timeout, m_pane, [this] { Update(); });
}

void CRunStatus::StartTicking() { m_timer.start(); }
void CRunStatus::StopTicking() { m_timer.stop(); }

QString CRunStatus::Text()
{
    // Sampled even when no rate is shown: calls during a pause move the base along, so the next
    // rate does not average over the standstill.
    const double rate = m_rate.Sample(theRunControl.HandledEvents(), CEventRate::Clock::now());

    QStringList parts;
    if (theAutomation.m_active && theAutomation.m_trial > 0) {
        QString trial = QStringLiteral("Trial %1 of %2").arg(theAutomation.m_trial).arg(theAutomation.m_trials);
        // Every source of the sweep has the trial's rate: load x 0.00016.
        if (theSim.m_numsources > 0) {
            // A rate of 0.00008 shows as load 0.50; a first source of another type adds no load.
            if (const auto* p = dynamic_cast<const CPoissonSource*>(theSim.Source(0)))
                trial += QStringLiteral(", load %1").arg(p->m_lambda / 0.00016, 0, 'f', 2);
        }
        parts << trial;
    }
    if (m_batchruns > 0 && theSim.m_running) parts << QStringLiteral("Run %1 of %2").arg(m_batchrun).arg(m_batchruns);
    if (!theSim.m_running) {
        parts << QStringLiteral("Stopped");
    } else {
        const QString clock = QStringLiteral("t = %1 ms").arg(theSim.m_time, 0, 'f', 3);
        if (theSim.m_paused) {
            parts << QStringLiteral("Paused") << clock
                  << QStringLiteral("%1 event%2 handled")
                         .arg(theRunControl.RunEvents())
                         .arg(theRunControl.RunEvents() == 1 ? "" : "s");
            if (const CSimEvent* e = theSim.m_curevent) {
                const char* kind = e->m_type == kEventArrival    ? "arrival"
                                   : e->m_type == kEventDelivery ? "delivery"
                                                                 : "end of transmission";
                // Sources count from 0 inside and from 1 on screen.
                parts << QStringLiteral("next: %1 of source %2").arg(QLatin1String(kind)).arg(int64_t(e->m_source) + 1);
            }
        } else if (QApplication::activeModalWidget()) {
            // Its own loop runs inside the run's: no event is handled until it closes.
            parts << QStringLiteral("Held while a dialog is open") << clock;
        } else if (theRunControl.m_delaywait) {
            parts << QStringLiteral("Waiting (delay %1 ms)").arg(theSim.m_delay) << clock;
        } else {
            parts << QStringLiteral("Running") << clock;
        }
        // The rate also follows a delay wait, but not a pause or an open dialog.
        if (!theSim.m_paused && !QApplication::activeModalWidget()) parts << RateText(rate) + QStringLiteral(" events/s");
    }
    return parts.join(QStringLiteral("  |  "));
}

void CRunStatus::Update()
{
    m_pane->setText(Text());
    // A stopped run clears the check mark even if its paused flag is still set.
    if (m_pause) m_pause->setChecked(theSim.m_running && theSim.m_paused);
}
