#include "summary.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <new>
#include <ostream>

#include "core/simulation.h"
#include "inputfile.h"
#include "tquantile.h"

using nlohmann::json;

RawRead ReadRawLine(std::istream& in, std::string& line)
{
    line.clear();
    std::streambuf* sb = in.rdbuf();
    bool any = false;
    bool tooLong = false;
    for (;;) {
        const int c = sb->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            if (tooLong) return RawRead::kTooLong;
            return any ? RawRead::kTorn : RawRead::kEnd;
        }
        any = true;
        if (c == '\n') return tooLong ? RawRead::kTooLong : RawRead::kLine;
        if (line.size() >= kMaxRawLineBytes) {
            tooLong = true;
            line.clear();
            line.shrink_to_fit();
            continue;
        }
        if (!tooLong) line.push_back(static_cast<char>(c));
    }
}

RawCheck ParseRawLine(const Experiment& x, const std::string& line, RawRecord& r, std::string& why)
{
    json j;
    try {
        j = json::parse(line);
    } catch (const json::exception&) {
        why = "not a JSON line";
        return RawCheck::kInvalid;
    }
    if (!j.is_object() || !j.contains("experiment") || !j["experiment"].is_string()) {
        why = "not a raw line of an experiment";
        return RawCheck::kInvalid;
    }
    if (j["experiment"].get<std::string>() != x.id) {
        why = "of experiment " + QuoteForMessage(j["experiment"].get<std::string>(), 40) + ", not " + x.id;
        return RawCheck::kOtherExperiment;
    }
    const json& task = j.contains("task") ? j["task"] : json();
    if (!task.is_number_unsigned() || task.get<uint64_t>() >= x.tasks) {
        why = "task must be a task number 0 to " + std::to_string(x.tasks - 1);
        return RawCheck::kInvalid;
    }
    r.task = task.get<uint64_t>();
    const TaskPlace place = PlaceOfTask(x, r.task);
    if (!j.contains("point") || j["point"] != place.point || !j.contains("replication") ||
        j["replication"] != place.replication || !j.contains("state") || j["state"] != place.state) {
        why = "point, replication or state do not belong to task " + std::to_string(r.task);
        return RawCheck::kInvalid;
    }
    if (!j.contains("error") || !(j["error"].is_null() || j["error"].is_string())) {
        why = "error must be null or a text";
        return RawCheck::kInvalid;
    }
    r.refused = j["error"].is_string();
    for (int i = 0; i < kSummaryMeasureCount; ++i) {
        const char* name = kSummaryMeasures[i];
        if (!j.contains(name) || !j[name].is_number()) {
            why = std::string(name) + " must be a number";
            return RawCheck::kInvalid;
        }
        r.measures[i] = j[name].get<double>();
    }
    return RawCheck::kValid;
}

