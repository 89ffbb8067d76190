#include "runcontrol.h"

#include <typeinfo>

#include "automation/automationstate.h"
#include "eventqueue.h"
#include "simulation.h"
#include "sources/datasource.h"

namespace {

// Queues the next arrival of a source, created when it arrives. The run loop
// calls this for nearly every event it handles, so it is inlined.
__attribute__((always_inline)) inline void InsertArrival(int32_t source, double time, double duration, uint32_t flags)
{
    CSimEvent& next = theEventQueue.NewEvent();
    next.m_type = kEventArrival;
    next.m_source = source;
    next.m_time = time;
    next.m_created = time;
    next.m_duration = duration;
    next.m_flags = flags;
    if (flags & 1u) next.m_colour = theEventQueue.ReservationColour();
    theEventQueue.InsertNew();
}

// The statistics count whole bytes: a packet length that is not a multiple
// of 8 bits drops its partial byte, in integer arithmetic, as the counts in
// every stats line and report always have.
inline int32_t WholeBytes(int32_t bits) { return bits / 8; }

// One packet more in a pair of counts, and its whole bytes.
__attribute__((always_inline)) inline void CountPacket(double& packets, double& bytes, int32_t bits)
{
    packets += 1;
    bytes += WholeBytes(bits);
}

// A display that is shown follows the run: a watched run paints it at each
// event, a faster one only marks it due for the loop's next pump.
__attribute__((always_inline)) inline void FollowEvent(CShell& shell, CShell::Display display, bool shown, bool& due,
                                                       int32_t delay)
{
    if (!shown) return;
    if (IsWatchedDelay(delay))
        shell.RepaintDisplay(display, false);
    else
        due = true;
}

}  // namespace

template <typename F>
bool CRunControl::StartAnew(F&& setUp, bool hold)
{
    StopRun();
    if (!StartRun()) return false;
    setUp();
    if (hold) RunLoop();
    return true;
}

bool CRunControl::OnStart(bool hold)
{
    if (theSim.m_running) return false;
    return StartAnew([] {}, hold);
}

void CRunControl::OnPause()
{
    if (theSim.m_running) {
        theSim.m_paused = !theSim.m_paused;
        // Resumed, the run goes on by itself: no Step is left to take later.
        if (!theSim.m_paused) m_steps = 0;
    } else {
        m_shell->MessageBox("Please start the data sources first !");
    }
}

bool CRunControl::OnStep(bool hold)
{
    if (theSim.m_running) {
        // Running or paused alike: the next pass handles one event and the
        // run stays paused after it.
        theSim.m_paused = true;
        ++m_steps;
        return false;
    }
    return StartAnew([] { theSim.m_paused = true; }, hold);
}

template <typename F>
bool CRunControl::RunToPause(F&& setPause, bool hold)
{
    if (theSim.m_running) {
        setPause();
        m_steps = 0;
        theSim.m_paused = false;
        return false;
    }
    return StartAnew(setPause, hold);
}

bool CRunControl::RunUntil(double ms, bool hold)
{
    return RunToPause(
        [this, ms] {
            m_untiltime = ms;
            UpdateBreakTime();
        },
        hold);
}

bool CRunControl::RunUntilEvent(uint64_t n, bool hold)
{
    return RunToPause([this, n] { m_untilevent = n; }, hold);
}

void CRunControl::StopRun()
{
    theSim.m_running = false;
    theSim.m_paused = false;
    m_shell->EnableSourceButtons(true);
}

void CRunControl::EndRun() { StopRun(); }

bool CRunControl::StartRun()
{
    ++m_runnumber;
    theSim.m_running = true;
    theSim.m_paused = false;
    theSim.m_time = 0;
    m_delaywait = false;
    m_pacefresh = true;
    m_steps = 0;
    m_untiltime = std::numeric_limits<double>::infinity();
    m_untilevent = kNoEvent;
    m_runevents = 0;
    UpdateBreakTime();
    theEventQueue.Clear();
    theSim.m_protocols.Reset();
    theSim.ClearStats();
    m_shell->EnableSourceButtons(false);
    m_shell->ResetDisplays(theSim.m_numsources);
    m_shell->RepaintDisplay(CShell::kTimeline, true);
    m_shell->RepaintDisplay(CShell::kBandwidth, true);

    if (theSim.m_numsources == 0) {
        m_shell->MessageBox("Please add data sources first");
        EndRun();
        return false;
    }
    // Sources beyond the manager's table would belong to no protocol
    // instance, and their events could not be dispatched.
    if (theSim.m_numsources > kMaxServedSources) {
        m_shell->MessageBox("A run can serve at most 100 data sources");
        EndRun();
        return false;
    }

    for (int32_t i = 0; i < theSim.m_numsources; ++i) {
        CDataSource* s = theSim.Source(i);
        s->SetSlot(theSim.m_protocols.Register(s));
        s->Reset();
    }

    if (!theSim.m_protocols.AssignAndInit(theSim.m_time, m_shell->UseBuiltIn())) {
        theInitError.Show();
        EndRun();
        return false;
    }

    // A run's first arrivals carry no flags, whatever a source's flags are
    // left at: its reservation requests come with the packets it schedules.
    for (int32_t i = 0; i < theSim.m_numsources; ++i) {
        CDataSource* s = theSim.Source(i);
        InsertArrival(i, s->m_nexttime, s->PacketTime(), 0);
    }
    return true;
}

