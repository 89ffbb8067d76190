// Any bytes as an experiment file: either an experiment or one clean
// message, never a crash; an accepted experiment must count its tasks within
// the bound, give every point a scenario the scenario rules accept, and have
// a summary whose CSV reads back as it was written.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sandbox.h"
#include "scenario/experiment.h"
#include "scenario/summarytable.h"

namespace {

// The folder the experiment is read from, "x" in a sandbox whose top holds
// the scenarios the examples name ("../slotted-aloha.json") and a plain
// "s.json", all one small scenario.
const std::string& BaseDir()
{
    static const std::string dir = [] {
        const std::string top = MakeSandbox("fuzz-experiment");
        const char* scenario = R"({"default_protocol": "aloha", "runs": [1000],
            "sources": [{"type": "poisson", "count": 3, "lambda": 0.01},
                        {"type": "reserve_poisson", "protocol": "vcfhop", "lambda": 0.02}]})";
        if (::mkdir((top + "/x").c_str(), 0700) != 0) std::abort();
        for (const char* name : {"slotted-aloha.json", "pure-aloha.json", "s.json", "x/s.json"}) {
            std::FILE* f = std::fopen((top + "/" + name).c_str(), "wb");
            if (!f) std::abort();
            std::fputs(scenario, f);
            std::fclose(f);
        }
        return top + "/x";
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto x = ParseExperiment(text, BaseDir(), error);
    if (!x) {
        ExpectOneCleanLine(error);
        return 0;
    }
    const uint64_t tasks = TaskCount(*x);
    if (tasks < 1 || tasks > kMaxTasks || tasks != x->points * x->replications) __builtin_trap();
    if (AxisKeys(*x).size() != x->axes.size() || ExperimentId(*x).size() != 16) __builtin_trap();
    // The first, the last and a middle task: a parsed experiment has no refused point.
    for (const uint64_t task : {uint64_t{0}, tasks / 2, tasks - 1}) {
        const TaskPlace place = PlaceOfTask(*x, task);
        if (place.point >= x->points || place.replication >= x->replications) __builtin_trap();
        double length = 0;
        // Every point's scenario was checked as the experiment was read.
        if (!CheckScenario(PointScenario(*x, place.point, length)).empty()) __builtin_trap();
        if (!(length > 0)) __builtin_trap();
    }
    // The same content reads back as the same experiment.
    auto again = ParseExperiment(x->canonical, BaseDir(), error);
    if (!again || ExperimentId(*again) != ExperimentId(*x)) __builtin_trap();
    // A summary row shows every axis value, and its CSV, read back as the
    // chart reads it, shows the same.
    SummaryTable table = SummaryColumns(*x);
    if (table.axes != AxisKeys(*x)) __builtin_trap();
    SummaryRows rows(*x);
    RawRecord last;
    last.task = tasks - 1;
    rows.Add(last);
    const std::optional<SummaryRow> row = rows.Finish();
    if (!row || row->values.size() != x->axes.size() || row->replications != 1) __builtin_trap();
    std::string csv = SummaryCsvHeader(table);
    AppendSummaryCsvRow(*row, csv);
    const auto back = ReadSummaryCsv(csv, error);
    if (!back || back->axes != table.axes || back->rows.size() != 1 || back->rows[0].values != row->values ||
        back->rows[0].mean != row->mean)
        __builtin_trap();
    return 0;
}
