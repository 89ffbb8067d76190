/*
 * Makes summary rows from raw files in two passes. Check reads every line, marks each task in a
 * bitmap shared by all files and notes whether each file is in task order. Rows then reads the
 * records again, through Merge when every file is sorted and through Gather otherwise, and feeds
 * them in task order to SummaryRows, which hands back a row whenever a point is complete. Check
 * must have succeeded before Rows is called, because the second pass relies on complete tasks
 * without repeats.
 */
#include "summary.h"

#include <algorithm>
#include <new>

#include "inputfile.h"

// One file's state over both passes: Check fills sorted and held, while next, has and current are
// the reading position of the second pass. has tells whether current is a record still to be used.
struct RawSummary::Input {
    RawFile file;
    bool sorted = true;
    std::vector<RawRecord> held;  // all its records, when it cannot be read twice
    size_t next = 0;              // in held
    bool has = false;
    RawRecord current;
};

namespace {

// Runs f, turning a failed allocation or another library fault into error.
template <typename F>
bool Guarded(std::string& error, F&& f)
{
    // Exceptions thrown by callbacks inside f, such as the row receiver of Rows, end up here as
    // well. Those not derived from std::exception pass through.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        error = "out of memory while summarizing";
    } catch (const std::exception& e) {
        error = QuoteForMessage(e.what(), 300);
    }
    return false;
}

}  // namespace

RawSummary::RawSummary(const Experiment& x)
    : m_x(x)
{}

// Defined here because destroying the unique_ptrs needs the complete Input, which the header only
// declares.
RawSummary::~RawSummary() = default;

// Stops at the first bad line, but not at a duplicate: those are collected over all files so that
// Check can name them together.
bool RawSummary::CheckInput(Input& f, std::vector<bool>& seen, std::vector<uint64_t>& duplicates, std::string& error)
{
    std::string line, why;
    bool first = true;
    uint64_t last = 0;
    for (;;) {
        const RawFile::Read r = f.file.Next(line);
        if (r == RawFile::Read::kEnd) return true;
        if (r == RawFile::Read::kFailed) {
            error = f.file.Failure();
            return false;
        }
        const std::string at = f.file.Where();
        if (r == RawFile::Read::kTooLong) {
            error = at + RawLineTooLong();
            return false;
        }
        if (r == RawFile::Read::kTorn) {
            error = at + "incomplete last line (resume the sweep to complete it)";
            return false;
        }
        RawRecord rec;
        const RawCheck c = ParseRawLine(m_x, line, rec, why);
        if (c != RawCheck::kValid) {
            error = at + RawLineRefusal(c, why);
            return false;
        }
        // The list is capped, so badly overlapping files cannot fill memory. A task seen three
        // times is pushed twice, which is why Check removes repeats. The index is not tested here:
        // a valid record must have a task below m_x.tasks.
        if (seen[rec.task] && duplicates.size() < 1000) duplicates.push_back(rec.task);
        seen[rec.task] = true;
        // Tasks 3, 7, 5 clear the mark at the 5. One such file is enough to make Rows use Gather.
        if (!first && rec.task <= last) f.sorted = false;
        first = false;
        last = rec.task;
        if (!f.file.Rewindable()) f.held.push_back(rec);
    }
}

bool RawSummary::Check(const std::vector<std::string>& paths, std::string& error)
{
    return Guarded(error, [&] {
        if (paths.empty()) {
            error = "no raw file to summarize";
            return false;
        }
        std::vector<bool> seen(m_x.tasks, false);
        std::vector<uint64_t> duplicates;
        m_inputs.clear();
        for (const std::string& path : paths) {
            m_inputs.push_back(std::make_unique<Input>());
            Input& f = *m_inputs.back();
            if (!f.file.Open(path, error) || !CheckInput(f, seen, duplicates, error)) return false;
            m_sorted = m_sorted && f.sorted;
        }
        if (!duplicates.empty()) {
            // Duplicates arrive in file order, while TaskRanges needs ascending numbers without
            // repeats to find its ranges.
            std::sort(duplicates.begin(), duplicates.end());
            duplicates.erase(std::unique(duplicates.begin(), duplicates.end()), duplicates.end());
            error = "tasks given more than once: " + TaskRanges(duplicates);
            return false;
        }
        std::vector<uint64_t> missing;
        uint64_t missingCount = 0;
        for (uint64_t t = 0; t < m_x.tasks; ++t) {
            if (seen[t]) continue;
            // The count covers every gap, but only the first 10000 are listed; the message is cut
            // far shorter anyway.
            ++missingCount;
            if (missing.size() < 10000) missing.push_back(t);
        }
        if (missingCount) {
            error = std::to_string(missingCount) + " of " + std::to_string(m_x.tasks) +
                    " tasks missing: " + TaskRanges(missing);
            return false;
        }
        return true;
    });
}

