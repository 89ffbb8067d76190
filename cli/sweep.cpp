#include "sweep.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "cli/options.h"
#include "cli/outputfile.h"
#include "cli/outputs.h"
#include "cli/progress.h"
#include "cli/rawoutput.h"
#include "cli/stopsignals.h"
#include "cli/taskselection.h"
#include "cli/workerpool.h"
#include "scenario/experiment.h"
#include "scenario/inputfile.h"
#include "scenario/summary.h"

namespace {

// The files of one invocation, inputs first; an inline scenario has no file.
std::vector<NamedFile> Files(const std::string& experiment, const Experiment& x, std::initializer_list<NamedFile> more)
{
    std::vector<NamedFile> files{{"the experiment", experiment}};
    if (!x.scenarioPath.empty()) files.push_back({"the scenario", x.scenarioPath});
    for (const NamedFile& f : more)
        if (!f.path.empty()) files.push_back(f);
    return files;
}

// The summary of the raw files, written whole into out (prepared): 0, or 1
// with the reason said. Nothing is written unless every line passes.
int WriteSummary(const Experiment& x, const std::vector<std::string>& raws, WholeOutput& out)
{
    SetStopNote("no summary written");
    RawSummary summary(x);
    std::string error;
    if (!summary.Check(raws, error)) {
        Say(error + "; no summary written");
        return 1;
    }
    if (!out.Begin(error)) {
        Say(error);
        return 1;
    }
    std::string text = SummaryCsvHeader(SummaryColumns(x));
    const bool ok = summary.Rows(
        [&](SummaryRow&& row) {
            AppendSummaryCsvRow(row, text);
            if (text.size() < (1u << 16)) return;
            out.Write(text);
            text.clear();
        },
        error);
    if (!ok) {
        out.Abandon();
        Say(error + "; no summary written");
        return 1;
    }
    out.Write(text);
    if (!out.Commit(error)) {
        Say(error);
        return 1;
    }
    return 0;
}

}  // namespace

ExperimentCommands::ExperimentCommands(CLI::App& app)
{
    m_sweep = app.add_subcommand("sweep", "run the tasks of an experiment file on worker processes");
    m_sweep->add_option("EXPERIMENT", m_experiment, "experiment file (JSON)")->required();
    m_sweep->add_option("--out", m_out, "raw results, one JSON line per task in task order");
    m_sweep->add_option("--jobs", m_jobs, "worker processes (default: the number of cores)")
        ->transform(DecimalIn(1, 4096));
    m_sweep->add_flag("--resume", m_resume, "keep the complete lines of an existing --out file, run the rest");
    m_sweep->add_option("--task", m_tasks, "run only this task (repeatable)")
        ->take_all()
        ->transform(DecimalIn(0, ~uint64_t{0}, "K"));
    m_sweep->add_option("--tasks", m_ranges, "run only tasks A to B (inclusive), written A-B (repeatable)")->take_all();
    m_sweep->add_option("--summary", m_summary, "write the summary CSV at the end");
    m_sweep->add_flag("--count", m_count, "print the number of tasks and exit");

    m_summarize = app.add_subcommand("summarize", "summarize the raw files of an experiment");
    m_summarize->add_option("EXPERIMENT", m_experiment, "experiment file (JSON)")->required();
    m_summarize->add_option("RAW", m_raw, "raw files (JSON Lines), in any order")->required();
    m_summarize->add_option("--summary", m_summary, "summary CSV to write")->required();
}

int ExperimentCommands::Run()
{
    InstallStopSignals();
    ::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, said as such
    try {
        return *m_sweep ? Sweep() : Summarize();
    } catch (const std::bad_alloc&) {
        Say("out of memory");
    } catch (const std::exception& e) {
        Say(QuoteForMessage(e.what(), 300));
    }
    return 1;
}

std::optional<Experiment> ExperimentCommands::ReadExperiment(std::string error)
{
    // A caller passes on an error it has already found, which is then only told; with an empty one
    // the file is read. Either way an empty result means the message is out.
    if (error.empty()) {
        auto x = ReadExperimentFile(m_experiment, error);
        if (x) return x;
    }
    Say(error);
    return std::nullopt;
}

