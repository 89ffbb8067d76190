#pragma once
// The summary of an experiment: one row per point, in point order, with the
// axis values, how many replications there were and how many were refused,
// then each measure's mean and the half-width of its 95 % confidence
// interval. tarno-cli writes it as CSV; the desktop chart draws it, whether
// it comes from raw lines or from a summary file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "experiment.h"
#include "rawfile.h"

struct SummaryRow {
    std::vector<std::string> values;  // each axis value as its cell shows it, unquoted
    uint64_t replications = 0;
    uint64_t errors = 0;
    // One of each per measure. No mean when every replication was refused,
    // no interval either when only one was not.
    std::vector<std::optional<double>> mean, ci95;
};

struct SummaryTable {
    std::vector<std::string> axes;      // the axis keys, outermost first
    std::vector<std::string> measures;  // "throughput_pct", ...
    std::vector<SummaryRow> rows;

    // Index of an axis or a measure by its name, or -1.
    int Axis(std::string_view name) const;
    int Measure(std::string_view name) const;
    // Every row's value of the axis reads as a finite number.
    bool IsNumericAxis(size_t axis) const;
};

// A finite number written in the summary's way (shortest round trip; blanks
// around it are allowed), read back.
bool ReadSummaryNumber(std::string_view text, double& value);

// The axes and measures of an experiment's summary, without rows.
SummaryTable SummaryColumns(const Experiment& experiment);

// The CSV form: the header line and one row's line, each ending in '\n'.
std::string SummaryCsvHeader(const SummaryTable& table);
void AppendSummaryCsvRow(const SummaryRow& row, std::string& out);

// Reads a summary CSV as SummaryCsvHeader and AppendSummaryCsvRow write it
// (any axes and measures); nothing, with error naming the row or column,
// when it is not one.
std::optional<SummaryTable> ReadSummaryCsv(std::string_view text, std::string& error);

// Records in task order become rows, one point at a time.
class SummaryRows {
public:
    explicit SummaryRows(const Experiment& experiment);
    // The row of the point before, once r starts the next point.
    std::optional<SummaryRow> Add(const RawRecord& r);
    // The row of the last point (nothing when no record came).
    std::optional<SummaryRow> Finish();

private:
    SummaryRow Row() const;

    const Experiment& m_x;
    uint64_t m_point = 0;
    uint64_t m_total = 0, m_errors = 0;
    std::vector<double> m_values;  // one point's measures, replication after replication
};
