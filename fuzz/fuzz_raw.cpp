// Any bytes as a raw file of one experiment, read as summarize and the chart
// read it (RawSummary) and as --resume reads it (RawOutput): either their
// rows or one clean message, never a crash. The same bytes read from a
// regular file and from a pipe (read once) must give the same answer. And
// the same bytes as a summary CSV (the chart opens those): when the reader
// takes them, writing the table back and reading it again changes nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/rawoutput.h"
#include "sandbox.h"
#include "scenario/experiment.h"
#include "scenario/inputfile.h"
#include "scenario/summary.h"
#include "scenario/summarytable.h"

namespace {

// Two axes (a text one), three replications: 12
// tasks. Its id is in raw.dict, and seeds/raw holds its raw file.
const Experiment& TheExperiment()
{
    static const Experiment x = [] {
        std::string error;
        auto e = ParseExperiment(R"({"scenario": {"default_protocol": "aloha", "runs": [1000],
            "sources": [{"type": "poisson", "count": 3, "lambda": 0.01}]},
            "replications": 3, "seed": 7,
            "vary": [{"key": "protocol", "values": ["aloha", "fhop"]},
                     {"key": "lambda", "values": [0.01, 0.02]}]})",
                                 "", error);
        if (!e) std::abort();
        return *e;
    }();
    return x;
}

const std::string& Folder()
{
    static const std::string dir = MakeSandbox("fuzz-raw");
    return dir;
}

struct Answer {
    bool ok = false;
    std::string error;  // without the file's name
    std::string csv;
};

// Summarizes the file at path as tarno-cli summarize does.
Answer Summarize(const std::string& path)
{
    const Experiment& x = TheExperiment();
    Answer a;
    RawSummary summary(x);
    std::string error;
    if (summary.Check({path}, error)) {
        a.csv = SummaryCsvHeader(SummaryColumns(x));
        uint64_t replications = 0, rows = 0;
        if (!summary.Rows(
                [&](SummaryRow&& r) {
                    ++rows;
                    replications += r.replications;
                    AppendSummaryCsvRow(r, a.csv);
                },
                error))
            __builtin_trap();  // a file that passed the check and did not change
        if (rows != x.points || replications != x.tasks) __builtin_trap();
        a.ok = true;
        return a;
    }
    ExpectOneCleanLine(error);
    // The same message whichever name the file has.
    const std::string named = QuotedPath(path);
    for (size_t at; (at = error.find(named)) != std::string::npos;) error.replace(at, named.size(), "RAW");
    a.error = error;
    return a;
}

Answer SummarizeThroughAPipe(const std::string& bytes)
{
    int p[2];
    if (::pipe(p) != 0) std::abort();
    std::thread writer([&] {
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::write(p[1], bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::close(p[1]);
    });
    Answer a = Summarize("/proc/self/fd/" + std::to_string(p[0]));
    // The reader may stop early (a bad line): the rest is drained.
    char sink[4096];
    while (::read(p[0], sink, sizeof sink) > 0) {
    }
    writer.join();
    ::close(p[0]);
    return a;
}

void ResumeFrom(const std::string& path)
{
    const Experiment& x = TheExperiment();
    RawOutput out(x, path);
    std::string error;
    if (!out.Inspect(true, error)) {
        ExpectOneCleanLine(error);
        return;
    }
    uint64_t kept = 0;
    for (bool k : out.Kept()) kept += k ? 1 : 0;
    if (out.Kept().size() != x.tasks || out.KeptRefused() > kept) __builtin_trap();
}

void ReadAsSummaryCsv(const std::string& bytes)
{
    std::string error;
    auto table = ReadSummaryCsv(bytes, error);
    if (!table) {
        ExpectOneCleanLine(error);
        return;
    }
    std::string text = SummaryCsvHeader(*table);
    for (const SummaryRow& r : table->rows) AppendSummaryCsvRow(r, text);
    auto again = ReadSummaryCsv(text, error);
    if (!again || again->axes != table->axes || again->measures != table->measures ||
        again->rows.size() != table->rows.size())
        __builtin_trap();
    for (size_t i = 0; i < table->rows.size(); ++i) {
        const SummaryRow &a = table->rows[i], &b = again->rows[i];
        if (a.values != b.values || a.replications != b.replications || a.errors != b.errors || a.mean != b.mean ||
            a.ci95 != b.ci95)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = Folder() + "/raw.jsonl";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::abort();
    const Answer file = Summarize(path);
    const Answer pipe = SummarizeThroughAPipe(bytes);
    if (file.ok != pipe.ok || file.csv != pipe.csv || file.error != pipe.error) __builtin_trap();
    ResumeFrom(path);
    ReadAsSummaryCsv(bytes);
    return 0;
}