int ExperimentCommands::Summarize()
{
    std::string error = FindEmptyPath(*m_summarize, {{"EXPERIMENT", &m_experiment}, {"--summary", &m_summary}});
    for (size_t i = 0; error.empty() && i < m_raw.size(); ++i)
        if (m_raw[i].empty()) error = "RAW: an empty path names no file";
    auto x = ReadExperiment(error);
    if (!x) return 2;
    // A raw file named twice is a slip of the command line, told as such
    // before its lines would all count as duplicates.
    std::vector<NamedFile> files = Files(m_experiment, *x, {});
    for (const std::string& r : m_raw) files.push_back({"a raw file", r});
    files.push_back({"--summary", m_summary});
    const std::string same = FindSameFile(files);
    if (!same.empty()) {
        Say(same);
        return 2;
    }
    WholeOutput out;
    if (!out.Prepare("--summary", m_summary, ".tmp", error)) {
        Say(error);
        return 1;
    }
    return WriteSummary(*x, m_raw, out);
}

bool ExperimentCommands::RunTasks(const Experiment& x, const std::vector<uint64_t>& todo, RawOutput& raw,
                                  uint64_t& refused, int& status)
{
    status = 1;
    const int jobs = static_cast<int>(std::min<uint64_t>(m_jobs > 0 ? m_jobs : Cores(), todo.size()));
    Progress progress(todo.size());
    WorkerPool pool;
    DeferStop(true);
    const std::string failure = pool.Run(
        x, todo, jobs,
        [&](uint64_t task, TaskLine&& line) {
            raw.Add(task, line.text);
            refused += line.refused ? 1 : 0;
        },
        [&](const SweepProgressState& state) {
            progress.Update(state);
            // A disk that is full stops the sweep at once.
            if (raw.Flush()) return std::string();
            return raw.Failure() + (raw.Merging() ? "; the raw file is as it was" : "; complete lines are kept");
        });
    if (!failure.empty()) {
        raw.Abandon();  // a merge leaves the original file untouched
        Say(failure);
        return false;
    }
    SweepProgressState end;
    end.written = todo.size();
    progress.Update(end, true);
    std::string error;
    if (!raw.Finish(error)) {
        Say(error);
        return false;
    }
    SetStopNote(m_summary.empty() ? "the raw lines are complete" : "the raw lines are complete; no summary written");
    // Every task has its line: an interrupt that let the last ones finish
    // has no work left to stop, and the summary is written as without it.
    ForgetInterrupt();
    DeferStop(false);
    status = pool.EndedCleanly() ? 0 : 1;
    if (status != 0) Say("a worker process did not end cleanly");
    return true;
}

int ExperimentCommands::Sweep()
{
    std::string error =
        FindEmptyPath(*m_sweep, {{"EXPERIMENT", &m_experiment}, {"--out", &m_out}, {"--summary", &m_summary}});
    auto xo = ReadExperiment(error);
    if (!xo) return 2;
    const Experiment& x = *xo;
    if (m_count) {
        std::printf("%llu\n", static_cast<unsigned long long>(x.tasks));
        return 0;
    }
    if (m_out.empty()) {
        Say("sweep: --out RAW.jsonl is required (or --count)");
        return 2;
    }
    TaskSelection selection;
    if (!selection.Parse(m_tasks, m_ranges, x.tasks, error)) {
        Say(error);
        return 2;
    }
    const std::string same = FindSameFile(Files(m_experiment, x, {{"--out", m_out}, {"--summary", m_summary}}));
    if (!same.empty()) {
        Say(same);
        return 2;
    }
    SetStopNote("nothing was run");
    RawOutput raw(x, m_out);
    if (!raw.Inspect(m_resume, error)) {
        Say(error);
        return 2;
    }
    const std::vector<uint64_t> todo = selection.ToDo(raw.Kept());
    // A summary that could not be written is known before anything runs.
    WholeOutput summary;
    if ((!m_summary.empty() && !summary.Prepare("--summary", m_summary, ".tmp", error)) || !raw.Open(todo, error)) {
        Say(error);
        return 1;
    }
    uint64_t refused = raw.KeptRefused();
    int status = 1;
    if (!RunTasks(x, todo, raw, refused, status)) return status;
    if (refused > 0) {
        Say(std::to_string(refused) + " task" + (refused == 1 ? " was" : "s were") + " refused (see \"error\" in " +
            QuotedPath(m_out) + ")");
        status = 1;
    }
    if (!m_summary.empty() && WriteSummary(x, {m_out}, summary) != 0) status = 1;
    return status;
}
