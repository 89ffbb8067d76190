#pragma once
// The summary of raw files: every line checked (of this experiment, valid,
// each task once, none missing) before any row is made, then the rows in
// point order.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "experiment.h"
#include "rawfile.h"
#include "summarytable.h"

class RawSummary {
public:
    explicit RawSummary(const Experiment& experiment);
    ~RawSummary();

    // Reads every line of every file once and checks it; false with one line
    // in error naming the file and line, the duplicate or the missing tasks.
    // A file that cannot be read again (a pipe, /dev/stdin) keeps its
    // records in memory; a regular file is read again by Rows.
    bool Check(const std::vector<std::string>& paths, std::string& error);
    // After Check: every row in point order, given to row; false with error
    // when a file has changed in between.
    bool Rows(const std::function<void(SummaryRow&&)>& row, std::string& error);

private:
    struct Input;
    bool CheckInput(Input& in, std::vector<bool>& seen, std::vector<uint64_t>& duplicates, std::string& error);
    bool Merge(const std::function<void(const RawRecord&)>& add, std::string& error);
    bool Gather(const std::function<void(const RawRecord&)>& add, std::string& error);

    const Experiment& m_x;
    std::vector<std::unique_ptr<Input>> m_inputs;
    bool m_sorted = true;
};

// The whole table of raw files (the chart's way); nothing, with error.
std::optional<SummaryTable> SummarizeRawFiles(const Experiment& experiment, const std::vector<std::string>& paths,
                                              std::string& error);

// Task numbers as ranges ("3, 7-9, 12"), at most about limit characters.
std::string TaskRanges(const std::vector<uint64_t>& sortedTasks, size_t limit = 200);