std::string TaskRanges(const std::vector<uint64_t>& t, size_t limit)
{
    std::string out;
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

namespace {

std::string Number(double d) { return RoundTripText(d); }

std::string CsvCell(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::string ValueCell(const json& v)
{
    if (v.is_string()) return CsvCell(v.get<std::string>());
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number_float()) return Number(v.get<double>());
    return CsvCell(v.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Rows of the summary, one point at a time in point order.
class RowWriter {
public:
    RowWriter(const Experiment& x, std::ostream& out)
        : m_x(x),
          m_out(out)
    {}

    void Header()
    {
        std::string h;
        for (const ExperimentAxis& a : m_x.axes) h += CsvCell(a.key) + ",";
        h += "replications,errors";
        for (const char* m : kSummaryMeasures) h += std::string(",") + m + "," + m + "_ci95";
        m_out << h << "\n";
    }

    // Records come in task order.
    void Add(const RawRecord& r)
    {
        const uint64_t point = r.task / m_x.replications;
        if (point != m_point) Flush();
        m_point = point;
        m_total += 1;
        if (r.refused) {
            m_errors += 1;
            return;
        }
        m_values.insert(m_values.end(), r.measures, r.measures + kSummaryMeasureCount);
    }

    void Flush()
    {
        if (m_total == 0) return;
        std::string row;
        const std::vector<size_t> idx = PointIndices(m_x, m_point);
        for (size_t i = 0; i < m_x.axes.size(); ++i) row += ValueCell(m_x.axes[i].values[idx[i]]) + ",";
        row += std::to_string(m_total) + "," + std::to_string(m_errors);
        const size_t n = m_values.size() / kSummaryMeasureCount;
        for (int i = 0; i < kSummaryMeasureCount; ++i) {
            row += ",";
            if (n == 0) {
                row += ",";
                continue;
            }
            double sum = 0;
            for (size_t k = 0; k < n; ++k) sum += m_values[k * kSummaryMeasureCount + i];
            const double mean = sum / static_cast<double>(n);
            row += Number(mean) + ",";
            if (n > 1) {
                double ss = 0;
                for (size_t k = 0; k < n; ++k) {
                    const double d = m_values[k * kSummaryMeasureCount + i] - mean;
                    ss += d * d;
                }
                const double sd = std::sqrt(ss / static_cast<double>(n - 1));
                row += Number(StudentT975(n - 1) * sd / std::sqrt(static_cast<double>(n)));
            }
        }
        m_out << row << "\n";
        m_total = m_errors = 0;
        m_values.clear();
    }

private:
    const Experiment& m_x;
    std::ostream& m_out;
    uint64_t m_point = 0;
    uint64_t m_total = 0, m_errors = 0;
    std::vector<double> m_values;  // one point's measures, replication after replication
};

struct Input {
    std::string path;
    std::unique_ptr<std::ifstream> in;
    uint64_t line = 0;
    bool sorted = true;
    bool has = false;
    RawRecord current;
};

bool Open(Input& f, std::string& error)
{
    f.in = std::make_unique<std::ifstream>();
    f.line = 0;
    return OpenInputStream(f.path, *f.in, error);
}

// The next valid record of a file that the first pass has checked.
bool Next(const Experiment& x, Input& f)
{
    std::string line, why;
    for (;;) {
        const RawRead r = ReadRawLine(*f.in, line);
        if (r == RawRead::kEnd) return f.has = false;
        ++f.line;
        if (ParseRawLine(x, line, f.current, why) == RawCheck::kValid) return f.has = true;
    }
}

bool Summarize(const Experiment& x, const std::vector<std::string>& paths, std::ostream& out, std::string& error)
{
    if (paths.empty()) {
        error = "no raw file to summarize";
        return false;
    }
    // First pass: every line valid, of this experiment, each task once.
    std::vector<bool> seen(x.tasks, false);
    std::vector<uint64_t> duplicates;
    std::vector<Input> inputs(paths.size());
    std::string line, why;
    for (size_t i = 0; i < paths.size(); ++i) {
        Input& f = inputs[i];
        f.path = paths[i];
        if (!Open(f, error)) return false;
        bool first = true;
        uint64_t last = 0;
        for (;;) {
            const RawRead r = ReadRawLine(*f.in, line);
            if (r == RawRead::kEnd) break;
            ++f.line;
            const std::string at = QuotedPath(f.path) + ":" + std::to_string(f.line) + ": ";
            if (r == RawRead::kTooLong) {
                error = at + "line longer than " + std::to_string(kMaxRawLineBytes) + " bytes";
                return false;
            }
            if (r == RawRead::kTorn) {
                error = at + "incomplete last line (resume the sweep to complete it)";
                return false;
            }
            RawRecord rec;
            const RawCheck c = ParseRawLine(x, line, rec, why);
            if (c == RawCheck::kOtherExperiment) {
                error = at + "a line of another experiment (" + why + ")";
                return false;
            }
            if (c != RawCheck::kValid) {
                error = at + why;
                return false;
            }
            if (seen[rec.task]) {
                if (duplicates.size() < 1000) duplicates.push_back(rec.task);
            }
            seen[rec.task] = true;
            if (!first && rec.task <= last) f.sorted = false;
            first = false;
            last = rec.task;
        }
        if (f.in->bad()) {
            error = QuotedPath(f.path) + ": cannot be read";
            return false;
        }
    }
    if (!duplicates.empty()) {
        std::sort(duplicates.begin(), duplicates.end());
        duplicates.erase(std::unique(duplicates.begin(), duplicates.end()), duplicates.end());
        error = "tasks given more than once: " + TaskRanges(duplicates);
        return false;
    }
    std::vector<uint64_t> missing;
    uint64_t missingCount = 0;
    for (uint64_t t = 0; t < x.tasks; ++t) {
        if (seen[t]) continue;
        ++missingCount;
        if (missing.size() < 10000) missing.push_back(t);
    }
    if (missingCount) {
        error =
            std::to_string(missingCount) + " of " + std::to_string(x.tasks) + " tasks missing: " + TaskRanges(missing);
        return false;
    }
    seen = std::vector<bool>();

    RowWriter rows(x, out);
    rows.Header();
    const bool sorted = std::all_of(inputs.begin(), inputs.end(), [](const Input& f) { return f.sorted; });
    if (sorted) {
        // Every file in task order: a merge, holding one line per file.
        for (Input& f : inputs) {
            if (!Open(f, error)) return false;
            Next(x, f);
        }
        for (;;) {
            Input* best = nullptr;
            for (Input& f : inputs)
                if (f.has && (!best || f.current.task < best->current.task)) best = &f;
            if (!best) break;
            rows.Add(best->current);
            Next(x, *best);
        }
    } else {
        // Lines out of order within a file: every record held, then in task order.
        std::vector<RawRecord> all(x.tasks);
        for (Input& f : inputs) {
            if (!Open(f, error)) return false;
            while (Next(x, f)) all[f.current.task] = f.current;
        }
        for (const RawRecord& r : all) rows.Add(r);
    }
    rows.Flush();
    return true;
}

}  // namespace

bool SummarizeRaw(const Experiment& x, const std::vector<std::string>& rawPaths, std::ostream& out, std::string& error)
{
    try {
        return Summarize(x, rawPaths, out, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory while summarizing";
    } catch (const std::exception& e) {
        error = QuoteForMessage(e.what(), 300);
    }
    return false;
}
