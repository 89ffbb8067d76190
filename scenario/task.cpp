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
    int64_t delivered = 0, dropped = 0, retransmitted = 0;
    double delaysum = 0;
};

// One run as `tarno-cli run` makes it, with its stop rule.
std::string Simulate(const Scenario& sc, double length, uint32_t state, Measures& m)
{
    CHeadlessShell shell;
    shell.SetQuiet(true);
    shell.SetUseBuiltIn(sc.useBuiltin);
    theRunControl.SetShell(&shell);
    theRandom.SetState(state);
    ApplyScenario(sc);
    theRunControl.SetStopTime(length);
    theRunControl.StopRun();
    const bool started = theRunControl.StartRun();
    if (started) theRunControl.RunLoop();
    std::string error = started ? std::string() : shell.LastMessage();
    if (error.empty() && !started) error = "the run was refused";
    if (started) {
        m.totals = CaptureRunTotals();
        for (int32_t i = 0; i < theSim.m_numsources; ++i) {
            const CDataSource* s = theSim.Source(i);
            m.delivered += s->m_delivered;
            m.dropped += s->m_dropped;
            m.retransmitted += s->m_retransmitted;
            if (const auto* p = dynamic_cast<const CPoissonSource*>(s)) m.delaysum += p->m_delaysum;
        }
    }
    theRunControl.SetShell(nullptr);
    return error;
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
        Scenario sc;
        if (!PointScenario(x, place.point, sc, length, error))
            error = "the varied scenario is refused: " + error;
        else
            error = Simulate(sc, length, place.state, m);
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
    ordered_json j;
    j["experiment"] = x.id;
    j["task"] = task;
    j["point"] = place.point;
    j["replication"] = place.replication;
    j["state"] = place.state;
    j["values"] = PointValues(x, place.point);
    j["length"] = length;
    j["error"] = error.empty() ? ordered_json(nullptr) : ordered_json(error);
    PutRunTotals(j, m.totals);
    const RunTotals& t = m.totals;
    const bool cap = t.maxbytes != 0;
    j["throughput_pct"] = cap ? 100.0 * t.sentbytes / t.maxbytes : 0.0;
    j["offered_pct"] = cap ? 100.0 * t.attemptedbytes / t.maxbytes : 0.0;
    j["throughput_kbps"] = cap ? static_cast<double>(t.allocated) * t.sentbytes / t.maxbytes : 0.0;
    j["delivered"] = m.delivered;
    j["dropped"] = m.dropped;
    j["retransmitted"] = m.retransmitted;
    j["mean_delay_ms"] = m.delivered > 0 ? m.delaysum / static_cast<double>(m.delivered) : 0.0;
    return {j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), !error.empty()};
}
