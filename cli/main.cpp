// tarno-cli: the simulation core without windows, for scripted runs.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "core/eventqueue.h"
#include "core/filecloser.h"
#include "core/runcontrol.h"
#include "core/simulation.h"
#include "protocols/macprotocol.h"
#include "scenario/headlessshell.h"
#include "scenario/inputfile.h"
#include "scenario/runtotals.h"
#include "scenario/scenario.h"
#include "sources/datasource.h"
#include "sources/random.h"
#include "sweep.h"
#include "tarno_version.h"

namespace {

// Runs the simulation from the command line: a scenario file, the automation sweep, or one of the
// experiment commands. Main parses the arguments, rejects empty paths and hands over to one
// command, whose return value becomes the exit code. CommandRun checks names and lengths, loads
// the scenario, opens the outputs and applies the scenario once, then makes the runs in order
// while TraceEvent writes rows and RunStats builds one JSON line per run. They meet in the global
// simulation and run control, so statistics must be taken before the next run. In the run and
// automation commands 2 means rejected arguments or input, 1 a failure later on.
struct TraceContext {
    // Borrowed from CommandRun, which closes it. Null without --trace, and then the hook is not
    // installed.
    std::FILE* file = nullptr;
    // Set before each run, counting from 1, because the hook is told nothing else about which run
    // an event belongs to.
    int run = 0;
};

// Writes one event as a CSV row, with the columns in the order of the header line in CommandRun;
// change both together. A failed write is not noticed here but stays in the stream's error flag,
// which CommandRun tests at the end.
void TraceEvent(void* context, const CSimEvent& e)
{
    auto* t = static_cast<TraceContext*>(context);
    // 17 significant digits let a double be read back exactly: 0.1 appears as 0.10000000000000001.
    // The colour is padded to six hex digits, so 0xff becomes 0000ff.
    std::fprintf(t->file, "%d,%.17g,%d,%d,%u,%d,%d,%.17g,%.17g,%06x\n", t->run, e.m_time, e.m_type, e.m_source,
                 e.m_flags, e.m_bwlow, e.m_bwhigh, e.m_created, e.m_duration, e.m_colour);
}

// Builds the record of the run that just ended from the state it left in theSim. The ordered JSON
// type keeps the keys in the order they are inserted here, and an empty error text becomes null.
nlohmann::ordered_json RunStats(int run, const std::string& error)
{
    using json = nlohmann::ordered_json;
    json j;
    j["run"] = run;
    j["error"] = error.empty() ? json(nullptr) : json(error);
    PutRunTotals(j, CaptureRunTotals());
    const CProtocolManager& pm = theSim.m_protocols;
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
    // Nothing is read or written while two of the names are one file.
    std::vector<NamedFile> outputs;
    // The trace goes in before the stats; the files are picked out by position further down.
    if (!tracePath.empty()) outputs.push_back({"--trace", tracePath});
    if (!statsPath.empty()) outputs.push_back({"--stats", statsPath});
    std::vector<NamedFile> all{{"the scenario", scenarioPath}};
    all.insert(all.end(), outputs.begin(), outputs.end());
    const std::string same = FindSameFile(all);
    if (!same.empty()) {
        Say(same);
        return 2;
    }
    for (double ms : until) {
        // Written as !(ms > 0) so that NaN is rejected along with zero and negative lengths;
        // infinity passes that test and needs the second one.
        if (!(ms > 0) || !std::isfinite(ms)) {
            Say("--until: a run length must be a positive number of ms");
            return 2;
        }
    }
    std::string error;
    auto scenario = LoadScenarioFile(scenarioPath, error);
    if (!scenario) {
        Say(error);
        return 2;
    }
    std::vector<File> files;
    // Opened only once the scenario has loaded, so a faulty scenario leaves the output files
    // untouched.
    if (!OpenOutputs(outputs, files, error)) {
        Say(error);
        return 1;
    }
    File trace, stats;
    if (!tracePath.empty()) {
        trace = std::move(files[0]);
        std::fputs("run,time,type,source,flags,bwlow,bwhigh,created,duration,colour\n", trace.get());
    }
    // Relies on one file per name, in the order of outputs: with both options the stats are last,
    // with --stats alone the first file is also the last.
    if (!statsPath.empty()) stats = std::move(files.back());

    CHeadlessRun headless(scenario->useBuiltin);
    if (scenario->seed) theRandom.SetState(*scenario->seed);
    ApplyScenario(*scenario);

    TraceContext tc;
    tc.file = trace.get();
    if (trace) theRunControl.SetTraceHook(TraceEvent, &tc);

    // Lengths given with --until replace the scenario's own list; they are not added to it.
    const std::vector<double>& lengths = until.empty() ? scenario->runs : until;
    bool refused = false;
    int run = 0;
    for (double length : lengths) {
        ++run;
        tc.run = run;
        std::string refusal;
        // A refused run does not end the loop. It keeps its number, its reason goes into the stats
        // line, and the exit code becomes 1 at the end.
        if (!headless.Run(length, refusal)) refused = true;
        if (stats) {
            const std::string line = RunStats(run, refusal).dump() + "\n";
            std::fputs(line.c_str(), stats.get());
        }
    }
    // The hook holds a pointer to the local tc and through it the trace file, so it has to go
    // before the file is closed and this function returns.
    theRunControl.SetTraceHook(nullptr, nullptr);
    // Closed here, so that a failure at the close is reported too.
    bool ok = true;
    // Flush and error flag are read before the close, since the stream is gone afterwards.
    // release() gives up ownership, so the File does not close it a second time, and fclose stands
    // first in the condition so that it runs even after an earlier failure.
    auto finish = [&ok](File& f, const char* what, const std::string& path) {
        if (!f) return;
        const bool failed = std::fflush(f.get()) != 0 || std::ferror(f.get()) != 0;
        if (std::fclose(f.release()) != 0 || failed) {
            Say(std::string(what) + " " + QuotedPath(path) + ": writing failed; the file is incomplete");
            ok = false;
        }
    };
    finish(trace, "--trace", tracePath);
    finish(stats, "--stats", statsPath);
    if (!ok) return 1;
    return refused ? 1 : 0;
}

int CommandAutomation(const std::string& results, const std::string& data, int trials, double duration, bool builtin)
{
    if (!(duration > 0) || !std::isfinite(duration)) {
        Say("--trial-duration: must be a positive number of ms");
        return 2;
    }
    // Two reports interleaved in one file would be neither.
    const std::string same = FindSameFile({{"--results", results}, {"--data", data}});
    if (!same.empty()) {
        Say(same);
        return 2;
    }
    // Kept until the sweep has returned: OnAutomation works through the run control's shell, and
    // nothing else in this function provides one.
    CHeadlessRun headless(builtin);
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
    // Progress goes to stderr, with load and percentage in the same digits as the line in the data
    // file.
    opt.onTrial = [](int k, int n, double load, double pct) {
        std::fprintf(stderr, "trial %d/%d  load %s  throughput %s%%\n", k, n, CSimulation::RealToText(load, 7).c_str(),
                     CSimulation::RealToText(pct, 4).c_str());
    };
    const AutomationOutcome outcome = OnAutomation(opt);
    // A sweep that was interrupted, by a write error for instance, and one that never started both
    // give 1.
    return outcome == AutomationOutcome::kCompleted ? 0 : 1;
}

int Main(int argc, char** argv)
{
    CLI::App app{"tarno-cli: runs the Tarno simulation core without windows"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("tarno-cli ") + TARNO_VERSION);

    auto* run = app.add_subcommand("run", "run a scenario file");
    std::string scenarioPath, tracePath, statsPath;
    std::vector<double> until;
    run->add_option("SCENARIO", scenarioPath, "scenario file (JSON)")->required();
    // One value per occurrence: the scenario may follow the options, and a
    // stray value is an error instead of an extra run.
    run->add_option("--until", until, "length of a run in ms; repeat for several runs")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    run->add_option("--trace", tracePath, "write every processed event to this CSV file");
    run->add_option("--stats", statsPath, "write one JSON line of statistics per run to this file");
    run->footer(
        "The scenario may come before, between or after the options. --until takes one length\n"
        "each time; give it once per run, in order: run s.json --until 5000 --until 2000.\n");

    auto* automation = app.add_subcommand("automation", "the throughput-versus-load sweep");
    std::string results = "results.txt", data = "data.txt";
    int trials = 35;
    double duration = 1500000;
    bool builtin = false;
    automation->add_option("--results", results, "results file (appended to)");
    automation->add_option("--data", data, "data file for plotting (appended to)");
    automation->add_option("--trials", trials, "number of trials")->transform(DecimalIn(1, 32767));
    automation->add_option("--trial-duration", duration, "simulated length of a trial in ms");
    automation->add_flag("--use-builtin", builtin, "share the sources out by the built-in rule");

    ExperimentCommands experiments(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help
        // One line, whatever the arguments held.
        std::string hint = "; see tarno-cli --help";
        if (dynamic_cast<const CLI::ExtrasError*>(&e) && *run)
            hint = " (run takes one scenario, and --until one length each time: --until 5000 --until 2000)";
        Say(QuoteForMessage(e.what(), 240) + hint);
        return 2;
    }
    if (experiments.Chosen()) return experiments.Run();
    if (*run) {
        const std::string empty =
            FindEmptyPath(*run, {{"SCENARIO", &scenarioPath}, {"--trace", &tracePath}, {"--stats", &statsPath}});
        if (!empty.empty()) {
            Say(empty);
            return 2;
        }
        return CommandRun(scenarioPath, until, tracePath, statsPath);
    }
    const std::string empty = FindEmptyPath(*automation, {{"--results", &results}, {"--data", &data}});
    if (!empty.empty()) {
        Say(empty);
        return 2;
    }
    return CommandAutomation(results, data, trials, duration, builtin);
}

// A result on standard output (--count, --help) that did not all get
// there is a failure like any file that could not be written.
int CheckStandardOutput(int status)
{
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const int err = errno;
    if (std::fclose(stdout) == 0 && !failed) return status;
    Say(std::string("standard output: writing failed (") + ErrorText(failed ? err : errno) + ")");
    return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv)
{
    // An allocation that fails (a memory limit) is a message, never an abort.
    int status = 1;
    try {
        status = Main(argc, argv);
    } catch (const std::bad_alloc&) {
        Say("not enough memory");
    } catch (const std::exception& e) {
        Say(QuoteForMessage(e.what(), 240));
    }
    return CheckStandardOutput(status);
}