void CRunControl::AfterPump(Loop& loop)
{
    // Windows are shown and hidden only by what the pump handles, so the
    // question is asked here rather than at every event.
    CShell& shell = *m_shell;
    const bool displays = shell.HasDisplays();
    loop.timelineShown = displays && shell.IsDisplayVisible(CShell::kTimeline);
    loop.bandwidthShown = displays && shell.IsDisplayVisible(CShell::kBandwidth);
    if (loop.run == m_runnumber) return;
    loop.run = m_runnumber;
    loop.handled = false;
    loop.runEvents = 0;
}

void CRunControl::AskRepaints(Loop& loop)
{
    // A fast run's displays paint from the pump, so the events between two
    // pumps ask for their repaints once, just before it.
    if (loop.timelineDue) m_shell->RepaintDisplay(CShell::kTimeline, false);
    if (loop.bandwidthDue) m_shell->RepaintDisplay(CShell::kBandwidth, false);
    loop.timelineDue = loop.bandwidthDue = false;
}

void CRunControl::UpdateCapacity(Loop& loop)
{
    AskRepaints(loop);
    m_handledevents += loop.count;
    loop.count = 0;
    m_runevents = loop.runEvents;
    if (!loop.handled) return;
    CSimulation& sim = theSim;
    const int32_t a = sim.m_protocols.m_allocated;
    const double t = loop.handledTime * 0.001;
    const int32_t perSecond = a * 1024;
    sim.m_stats.m_maxpackets = static_cast<double>(perSecond) * t / 8192;
    // perSecond is a multiple of 1024, so dividing the integer by 8 is
    // exact: bytes per second, before the product in double.
    sim.m_stats.m_maxbytes = static_cast<double>(perSecond / 8) * t;
}

void CRunControl::BeginLoop(Loop& loop)
{
    CSimulation& sim = theSim;
    loop = Loop();
    // The capacity figures follow the clock of the last event handled. Only
    // the pump (windows, timers) and whoever reads them after the loop can
    // see them, so they are brought up to date there rather than per event.
    // A command handled by the pump can stop this run and start another,
    // which then owns the figures: a new run number says so.
    loop.run = m_runnumber;
    AfterPump(loop);
    sim.m_curevent = theEventQueue.PopNext(sim.m_time, sim.m_dsusec);
    sim.m_time = sim.m_curevent->m_time;
    m_shell->SetTimer(kTimerStats, kStatsTimerMs);
}

void CRunControl::EndLoop(Loop& loop)
{
    UpdateCapacity(loop);
    theEventQueue.Clear();
    m_shell->KillTimer(kTimerStats);
}

void CRunControl::RunLoop()
{
    Loop loop;
    BeginLoop(loop);
    while (Advance(loop) == Advanced::kStandingStill) m_shell->WaitForMessages();
    EndLoop(loop);
}

// Handles the current event and takes the next: the body of the loop.
__attribute__((always_inline)) inline void CRunControl::HandleEvent(Loop& loop)
{
    CSimulation& sim = theSim;
    CShell& shell = *m_shell;
    CProtocolManager& protocols = sim.m_protocols;
    const CSimEvent& e = *sim.m_curevent;
    if (m_trace) m_trace(m_tracecontext, e);
    CDataSource* s = sim.Source(e.m_source);

    // Arrivals are nearly all of a run's events: they are tested first.
    if (__builtin_expect(e.m_type == kEventArrival, 1)) {
        FollowEvent(shell, CShell::kTimeline, loop.timelineShown, loop.timelineDue, sim.m_delay);
        CountPacket(sim.m_stats.m_attempted, sim.m_stats.m_attemptedbytes, s->m_packetlength);
        const int32_t source = e.m_source;
        protocols.Dispatch(sim.m_time, s->m_protocolindex);
        // Plain Poisson sources are the common kind: their calls are made
        // directly, so that they inline.
        double duration;
        if (typeid(*s) == typeid(CPoissonSource)) {
            CPoissonSource* p = static_cast<CPoissonSource*>(s);
            p->CPoissonSource::ScheduleNext(sim.m_time);
            duration = p->CPoissonSource::PacketTime();
        } else {
            s->ScheduleNext(sim.m_time);
            duration = s->PacketTime();
        }
        InsertArrival(source, s->m_nexttime, duration, static_cast<uint32_t>(s->m_flags));
    } else if (e.m_type == kEventDelivery) {
        FollowEvent(shell, CShell::kBandwidth, loop.bandwidthShown, loop.bandwidthDue, sim.m_delay);
        CountPacket(sim.m_stats.m_sent, sim.m_stats.m_sentbytes, s->m_packetlength);
        protocols.Dispatch(sim.m_time, s->m_protocolindex);
    } else if (e.m_type >= kEventProtocol) {
        // The protocols' own events: an end of transmission, and the
        // carrier-sense kinds' sensing and acquiring.
        protocols.Dispatch(sim.m_time, s->m_protocolindex);
    }
    loop.handled = true;
    loop.handledTime = sim.m_time;
    ++loop.count;
    ++loop.runEvents;

    sim.m_curevent = theEventQueue.PopNext(sim.m_time, sim.m_dsusec);
    sim.m_time = sim.m_curevent->m_time;

    if (IsWatchedDelay(sim.m_delay)) {
        shell.SetTimer(kTimerDelay, sim.m_delay);
        m_delaywait = true;
    } else if (__builtin_expect(m_pace > 0, 0)) {
        PaceEvent();
    }
}

