#include "runspeed.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "core/runcontrol.h"

namespace {

// Events a second at each paced place. Those of a watched delay are the
// rates of whole-ms delays (500, 200, 100, 50, 30 ms).
constexpr double kRates[] = {2,    5,    10,   20,    1000.0 / 30, 50,    100,    200,    500,
                             1000, 2000, 5000, 10000, 20000,       50000, 100000, 200000, 500000};
constexpr int kRateCount = static_cast<int>(std::size(kRates));

RunSpeed OfRate(double rate)
{
    RunSpeed s;
    const double ms = 1000 / rate;
    if (IsWatchedDelay(static_cast<int32_t>(std::lround(ms))))
        s.delayMs = static_cast<int32_t>(std::lround(ms));
    else
        s.pace = rate;
    return s;
}

std::string Grouped(double value)
{
    // Whole numbers with a comma every three digits; two digits of a small one.
    if (value < 10) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2g", value);
        return text;
    }
    std::string digits = std::to_string(static_cast<long long>(std::llround(value)));
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    return digits;
}

}  // namespace

int SpeedPositions() { return kRateCount + 2; }

RunSpeed SpeedAt(int position)
{
    if (position <= 0) {
        RunSpeed s;
        s.oneAtATime = true;
        return s;
    }
    if (position > kRateCount) return RunSpeed();
    return OfRate(kRates[position - 1]);
}

int PositionOf(const RunSpeed& speed)
{
    if (speed.oneAtATime) return 0;
    const double rate = EventsPerSecond(speed);
    if (rate <= 0) return SpeedPositions() - 1;
    int best = 0;
    for (int i = 1; i < kRateCount; ++i)
        if (std::fabs(std::log(kRates[i] / rate)) < std::fabs(std::log(kRates[best] / rate))) best = i;
    return best + 1;
}

RunSpeed SpeedOfDelay(double ms)
{
    RunSpeed s;
    if (!(ms > 0)) return s;
    if (ms >= kWatchedDelayMs) {
        s.delayMs = static_cast<int32_t>(std::lround(ms));
        return s;
    }
    // Kept as typed where it is whole, so that the field shows it again.
    if (ms >= 1 && ms == std::floor(ms)) s.delayMs = static_cast<int32_t>(ms);
    s.pace = 1000 / ms;
    return s;
}

double EventsPerSecond(const RunSpeed& speed)
{
    if (speed.oneAtATime) return 0;
    if (IsWatchedDelay(speed.delayMs)) return 1000.0 / speed.delayMs;
    return speed.pace;
}

std::string SpeedText(const RunSpeed& speed)
{
    if (speed.oneAtATime) return "one event at a time (F5)";
    const double rate = EventsPerSecond(speed);
    if (rate <= 0) return "full speed";
    return "about " + Grouped(rate) + " events/s";
}

std::string DelayText(const RunSpeed& speed)
{
    if (speed.oneAtATime || speed.delayMs > 0 || speed.pace <= 0) return std::to_string(speed.delayMs);
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", 1000 / speed.pace);
    return text;
}
