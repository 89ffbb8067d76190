#pragma once
#include <cstdint>

// Milliseconds to send bits at kbps (1 kbps = 1024 bit/s), 0 at a rate of 0:
// CSimulation::TransmitTime, in a header of its own for the inline code of
// sources and protocols, which needs nothing else of the simulation.
inline double TransmitTime(int32_t kbps, int32_t bits)
{
    if (kbps == 0) return 0.0;
    // 32-bit products, as the rest of the system counts on; the inputs are
    // limited so that they cannot overflow.
    const int32_t num = bits * 1000;
    const int32_t den = kbps * 1024;
    return static_cast<double>(num) / static_cast<double>(den);
}
