#include "task.h"

#include <limits>
#include <new>

#include "core/eventqueue.h"
#include "core/globals.h"
#include "core/runcontrol.h"
#include "core/simulation.h"
#include "scenario/headlessshell.h"
#include "scenario/runtotals.h"
#include "sources/datasource.h"
#include "sources/random.h"

using nlohmann::ordered_json;

void ResetProcessState()
{
    ResetGlobals();
    theRunControl.SetShell(nullptr);
    theEventQueue.SetKeepHistory(false);  // no display reads it, and it changes no event
}

namespace {

struct Measures {
    RunTotals totals;
    double throughputPct = 0, offeredPct = 0, throughputKbps = 0;
    int64_t delivered = 0, dropped = 0, retransmitted = 0;
    double delaysum = 0;
};

// One run as `tarno-cli run` makes it, with its stop rule.
std::string Simulate(const Scenario& sc, double length, uint32_t state, Measures& m)
{
    CHeadlessRun headless(sc.useBuiltin, true);
    // Constructing a Poisson source already draws a gap, so the generator gets its state before
    // the scenario is applied.
    theRandom.SetState(state);
    ApplyScenario(sc);
    std::string error;
    // A refusal without a text gets one here, because RunTask takes an empty string for success.
    if (!headless.Run(length, error)) return error.empty() ? "the run was refused" : error;
    m.totals = CaptureRunTotals();
    const CRunStats& st = theSim.m_stats;
    m.throughputPct = st.SentPercent();
    m.offeredPct = st.OfferedPercent();
    m.throughputKbps = st.ThroughputKbps(theSim.m_protocols.m_allocated);
    for (int32_t i = 0; i < theSim.m_numsources; ++i) {
        const CDataSource* s = theSim.Source(i);
        m.delivered += s->m_delivered;
        m.dropped += s->m_dropped;
        m.retransmitted += s->m_retransmitted;
        // The delay sum is a member of Poisson sources, not of the base class; the cast also
        // matches the reservation kind derived from them.
        if (const auto* p = dynamic_cast<const CPoissonSource*>(s)) m.delaysum += p->m_delaysum;
    }
    return std::string();
}

}  // namespace

TaskLine RunTask(const Experiment& x, uint64_t task)
{
    const TaskPlace place = PlaceOfTask(x, task);
    Measures m;
    std::string error;
    double length = x.length;
    try {
        ResetProcessState();
        // The point's scenario sets the length a varied length axis asks for, so
        // it is made before the call that reads that length.
        const Scenario point = PointScenario(x, place.point, length);
        error = Simulate(point, length, place.state, m);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        m = Measures();
    } catch (const std::exception& e) {
        error = e.what();
        m = Measures();
    }
    try {
        ResetProcessState();  // the sources' memory goes back before the next task
    } catch (...) {
    }
    // The task, the run's totals as tarno-cli's stats line has them, then the
    // measures, in this order.
    ordered_json j = {
        {"experiment", x.id},   {"task", task},
        {"point", place.point}, {"replication", place.replication},
        {"state", place.state}, {"values", PointValues(x, place.point)},
        {"length", length},     {"error", error.empty() ? ordered_json(nullptr) : ordered_json(error)},
    };
    PutRunTotals(j, m.totals);
    const double meanDelay = m.delivered > 0 ? m.delaysum / static_cast<double>(m.delivered) : 0.0;
    j.update({
        {"throughput_pct", m.throughputPct},
        {"offered_pct", m.offeredPct},
        {"throughput_kbps", m.throughputKbps},
        {"delivered", m.delivered},
        {"dropped", m.dropped},
        {"retransmitted", m.retransmitted},
        {"mean_delay_ms", meanDelay},
    });
    return {j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), !error.empty()};
}
