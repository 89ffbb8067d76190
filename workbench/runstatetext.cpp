#include "workbench/runstatetext.h"

#include <vector>

#include "core/simevent.h"

namespace {

std::string RateText(double rate)
{
    if (rate >= 1e6) return FixedText(rate / 1e6, 2) + " M";
    if (rate >= 1e3) return FixedText(rate / 1e3, 1) + " k";
    return FixedText(rate, 0);
}

// A simulated time in ms; a long one in seconds as well, to be read at a glance.
std::string TimeText(double ms)
{
    std::string text = FixedText(ms, 3) + " ms";
    if (ms >= 1e6) text += " (" + FixedText(ms / 1000, 3) + " s)";
    return text;
}

}  // namespace

std::string RunStateText(const RunStatus& s, double eventsPerSecond)
{
    std::vector<std::string> parts;
    if (s.trial > 0) {
        std::string trial = "Trial " + std::to_string(s.trial) + " of " + std::to_string(s.trials);
        if (s.hasLoad) trial += ", load " + FixedText(s.load, 2);
        parts.push_back(trial);
    }
    if (s.batchRuns > 0 && s.state != RunState::kStopped)
        parts.push_back("Run " + std::to_string(s.batchRun) + " of " + std::to_string(s.batchRuns));
    const std::string clock = "t = " + TimeText(s.time);
    const bool held = s.held && (s.state == RunState::kRunning || s.state == RunState::kWaiting);
    switch (held ? RunState::kRunning : s.state) {
    case RunState::kStopped:
        parts.push_back("Stopped");
        // The displays still show the last run: which one, and how long it ran.
        if (s.run > 0) parts.push_back("run " + std::to_string(s.run) + " on screen: " + TimeText(s.time));
        break;
    case RunState::kPaused:
        parts.push_back("Paused");
        parts.push_back(clock);
        if (s.runEvents > 0)
            parts.push_back(std::to_string(s.runEvents) + (s.runEvents == 1 ? " event" : " events") + " handled");
        if (s.hasNext)
            parts.push_back(std::string("next: ") + EventKindName(s.nextKind) + " of source " +
                            std::to_string(int64_t{s.nextSource} + 1));
        break;
    case RunState::kWaiting:
        parts.push_back("Waiting (delay " + std::to_string(s.delayMs) + " ms)");
        parts.push_back(clock);
        break;
    case RunState::kRunning:
        // A dialog's own loop runs inside the run's: no event is handled until it closes.
        parts.push_back(held ? "Held while a dialog is open" : "Running");
        parts.push_back(clock);
        break;
    }
    if ((s.state == RunState::kRunning || s.state == RunState::kWaiting) && !held)
        parts.push_back(RateText(eventsPerSecond) + " events/s");
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : "  |  ") + p;
    return text;
}
