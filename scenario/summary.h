#pragma once
// Raw lines of an experiment: reading them back, and the summary over them.
#include <cstdint>
#include <istream>
#include <string>

#include "experiment.h"
#include "task.h"

// The longest raw line read back; a longer one is not a line of a sweep.
inline constexpr size_t kMaxRawLineBytes = kMaxExperimentBytes + (1u << 16);

enum class RawRead { kEnd, kLine, kTorn, kTooLong };
// One line without its '\n'. kTorn: the file ends without one (the line is
// given); kTooLong: the line passes kMaxRawLineBytes (the rest of it is skipped).
RawRead ReadRawLine(std::istream& in, std::string& line);

struct RawRecord {
    uint64_t task = 0;
    bool refused = false;
    double measures[kSummaryMeasureCount] = {};
};

enum class RawCheck { kValid, kOtherExperiment, kInvalid };
// Checks a line against the experiment; why says what is wrong.
RawCheck ParseRawLine(const Experiment& experiment, const std::string& line, RawRecord& record, std::string& why);

// Missing task numbers as ranges ("3, 7-9, 12"), at most about limit characters.
std::string TaskRanges(const std::vector<uint64_t>& sortedTasks, size_t limit = 200);