namespace {

// The next record of an input Check has passed, from its file again or from
// what it held; false at its end, or with error when the file has changed.
template <typename In>
bool NextRecord(const Experiment& x, In& f, std::string& error)
{
    // Cleared first, so that an input at its end or at a fault is no longer picked by Merge. Both
    // cases return false and only a filled error tells them apart, so error must be empty on
    // entry.
    f.has = false;
    if (!f.file.Rewindable()) {
        if (f.next == f.held.size()) return false;
        f.current = f.held[f.next++];
        return f.has = true;
    }
    std::string line, why;
    const RawFile::Read r = f.file.Next(line);
    if (r == RawFile::Read::kEnd) return false;
    // Check accepted every line, so a torn, overlong or invalid one now means different contents.
    // Just a failed read keeps its own message.
    if (r != RawFile::Read::kLine || ParseRawLine(x, line, f.current, why) != RawCheck::kValid) {
        error = r == RawFile::Read::kFailed ? f.file.Failure()
                                            : QuotedPath(f.file.Path()) + ": changed while it was being read";
        return false;
    }
    return f.has = true;
}

}  // namespace

bool RawSummary::Merge(const std::function<void(const RawRecord&)>& add, std::string& error)
{
    // Every file in task order: a merge, holding one line per file.
    for (auto& f : m_inputs) {
        // Loads the first record of each file, so that the loop below can compare them. An empty
        // file simply has none and takes no part.
        if (f->file.Rewindable() && !f->file.Rewind(error)) return false;
        if (!NextRecord(m_x, *f, error) && !error.empty()) return false;
    }
    for (;;) {
        // Takes the smallest current task and advances only the file it came from: files with
        // tasks 0, 2 and 1, 3 give 0, 1, 2, 3. Ties cannot arise from what Check passed, since it
        // refuses duplicates.
        Input* best = nullptr;
        for (auto& f : m_inputs)
            if (f->has && (!best || f->current.task < best->current.task)) best = f.get();
        if (!best) return true;
        add(best->current);
        if (!NextRecord(m_x, *best, error) && !error.empty()) return false;
    }
}

bool RawSummary::Gather(const std::function<void(const RawRecord&)>& add, std::string& error)
{
    // Lines out of order within a file: every record held, then in task order.
    std::vector<RawRecord> all(m_x.tasks);
    // Each record goes into the slot of its task number, which puts them in order without sorting.
    for (auto& f : m_inputs) {
        if (f->file.Rewindable() && !f->file.Rewind(error)) return false;
        while (NextRecord(m_x, *f, error)) all[f->current.task] = f->current;
        if (!error.empty()) return false;
        // A fresh vector gives the memory back, which clear() would not.
        f->held = std::vector<RawRecord>();
    }
    for (const RawRecord& r : all) add(r);
    return true;
}

bool RawSummary::Rows(const std::function<void(SummaryRow&&)>& row, std::string& error)
{
    return Guarded(error, [&] {
        // A message left from earlier would make the normal end of a file look like a failure.
        error.clear();
        SummaryRows rows(m_x);
        const auto add = [&](const RawRecord& r) {
            if (auto done = rows.Add(r)) row(std::move(*done));
        };
        if (!(m_sorted ? Merge(add, error) : Gather(add, error))) return false;
        // A row comes out when the next point begins, and nothing follows the last point, so it
        // has to be asked for.
        if (auto last = rows.Finish()) row(std::move(*last));
        return true;
    });
}

std::optional<SummaryTable> SummarizeRawFiles(const Experiment& x, const std::vector<std::string>& paths,
                                              std::string& error)
{
    RawSummary summary(x);
    SummaryTable table = SummaryColumns(x);
    if (!summary.Check(paths, error) ||
        !summary.Rows([&](SummaryRow&& r) { table.rows.push_back(std::move(r)); }, error))
        return std::nullopt;
    return table;
}

std::string TaskRanges(const std::vector<uint64_t>& t, size_t limit)
{
    std::string out;
    // Each turn takes the longest run of consecutive numbers: 3, 7, 8, 9, 12 gives "3, 7-9, 12".
    // The length is tested before a range is added, so the text may pass the limit by one range
    // and the closing dots.
    for (size_t i = 0; i < t.size();) {
        size_t k = i;
        while (k + 1 < t.size() && t[k + 1] == t[k] + 1) ++k;
        if (!out.empty()) out += ", ";
        if (out.size() > limit) {
            out += "...";
            break;
        }
        out += std::to_string(t[i]);
        if (k > i) out += "-" + std::to_string(t[k]);
        i = k + 1;
    }
    return out;
}
