// Event rate of the engine and the whole sweep.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "automation/automation.h"
#include "core/eventqueue.h"
#include "core/runcontrol.h"
#include "core/runsession.h"
#include "core/simulation.h"
#include "scenario/headlessshell.h"
#include "scenario/scenario.h"
#include "sources/datasource.h"
#include "sources/random.h"

namespace {

// Measures how many events per second the simulation engine handles, for two fixed scenarios and
// for the complete automation sweep. Each benchmark installs a shell and the Count hook on the
// global run control, does its setup with the timer paused, and adds the events of every iteration
// to a total that becomes a rate. The simulation, the random generator and this counter are shared
// by the whole process, so each iteration resets what it depends on, and the hook and shell are
// set back to null before the shell goes out of scope.
uint64_t g_events = 0;
void Count(void*, const CSimEvent&) { ++g_events; }

void ClearSources() { theSim.RemoveAllSources(); }

// One run of the given scenario text, counting events.
void RunScenario(benchmark::State& state, const std::string& text, double length)
{
    std::string error;
    auto sc = ParseScenario(text, error);
    if (!sc) {
        // Nothing has been installed on the run control yet, so returning here leaves nothing to
        // undo.
        state.SkipWithError(error.c_str());
        return;
    }
    CHeadlessShell shell;
    shell.SetQuiet(true);
    shell.SetUseBuiltIn(sc->useBuiltin);
    theRunControl.SetShell(&shell);
    uint64_t events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClearSources();
        // The same random state before every iteration, so that the iterations repeat one workload
        // and their times can be compared.
        theRandom.SetState(1);
        ApplyScenario(*sc);
        g_events = 0;
        theRunControl.SetTraceHook(Count, nullptr);
        state.ResumeTiming();
        RunToTime(length);
        events += g_events;
    }
    theRunControl.SetTraceHook(nullptr, nullptr);
    theRunControl.SetShell(nullptr);
    ClearSources();
    // kIsRate divides by the time measured over all iterations, so the value has to be the total
    // and not the count of one run.
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}

// The automation's workload: 100 slotted ALOHA sources at a middle load.
void BM_AlohaAutomationLoad(benchmark::State& state)
{
    // LambdaOfLoad(1.0) gives 0.00016, so this is the sweep's trial at load 1, run for the default
    // trial length.
    RunScenario(state,
                R"({"default_protocol": "aloha", "sources": [{"type": "poisson", "count": 100,
                    "lambda": 0.00016, "slotted": true}]})",
                1500000);
}
BENCHMARK(BM_AlohaAutomationLoad)->Unit(benchmark::kMillisecond);

// All five protocols at once.
void BM_MixedProtocols(benchmark::State& state)
{
    // The group of 40 names no protocol and takes the default, aloha, which makes the fifth
    // protocol; the counts add up to 100 sources.
    RunScenario(state,
                R"({"default_protocol": "aloha", "sources": [
                    {"type": "poisson", "count": 10, "lambda": 0.004, "protocol": "tdma"},
                    {"type": "poisson", "count": 10, "lambda": 0.004, "protocol": "fdma"},
                    {"type": "poisson", "count": 40, "lambda": 0.0005, "slotted": true, "alpha": true},
                    {"type": "poisson", "count": 20, "lambda": 0.002, "protocol": "fhop"},
                    {"type": "reserve_poisson", "count": 20, "lambda": 0.002, "protocol": "vcfhop",
                     "reserve_prob": 0.05}]})",
                500000);
}
BENCHMARK(BM_MixedProtocols)->Unit(benchmark::kMillisecond);

// The whole default sweep: 35 trials of 1,500,000 ms with 100 sources.
void BM_WholeSweep(benchmark::State& state)
{
    const auto dir = std::filesystem::temp_directory_path();
    const std::string results = (dir / "tarno-bench-results.txt").string();
    const std::string data = (dir / "tarno-bench-data.txt").string();
    CHeadlessShell shell;
    shell.SetQuiet(true);
    theRunControl.SetShell(&shell);
    uint64_t events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // OnAutomation appends to its files, so without the removal they would grow with each
        // iteration.
        std::filesystem::remove(results);
        std::filesystem::remove(data);
        theRandom.SetState(1);
        g_events = 0;
        theRunControl.SetTraceHook(Count, nullptr);
        state.ResumeTiming();
        AutomationOptions opt;
        opt.resultsPath = results;
        opt.dataPath = data;
        // It refuses to start while sources exist. RunScenario leaves none behind, and a sweep
        // removes its own at the end.
        OnAutomation(opt);
        events += g_events;
    }
    theRunControl.SetTraceHook(nullptr, nullptr);
    theRunControl.SetShell(nullptr);
    std::filesystem::remove(results);
    std::filesystem::remove(data);
    state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeSweep)->Unit(benchmark::kMillisecond);

}  // namespace
