#include "workbench/rununtil.h"

#include "core/runsession.h"

double RunUntilSuggestion(bool running, double now) { return running ? now + 100000 : 100000; }

uint64_t RunUntilEventSuggestion(bool running, uint64_t runEvents) { return running ? runEvents + 1000 : 1000; }

std::optional<std::string> RunUntilRefusal(bool running, double now, double ms)
{
    if (!running || !(ms < now)) return std::nullopt;
    return "The run is at " + FixedText(now, 3) + " ms already; Run Until needs a later time.";
}

std::optional<std::string> RunUntilEventRefusal(bool running, uint64_t runEvents, uint64_t n)
{
    if (!running || n > runEvents) return std::nullopt;
    return "The run has handled " + std::to_string(runEvents) + " events already; Run Until Event needs a larger number.";
}
