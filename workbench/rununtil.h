#pragma once
// Run Until and Run Until Event as both editions ask them: the value each
// suggests, and the refusal of a time or count the run has passed already
// (which would pause at once, with nothing to show for it).
#include <cstdint>
#include <optional>
#include <string>

double RunUntilSuggestion(bool running, double now);
uint64_t RunUntilEventSuggestion(bool running, uint64_t runEvents);

// Nothing when the run may go on to ms (or to n events handled).
std::optional<std::string> RunUntilRefusal(bool running, double now, double ms);
std::optional<std::string> RunUntilEventRefusal(bool running, uint64_t runEvents, uint64_t n);
