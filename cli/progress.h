#pragma once
// What a sweep knows of its progress, the time it still needs, and the
// plain line it writes for programs that follow it (the desktop's
// experiment window reads it):
//   tasks D/T  running R  elapsed Es  left Ls
// with "left ?" while no task has finished to tell from.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
inline double EstimateSecondsLeft(const SweepProgressState& s)
{
    if (s.finished == 0) return -1;
    const double mean = s.finishedSeconds / static_cast<double>(s.finished);
    const uint64_t busy = s.finished + s.underway.size();
    const uint64_t queued = s.total > busy ? s.total - busy : 0;
    double work = static_cast<double>(queued) * mean;
    double longest = queued > 0 ? mean : 0;
    for (const double age : s.underway) {
        const double rest = std::max(0.0, mean - age);
        work += rest;
        longest = std::max(longest, rest);
    }
    return std::max(work / std::max(1, s.workers), longest);
}

inline std::string SweepProgressLine(const SweepProgressState& s, double elapsed, double left)
{
    char buf[160];
    const long e = static_cast<long>(elapsed);
    if (left < 0)
        std::snprintf(buf, sizeof buf, "tasks %llu/%llu  running %zu  elapsed %lds  left ?",
                      static_cast<unsigned long long>(s.written), static_cast<unsigned long long>(s.total),
                      s.underway.size(), e);
    else
        std::snprintf(buf, sizeof buf, "tasks %llu/%llu  running %zu  elapsed %lds  left %lds",
                      static_cast<unsigned long long>(s.written), static_cast<unsigned long long>(s.total),
                      s.underway.size(), e, static_cast<long>(left + 0.5));
    return buf;
}
