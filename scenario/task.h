#pragma once
// One task of an experiment, run in the present process.
#include <cstdint>
#include <string>

#include "experiment.h"

// Puts every process-wide object of the core back as a fresh process has it
// (no sources, empty queue, default settings, generator at state 1).
void ResetProcessState();

struct TaskLine {
    std::string text;  // the raw JSON line, without the newline
    bool refused = false;
};
// Runs task k from a fresh process state and returns its raw line. Never
// throws: a failure is the task's error, and the line says so as a refusal.
TaskLine RunTask(const Experiment& experiment, uint64_t task);

// The measures of a raw line that the summary averages, in column order.
inline constexpr const char* kSummaryMeasures[] = {"throughput_pct", "offered_pct",   "throughput_kbps", "delivered",
                                                   "dropped",        "retransmitted", "mean_delay_ms"};
inline constexpr int kSummaryMeasureCount = 7;
