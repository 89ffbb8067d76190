#pragma once
// A sweep's progress on standard error: a bar when it is a terminal, else
// the plain line of scenario/sweepprogress.h at most once a second.
#include <chrono>
#include <cstdint>

class Progress {
public:
    explicit Progress(uint64_t total);
    // Shown when enough time has passed since the last, or when last.
    void Update(uint64_t done, bool last = false);

private:
    using Clock = std::chrono::steady_clock;
    uint64_t m_total;
    bool m_tty;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_shown = Clock::now() - std::chrono::hours(1);
};
