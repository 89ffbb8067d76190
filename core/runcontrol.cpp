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

}  // namespace

void CRunControl::OnStart()
{
    if (theSim.m_running) return;
    StopRun();
    if (StartRun()) RunLoop();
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

void CRunControl::OnStep()
{
    if (theSim.m_running) {
        // Running or paused alike: the next pass handles one event and the
        // run stays paused after it.
        theSim.m_paused = true;
        ++m_steps;
        return;
    }
    StopRun();
    if (!StartRun()) return;
    theSim.m_paused = true;
    RunLoop();
}

void CRunControl::RunUntil(double ms)
{
    if (theSim.m_running) {
        m_untiltime = ms;
        UpdateBreakTime();
        m_steps = 0;
        theSim.m_paused = false;
        return;
    }
    StopRun();
    if (!StartRun()) return;
    m_untiltime = ms;
    UpdateBreakTime();
    RunLoop();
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
    m_steps = 0;
    m_untiltime = std::numeric_limits<double>::infinity();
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

void CRunControl::RunLoop()
{
    CSimulation& sim = theSim;
    CShell& shell = *m_shell;
    CProtocolManager& protocols = sim.m_protocols;
    const bool displays = shell.HasDisplays();
    // Windows are shown and hidden only by what the pump handles, so the
    // question is asked there rather than at every event.
    bool timelineShown = false;
    bool bandwidthShown = false;
    auto askShown = [&] {
        timelineShown = displays && shell.IsDisplayVisible(CShell::kTimeline);
        bandwidthShown = displays && shell.IsDisplayVisible(CShell::kBandwidth);
    };
    askShown();

    // The capacity figures follow the clock of the last event handled. Only
    // the pump (windows, timers) and whoever reads them after the loop can
    // see them, so they are brought up to date there rather than per event.
    // A command handled by the pump can stop this run and start another,
    // which then owns the figures: a new run number says so.
    bool handled = false;
    double handledTime = 0;
    uint64_t count = 0;  // events handled since the count was last published
    uint64_t run = m_runnumber;
    // A fast run's displays paint from the pump, so the events between two
    // pumps ask for their repaints once, just before it; a watched one (a
    // delay of 30 ms or more) asks at each event, which paints it.
    bool timelineDue = false;
    bool bandwidthDue = false;
    auto askRepaints = [&] {
        if (timelineDue) shell.RepaintDisplay(CShell::kTimeline, false);
        if (bandwidthDue) shell.RepaintDisplay(CShell::kBandwidth, false);
        timelineDue = bandwidthDue = false;
    };
    auto afterPump = [&] {
        askShown();
        if (run == m_runnumber) return;
        run = m_runnumber;
        handled = false;
    };
    auto updateCapacity = [&] {
        askRepaints();
        m_handledevents += count;
        count = 0;
        if (!handled) return;
        const int32_t a = protocols.m_allocated;
        const double t = handledTime * 0.001;
        const int32_t perSecond = a * 1024;
        sim.m_stats.m_maxpackets = static_cast<double>(perSecond) * t / 8192;
        // perSecond is a multiple of 1024, so dividing the integer by 8 is
        // exact: bytes per second, before the product in double.
        sim.m_stats.m_maxbytes = static_cast<double>(perSecond / 8) * t;
    };

    sim.m_curevent = theEventQueue.PopNext(sim.m_time, sim.m_dsusec);
    sim.m_time = sim.m_curevent->m_time;
    shell.SetTimer(kTimerStats, 2000);

    // Whether the run stands still in a pause that the displays have been
    // shown.
    bool held = false;

    while (sim.m_running) {
        if (sim.m_time > m_breaktime) {
            if (sim.m_time > m_stoptime) {
                askRepaints();
                StopRun();
                continue;
            }
            // Run Until reached: this event is the first past it.
            m_untiltime = std::numeric_limits<double>::infinity();
            UpdateBreakTime();
            m_steps = 0;
            sim.m_paused = true;
            continue;
        }
        if (shell.PumpDue()) {
            updateCapacity();
            shell.PumpMessages();
            afterPump();
            // A Stop taken by the pump holds this pass's event, as a Pause
            // does. So does a run started and ended there, whose event the
            // current one then is.
            if (!sim.m_running) continue;
        }
        if (m_delaywait || sim.m_paused) {
            if (m_steps == 0) {
                updateCapacity();
                if (sim.m_paused && !held) {
                    held = true;
                    shell.RunHeld();
                }
                shell.WaitForMessages();
                afterPump();
                if (!sim.m_paused) held = false;
                continue;
            }
            // A Step: this pass handles one event; the run stays paused.
            --m_steps;
            held = false;
        }

        const CSimEvent& e = *sim.m_curevent;
        if (m_trace) m_trace(m_tracecontext, e);
        CDataSource* s = sim.Source(e.m_source);

        // Arrivals are nearly all of a run's events: they are tested first.
        if (__builtin_expect(e.m_type == kEventArrival, 1)) {
            if (timelineShown) {
                if (sim.m_delay >= 30)
                    shell.RepaintDisplay(CShell::kTimeline, false);
                else
                    timelineDue = true;
            }
            sim.m_stats.m_attempted += 1;
            sim.m_stats.m_attemptedbytes += WholeBytes(s->m_packetlength);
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
            if (bandwidthShown) {
                if (sim.m_delay >= 30)
                    shell.RepaintDisplay(CShell::kBandwidth, false);
                else
                    bandwidthDue = true;
            }
            sim.m_stats.m_sent += 1;
            sim.m_stats.m_sentbytes += WholeBytes(s->m_packetlength);
            protocols.Dispatch(sim.m_time, s->m_protocolindex);
        } else if (e.m_type == kEventProtocol) {
            protocols.Dispatch(sim.m_time, s->m_protocolindex);
        }
        handled = true;
        handledTime = sim.m_time;
        ++count;

        sim.m_curevent = theEventQueue.PopNext(sim.m_time, sim.m_dsusec);
        sim.m_time = sim.m_curevent->m_time;

        if (sim.m_delay >= 30) {
            shell.SetTimer(kTimerDelay, sim.m_delay);
            m_delaywait = true;
        }
    }
    updateCapacity();
    theEventQueue.Clear();
    shell.KillTimer(kTimerStats);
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
