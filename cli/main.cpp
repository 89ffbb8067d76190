// tarno-cli: the simulation core without windows, for scripted runs.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "core/eventqueue.h"
#include "core/filecloser.h"
#include "core/runcontrol.h"
#include "core/simulation.h"
#include "protocols/macprotocol.h"
#include "scenario/headlessshell.h"
#include "scenario/scenario.h"
#include "sources/datasource.h"
#include "sources/random.h"
#include "sweep.h"
#include "tarno_version.h"

namespace {

struct TraceContext {
    std::FILE* file = nullptr;
    int run = 0;
};

void TraceEvent(void* context, const CSimEvent& e)
{
    auto* t = static_cast<TraceContext*>(context);
    std::fprintf(t->file, "%d,%.17g,%d,%d,%u,%d,%d,%.17g,%.17g,%06x\n", t->run, e.m_time, e.m_type, e.m_source,
                 e.m_flags, e.m_bwlow, e.m_bwhigh, e.m_created, e.m_duration, e.m_colour);
}

nlohmann::ordered_json RunStats(int run, const std::string& error)
{
    using json = nlohmann::ordered_json;
    json j;
    j["run"] = run;
    j["error"] = error.empty() ? json(nullptr) : json(error);
    j["time"] = theSim.m_time;
    const CRunStats& st = theSim.m_stats;
    j["attempted"] = st.m_attempted;
    j["attemptedbytes"] = st.m_attemptedbytes;
    j["sent"] = st.m_sent;
    j["sentbytes"] = st.m_sentbytes;
    j["maxpackets"] = st.m_maxpackets;
    j["maxbytes"] = st.m_maxbytes;
    const CProtocolManager& pm = theSim.m_protocols;
    j["allocated"] = pm.m_allocated;
    json instances = json::array();
    for (int32_t i = 0; i < pm.m_numinstances; ++i) {
        const CMacProtocol* p = pm.Instance(i);
        instances.push_back({{"index", i},
                             {"kind", p->Kind()},
                             {"bandlow", p->m_bandlow},
                             {"bandwidth", p->m_bandwidth},
                             {"count", p->m_count}});
    }
    j["instances"] = instances;
    json sources = json::array();
    for (int32_t i = 0; i < theSim.m_numsources; ++i) {
        const CDataSource* s = theSim.Source(i);
        sources.push_back({{"index", i},
                           {"type", s->m_typename},
                           {"protocol", s->m_protocol},
                           {"slot", s->m_slot},
                           {"protocolindex", s->m_protocolindex},
                           {"packettime", s->m_packettime},
                           {"allocation", s->m_allocation},
                           {"queued", s->m_queued},
                           {"delivered", s->m_delivered},
                           {"avgdelay", s->m_avgdelay},
                           {"dropped", s->m_dropped},
                           {"retransmitted", s->m_retransmitted},
                           {"retries", s->m_retries},
                           {"nexttime", s->m_nexttime},
                           {"flags", s->m_flags}});
    }
    j["sources"] = sources;
    return j;
}

int CommandRun(const std::string& scenarioPath, const std::vector<double>& until, const std::string& tracePath,
               const std::string& statsPath)
{
    std::string error;
    auto scenario = LoadScenarioFile(scenarioPath, error);
    if (!scenario) {
        std::fprintf(stderr, "tarno-cli: %s\n", error.c_str());
        return 2;
    }
    for (double ms : until) {
        if (!(ms > 0) || !std::isfinite(ms)) {
            std::fprintf(stderr, "tarno-cli: --until: a run length must be a positive number of ms\n");
            return 2;
        }
    }
    File trace, stats;
    if (!tracePath.empty()) {
        trace.reset(std::fopen(tracePath.c_str(), "w"));
        if (!trace) {
            std::fprintf(stderr, "tarno-cli: %s: cannot be opened for writing\n", tracePath.c_str());
            return 1;
        }
        std::fputs("run,time,type,source,flags,bwlow,bwhigh,created,duration,colour\n", trace.get());
    }
    if (!statsPath.empty()) {
        stats.reset(std::fopen(statsPath.c_str(), "w"));
        if (!stats) {
            std::fprintf(stderr, "tarno-cli: %s: cannot be opened for writing\n", statsPath.c_str());
            return 1;
        }
    }

    CHeadlessShell shell;
    shell.SetUseBuiltIn(scenario->useBuiltin);
    theEventQueue.SetKeepHistory(false);  // no display reads it here
    theRunControl.SetShell(&shell);
    if (scenario->seed) theRandom.SetState(*scenario->seed);
    ApplyScenario(*scenario);

    TraceContext tc;
    tc.file = trace.get();
    if (trace) theRunControl.SetTraceHook(TraceEvent, &tc);

    const std::vector<double>& lengths = until.empty() ? scenario->runs : until;
    bool refused = false;
    int run = 0;
    for (double length : lengths) {
        ++run;
        tc.run = run;
        shell.ClearLastMessage();
        theRunControl.SetStopTime(length);
        // What the Start command does.
        theRunControl.StopRun();
        const bool started = theRunControl.StartRun();
        if (started) theRunControl.RunLoop();
        if (!started) refused = true;
        if (stats) {
            const std::string line = RunStats(run, started ? std::string() : shell.LastMessage()).dump() + "\n";
            std::fputs(line.c_str(), stats.get());
        }
    }
    theRunControl.SetTraceHook(nullptr, nullptr);
    theRunControl.SetShell(nullptr);
    bool ok = true;
    if (trace && (std::fflush(trace.get()) != 0 || std::ferror(trace.get()))) ok = false;
    if (stats && (std::fflush(stats.get()) != 0 || std::ferror(stats.get()))) ok = false;
    if (!ok) {
        std::fprintf(stderr, "tarno-cli: writing the trace or stats file failed\n");
        return 1;
    }
    return refused ? 1 : 0;
}

int CommandAutomation(const std::string& results, const std::string& data, int trials, double duration,
                      bool builtin)
{
    if (!(duration > 0) || !std::isfinite(duration)) {
        std::fprintf(stderr, "tarno-cli: --trial-duration: must be a positive number of ms\n");
        return 2;
    }
    CHeadlessShell shell;
    shell.SetUseBuiltIn(builtin);
    theEventQueue.SetKeepHistory(false);  // no display reads it here
    theRunControl.SetShell(&shell);
    AutomationOptions opt;
    opt.resultsPath = results;
    opt.dataPath = data;
    opt.trials = static_cast<int16_t>(trials);
    opt.trialDuration = duration;
    // The wall-clock time of the whole sweep, truncated to seconds.
    const auto started = std::chrono::steady_clock::now();
    opt.elapsedSeconds = [started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    opt.onTrial = [](int k, int n, double load, double pct) {
        std::fprintf(stderr, "trial %d/%d  load %s  throughput %s%%\n", k, n,
                     CSimulation::RealToText(load, 7).c_str(), CSimulation::RealToText(pct, 4).c_str());
    };
    const AutomationOutcome outcome = OnAutomation(opt);
    theRunControl.SetShell(nullptr);
    return outcome == AutomationOutcome::kCompleted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"tarno-cli: runs the Tarno simulation core without windows"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("tarno-cli ") + TARNO_VERSION);

    auto* run = app.add_subcommand("run", "run a scenario file");
    std::string scenarioPath, tracePath, statsPath;
    std::vector<double> until;
    run->add_option("SCENARIO", scenarioPath, "scenario file (JSON)")->required();
    run->add_option("--until", until, "length of a run in ms; repeat for several runs")->take_all();
    run->add_option("--trace", tracePath, "write every processed event to this CSV file");
    run->add_option("--stats", statsPath, "write one JSON line of statistics per run to this file");

    auto* automation = app.add_subcommand("automation", "the throughput-versus-load sweep");
    std::string results = "results.txt", data = "data.txt";
    int trials = 35;
    double duration = 1500000;
    bool builtin = false;
    automation->add_option("--results", results, "results file (appended to)");
    automation->add_option("--data", data, "data file for plotting (appended to)");
    automation->add_option("--trials", trials, "number of trials")->check(CLI::Range(1, 32767));
    automation->add_option("--trial-duration", duration, "simulated length of a trial in ms");
    automation->add_flag("--use-builtin", builtin, "share the sources out by the built-in rule");

    ExperimentCommands experiments(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return e.get_exit_code() == 0 ? code : 2;
    }
    if (experiments.Chosen()) return experiments.Run();
    if (*run) return CommandRun(scenarioPath, until, tracePath, statsPath);
    return CommandAutomation(results, data, trials, duration, builtin);
}
