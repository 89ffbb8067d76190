#include "ui/shell/desktopshell.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "automation/automationstate.h"
#include "ui/common/messagebox.h"
#include "ui/displays/bandwidthdlg.h"
#include "ui/displays/eventlog.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "ui/displays/statsdlg.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"

namespace {

// Each look at the window system costs a poll and its locks, about a tenth
// of a run's time at one a millisecond; every 4 ms still answers a click far
// within 20 ms. An automation looks every millisecond: its quick trials could
// otherwise end between two looks, and the chart's points skip a trial.
constexpr auto kPumpInterval = std::chrono::milliseconds(4);
constexpr auto kAutomationPumpInterval = std::chrono::milliseconds(1);
// The clock is read on this one pass of the run loop in so many.
constexpr unsigned kPassesPerPumpLook = 64;

}  // namespace

CDesktopShell::CDesktopShell(QWidget* parent)
    : QObject(parent),
      m_parent(parent)
{
    SetPumpEvery(kPassesPerPumpLook);
    SetHasDisplays(true);
    for (int i = 0; i < kTimerCount; ++i) {
        m_timers[i] = new QTimer(this);
        const int id = kTimerIds[i];
        connect(m_timers[i], &QTimer::timeout, this, [id] { theRunControl.OnTimer(id); });
    }
    // The delay timer paces a run that is watched event by event.
    m_timers[TimerSlot(kTimerDelay)]->setTimerType(Qt::PreciseTimer);
}

CDesktopShell::~CDesktopShell()
{
    for (QTimer* t : m_timers) t->stop();
    if (&theRunControl.Shell() == this) theRunControl.SetShell(nullptr);
}

void CDesktopShell::PumpMessages()
{
    const Clock::time_point now = Clock::now();
    if (now - m_lastpump < (theAutomation.m_active ? kAutomationPumpInterval : kPumpInterval)) return;
    m_lastpump = now;
    if (m_pacer.Due(now)) m_pacer.Flush([this](Display d) { Paint(d, false); });
    QCoreApplication::processEvents();
}

void CDesktopShell::WaitForMessages()
{
    // Whatever is held back shows the state the run stands still in; a
    // paced run stands still between most of its events, and paints as
    // often as a fast one.
    const bool pacedWait = theRunControl.m_delaywait && !IsWatchedDelay(theSim.m_delay);
    if (!pacedWait || m_pacer.Due(Clock::now())) m_pacer.Flush([this](Display d) { Paint(d, false); });
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void CDesktopShell::SetTimer(int id, int periodMs)
{
    const int i = TimerSlot(id);
    if (i >= 0) m_timers[i]->start(std::max(0, periodMs));  // restarts a running timer
}

void CDesktopShell::KillTimer(int id)
{
    const int i = TimerSlot(id);
    if (i >= 0) m_timers[i]->stop();
}

bool CDesktopShell::IsTimerActive(int id) const
{
    const int i = TimerSlot(id);
    return i >= 0 && m_timers[i]->isActive();
}

void CDesktopShell::MessageBox(const std::string& text)
{
    if (m_quitting) return;
    ShowMessage(m_parent, QString::fromStdString(text));
}

void CDesktopShell::EnableSourceButtons(bool enable)
{
    if (enable) {
        // The run is ending: paint what was held back while its history
        // still holds the events.
        m_pacer.Flush([this](Display d) { Paint(d, false); });
        if (m_log && m_log->isVisible()) m_log->Flush();
    }
    if (dlg_dsadd) dlg_dsadd->EnableButtons(enable);
}

void CDesktopShell::ResetDisplays(int numsources)
{
    m_pacer.Forget();
    // A new run: the log starts afresh with it.
    if (m_log) {
        m_log->Clear();
        m_log->SetSourceCount(numsources);
    }
    if (dlg_dsshow) dlg_dsshow->Reset(numsources);
    if (dlg_bwshow) dlg_bwshow->Reset();
    // The figures were cleared with them; a refused start shows no others.
    if (IsDisplayVisible(kStatistics)) Paint(kStatistics, true);
}

void CDesktopShell::Paint(Display display, bool erase)
{
    m_pacer.Painted(display);
    if (display == kTimeline) {
        if (dlg_dsshow) dlg_dsshow->RepaintArea(erase);
    } else if (display == kBandwidth) {
        if (dlg_bwshow) dlg_bwshow->RepaintArea(erase);
    } else if (dlg_display) {
        dlg_display->RepaintArea(erase);
    }
}

void CDesktopShell::RepaintDisplay(Display display, bool erase)
{
    if (display == kStatistics || CPaintPacer::PaintsAtOnce(erase))
        Paint(display, erase);
    else
        m_pacer.Hold(display);
}

bool CDesktopShell::IsDisplayVisible(Display display)
{
    const QWidget* w = display == kTimeline    ? static_cast<QWidget*>(dlg_dsshow)
                       : display == kBandwidth ? static_cast<QWidget*>(dlg_bwshow)
                                               : static_cast<QWidget*>(dlg_display);
    return w && w->isVisible();
}

bool CDesktopShell::UseBuiltIn() { return dlg_dsadd && dlg_dsadd->m_usebuiltin != 0; }

void CDesktopShell::RunHeld()
{
    // A paused run shows the state it stands in on every display.
    for (Display d : {kTimeline, kBandwidth})
        if (IsDisplayVisible(d)) Paint(d, false);
    m_pacer.Forget();
    if (IsDisplayVisible(kStatistics)) Paint(kStatistics, false);
    if (m_log && m_log->isVisible()) m_log->Flush();
    if (m_onheld) m_onheld();
}
