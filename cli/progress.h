#pragma once
// A sweep's progress on standard error: a bar when it is a terminal, else
// the plain line of scenario/sweepprogress.h (which the desktop's
// experiment window reads), from the first second on, even before a task
// has finished, at most once a second.
#include <chrono>
#include <cstdint>

#include "scenario/sweepprogress.h"

class Progress {
public:
    explicit Progress(uint64_t total);
    // Shown when enough time has passed since the last, or when last.
    void Update(SweepProgressState s, bool last = false);

private:
    using Clock = std::chrono::steady_clock;
    uint64_t m_total;
    bool m_tty;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_shown = Clock::now() - std::chrono::hours(1);
};
