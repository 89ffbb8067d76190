#pragma once
// The run state line's events per second, on the desktop and on the page:
// handled events per wall-clock second, measured over at least 0.2 s so the
// figure holds still long enough to be read; a new run starts it afresh.
#include <cstdint>

class CEventRate {
public:
    // The rate as things stand at nowMs (a steady clock's milliseconds),
    // with events handled so far.
    double Sample(uint64_t events, double nowMs);

private:
    uint64_t m_events = 0;
    double m_time = 0;
    double m_rate = 0;
};
