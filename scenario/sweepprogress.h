#pragma once
// The plain progress line of `tarno-cli sweep` on standard error, as the
// sweep writes it and as the desktop's experiment window reads it back:
//   tasks D/T  running R  elapsed Es  left Ls
// with "left ?" while no task has finished to tell from (a line without
// "running R" is read too). Also what the sweep knows to write it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SweepProgress {
    int64_t done = 0;
    int64_t total = 0;
    int64_t elapsed = 0;   // seconds
    int64_t left = 0;      // seconds, estimated; -1: not known yet
    int64_t running = -1;  // tasks under way; -1: not said
};

// The line, without its '\n'.
std::string SweepProgressLine(const SweepProgress& progress);
// A line of that form (blanks around it allowed), or nothing.
std::optional<SweepProgress> ParseSweepProgress(std::string_view line);

// What a running sweep knows of its progress.
struct SweepProgressState {
    uint64_t total = 0;            // tasks this sweep runs
    uint64_t written = 0;          // their lines written, in task order
    uint64_t finished = 0;         // results come back, written or waiting for an earlier task
    double finishedSeconds = 0;    // the run times of those
    std::vector<double> underway;  // how long each task under way has run, s
    int workers = 1;
};

// Seconds left, from the work done: the tasks not yet started take the
// mean time of those finished, the tasks under way what they lack of it,
// shared among the workers; never less than the longest single part.
// Negative while nothing has finished.
double EstimateSecondsLeft(const SweepProgressState& s);
// The line for a state, elapsed seconds and an estimate (negative: unknown).
std::string SweepProgressLine(const SweepProgressState& s, double elapsed, double left);
