/*
 * Computes summary rows from runs and carries the table to and from CSV. SummaryRows collects the
 * records of one point at a time and turns them into a mean and a confidence half-width per
 * measure. The CSV layout is the axes, then replications and errors, then each measure with its
 * _ci95 column beside it; writer and reader both depend on that order. A statistic that could not
 * be computed is an empty optional in memory and an empty cell in the file.
 */
#include "summarytable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/simulation.h"
#include "csv.h"
#include "inputfile.h"
#include "tquantile.h"

using nlohmann::json;

namespace {

std::string Number(double d) { return RoundTripText(d); }

// An axis value as its cell shows it.
std::string ValueText(const json& v)
{
    // Strings go out without JSON quotes, and floating-point values take the same form as the
    // measures. What is left, integers for example, is written as JSON, with invalid UTF-8
    // replaced because the writer would otherwise throw.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number_float()) return Number(v.get<double>());
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool ReadCount(const std::string& text, uint64_t& value)
{
    // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so stoull cannot
    // overflow. The digit test also keeps out "-1", which stoull would accept and wrap around.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoull(text);
    return true;
}

}  // namespace

int SummaryTable::Axis(std::string_view name) const
{
    for (size_t i = 0; i < axes.size(); ++i)
        if (axes[i] == name) return static_cast<int>(i);
    return -1;
}

int SummaryTable::Measure(std::string_view name) const
{
    for (size_t i = 0; i < measures.size(); ++i)
        if (measures[i] == name) return static_cast<int>(i);
    return -1;
}

bool ReadSummaryNumber(std::string_view text, double& v)
{
    // Blanks around the number are allowed, but a cell of nothing else is not a number. After this
    // the text has at least one character.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
#ifdef __EMSCRIPTEN__
    // That build's library has no floating-point from_chars; a WebAssembly
    // module runs in the C locale, where strtod reads the same numbers.
    const std::string s(text);
    // strtod takes a leading plus sign and hexadecimal, from_chars does not; refusing them here
    // makes both builds accept the same files.
    if (s.empty() || s[0] == '+' || s.find_first_of("xX") != std::string::npos) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(v);
#else
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up, so "1.5s" fails. "inf" and "nan" do parse, and isfinite
    // turns them away.
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(v);
#endif
}

bool SummaryTable::IsNumericAxis(size_t axis) const
{
    // A table without rows has no numeric axis, and a single cell that is empty or not a number
    // makes the axis one of text.
    if (axis >= axes.size() || rows.empty()) return false;
    double v;
    for (const SummaryRow& row : rows)
        if (!ReadSummaryNumber(row.values[axis], v)) return false;
    return true;
}

SummaryTable SummaryColumns(const Experiment& x)
{
    SummaryTable t;
    for (const ExperimentAxis& a : x.axes) t.axes.push_back(a.key);
    for (const char* m : kSummaryMeasures) t.measures.push_back(m);
    return t;
}

std::string SummaryCsvHeader(const SummaryTable& t)
{
    std::string h;
    // An axis "lambda" and a measure "m" give "lambda,replications,errors,m,m_ci95".
    // ReadSummaryCsv looks for these very names and suffixes.
    for (const std::string& a : t.axes) h += CsvField(a) + ",";
    h += "replications,errors";
    for (const std::string& m : t.measures) h += "," + CsvField(m) + "," + CsvField(m + "_ci95");
    return h + "\n";
}

void AppendSummaryCsvRow(const SummaryRow& row, std::string& out)
{
    for (const std::string& v : row.values) out += CsvField(v) + ",";
    out += std::to_string(row.replications) + "," + std::to_string(row.errors);
    for (size_t i = 0; i < row.mean.size(); ++i) {
        out += ",";
        // A missing value leaves its cell empty, not 0, but the comma is still written so that
        // later columns stay in place.
        if (row.mean[i]) out += Number(*row.mean[i]);
        out += ",";
        if (row.ci95[i]) out += Number(*row.ci95[i]);
    }
    out += "\n";
}

std::optional<SummaryTable> ReadSummaryCsv(std::string_view text, std::string& error)
{
    auto records = ReadCsvRecords(text, error);
    if (!records) return std::nullopt;
    // Blank lines (the one after the last row, say) are no rows.
    std::vector<std::vector<std::string>>& rec = *records;
    // A blank line is read as one empty field. No real row looks like that, since even a table
    // without axes has the two count columns.
    rec.erase(std::remove_if(rec.begin(), rec.end(),
                             [](const std::vector<std::string>& r) { return r.size() == 1 && r[0].empty(); }),
              rec.end());
    if (rec.empty()) {
        error = "the file is empty";
        return std::nullopt;
    }
    const std::vector<std::string>& header = rec[0];
    size_t reps = 0;
    while (reps < header.size() && header[reps] != "replications") ++reps;
    // The position of "replications" is also the number of axes, as they all stand before it.
    // Reaching the end without finding it fails here too.
    if (reps + 1 >= header.size() || header[reps + 1] != "errors") {
        error = "the first line has no \"replications\" and \"errors\" columns; it is not a summary";
        return std::nullopt;
    }
    SummaryTable t;
    t.axes.assign(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(reps));
    // Measures come in pairs, so the step is two. The message counts columns from 1, as a person
    // would.
    for (size_t c = reps + 2; c < header.size(); c += 2) {
        if (c + 1 >= header.size() || header[c + 1] != header[c] + "_ci95") {
            const std::string name = QuoteForMessage(header[c], 60);
            error = "column " + std::to_string(c + 1) + " (" + name + ") has no " + name + "_ci95 beside it";
            return std::nullopt;
        }
        t.measures.push_back(header[c]);
    }
    for (size_t r = 1; r < rec.size(); ++r) {
        const std::vector<std::string>& cells = rec[r];
        // Row 1 is the first one after the header; the blank lines removed above are not counted.
        const std::string at = "row " + std::to_string(r);
        if (cells.size() != header.size()) {
            error = at + " has " + std::to_string(cells.size()) + " fields, the header " +
                    std::to_string(header.size());
            return std::nullopt;
        }
        SummaryRow row;
        row.values.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(reps));
        if (!ReadCount(cells[reps], row.replications) || !ReadCount(cells[reps + 1], row.errors)) {
            error = at + ": replications and errors must be whole numbers";
            return std::nullopt;
        }
        // The distance from the replications column tells the two kinds apart: 2, 4, 6 are means
        // and 3, 5, 7 their _ci95. Empty cells are pushed as well, which keeps mean and ci95 in
        // step with measures.
        for (size_t c = reps + 2; c < cells.size(); ++c) {
            std::optional<double> v;
            double d;
            if (!cells[c].empty() && !ReadSummaryNumber(cells[c], d)) {
                error = at + ", " + QuoteForMessage(header[c], 60) + ": not a number";
                return std::nullopt;
            }
            if (!cells[c].empty()) v = d;
            ((c - reps) % 2 == 0 ? row.mean : row.ci95).push_back(v);
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

SummaryRows::SummaryRows(const Experiment& x)
    : m_x(x)
{}

// Tasks are numbered point by point: with 3 replications, tasks 0 to 2 are point 0 and 3 to 5
// point 1. Records must come in that order, since going back to an earlier point would start a
// second row for it.
std::optional<SummaryRow> SummaryRows::Add(const RawRecord& r)
{
    std::optional<SummaryRow> done;
    const uint64_t point = r.task / m_x.replications;
    // Row reads the values gathered so far, so it has to run before they are cleared. The test of
    // m_total keeps the very first record from closing a point that has no runs.
    if (point != m_point && m_total > 0) done = Row();
    if (point != m_point) {
        m_total = m_errors = 0;
        m_values.clear();
    }
    m_point = point;
    m_total += 1;
    // A refused run counts among the replications and the errors but adds no measures, so the
    // statistics rest on the remaining runs alone.
    if (r.refused)
        m_errors += 1;
    else
        m_values.insert(m_values.end(), r.measures, r.measures + kSummaryMeasureCount);
    return done;
}

std::optional<SummaryRow> SummaryRows::Finish()
{
    // Covers the case that no record was ever added. Because the state is emptied below, a second
    // call returns nothing as well.
    if (m_total == 0) return std::nullopt;
    SummaryRow row = Row();
    m_total = m_errors = 0;
    m_values.clear();
    return row;
}

SummaryRow SummaryRows::Row() const
{
    SummaryRow row;
    const std::vector<size_t> idx = PointIndices(m_x, m_point);
    for (size_t i = 0; i < m_x.axes.size(); ++i) row.values.push_back(ValueText(m_x.axes[i].values[idx[i]]));
    row.replications = m_total;
    row.errors = m_errors;
    row.mean.resize(kSummaryMeasureCount);
    row.ci95.resize(kSummaryMeasureCount);
    // The values lie run after run in one flat list, so measure i of run k is at k *
    // kSummaryMeasureCount + i. When every run was refused, n is 0 and all statistics stay empty.
    const size_t n = m_values.size() / kSummaryMeasureCount;
    for (int i = 0; i < kSummaryMeasureCount && n > 0; ++i) {
        double sum = 0;
        for (size_t k = 0; k < n; ++k) sum += m_values[k * kSummaryMeasureCount + i];
        const double mean = sum / static_cast<double>(n);
        row.mean[i] = mean;
        // One value has no spread and n - 1 would divide by zero, so there is a mean without an
        // interval.
        if (n > 1) {
            double ss = 0;
            for (size_t k = 0; k < n; ++k) {
                const double d = m_values[k * kSummaryMeasureCount + i] - mean;
                ss += d * d;
            }
            // The sample deviation divides by n - 1. Values 2, 4 and 6 have mean 4 and squares
            // summing to 8, so sd is 2 and the half-width is StudentT975(2) * 2 / sqrt(3).
            const double sd = std::sqrt(ss / static_cast<double>(n - 1));
            row.ci95[i] = StudentT975(n - 1) * sd / std::sqrt(static_cast<double>(n));
        }
    }
    return row;
}