__attribute__((noinline)) void CRunControl::PaceEvent()
{
    using Seconds = std::chrono::duration<double>;
    const auto now = std::chrono::steady_clock::now();
    if (m_pacefresh) {
        m_pacefresh = false;
        m_paceorigin = now;
        m_pacecount = 0;
    }
    ++m_pacecount;
    // When the next event is due, and how far ahead of it the run is.
    const double ahead = static_cast<double>(m_pacecount) / m_pace - Seconds(now - m_paceorigin).count();
    if (ahead < -0.25) {
        // Far behind: no burst to catch up with what a pause or a box held.
        m_pacefresh = true;
        return;
    }
    if (ahead < 0.001) return;
    m_shell->SetTimer(kTimerDelay, static_cast<int>(ahead * 1000));
    m_delaywait = true;
}

CRunControl::Advanced CRunControl::Advance(Loop& state, uint64_t maxEvents, double batchEnd)
{
    CSimulation& sim = theSim;
    CShell& shell = *m_shell;
    // Kept in a local for the length of the batch, where the compiler can
    // hold it in registers; written back on the way out.
    Loop loop = state;
    AfterPump(loop);
    if (!sim.m_paused) loop.held = false;
    m_batchend = batchEnd;
    UpdateBreakTime();
    uint64_t left = maxEvents;
    Advanced why = Advanced::kEnded;

    while (sim.m_running) {
        // Run Until an event number: reached with the run's n-th event handled.
        if (__builtin_expect(loop.runEvents >= m_untilevent, 0)) {
            m_untilevent = kNoEvent;
            m_steps = 0;
            sim.m_paused = true;
        }
        if (sim.m_time > m_breaktime) {
            if (sim.m_time > m_stoptime) {
                AskRepaints(loop);
                StopRun();
                continue;
            }
            if (sim.m_time > m_untiltime) {
                // Run Until reached: this event is the first past it.
                m_untiltime = std::numeric_limits<double>::infinity();
                UpdateBreakTime();
                m_steps = 0;
                sim.m_paused = true;
                continue;
            }
            UpdateCapacity(loop);
            why = Advanced::kBatchDone;  // the next event is past the batch
            break;
        }
        if (shell.PumpDue()) {
            UpdateCapacity(loop);
            shell.PumpMessages();
            AfterPump(loop);
            // A Stop taken by the pump holds this pass's event, as a Pause
            // does. So does a run started and ended there, whose event the
            // current one then is.
            if (!sim.m_running) continue;
        }
        if (m_delaywait || sim.m_paused) {
            if (m_steps == 0) {
                UpdateCapacity(loop);
                if (sim.m_paused && !loop.held) {
                    loop.held = true;
                    shell.RunHeld();
                }
                why = Advanced::kStandingStill;
                break;
            }
            // A Step: this pass handles one event; the run stays paused.
            --m_steps;
            loop.held = false;
        }
        HandleEvent(loop);
        if (--left == 0) {
            UpdateCapacity(loop);
            why = Advanced::kBatchDone;
            break;
        }
    }
    m_batchend = std::numeric_limits<double>::infinity();
    UpdateBreakTime();
    state = loop;
    return why;
}

void CRunControl::OnTimer(int id)
{
    switch (id) {
    case kTimerDelay:
        m_shell->KillTimer(kTimerDelay);
        m_delaywait = false;
        break;
    case kTimerTrial:
        theAutomation.m_elapsed += 1.0;
        if (theSim.m_time > theAutomation.m_trialduration) {
            StopRun();
            m_shell->KillTimer(kTimerTrial);
        }
        break;
    case kTimerStats:
        if (m_shell->IsDisplayVisible(CShell::kStatistics)) m_shell->RepaintDisplay(CShell::kStatistics, false);
        break;
    default: break;
    }
}
