#pragma once
// The plain progress line of `tarno-cli sweep` on standard error, as the
// sweep writes it and as the desktop's experiment window reads it back:
// "tasks D/T  elapsed Es  left Ls".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SweepProgress {
    int64_t done = 0;
    int64_t total = 0;
    int64_t elapsed = 0;  // seconds
    int64_t left = 0;     // seconds, estimated
};

// The line, without its '\n'.
std::string SweepProgressLine(const SweepProgress& progress);
// A line of that form (blanks around it allowed), or nothing.
std::optional<SweepProgress> ParseSweepProgress(std::string_view line);
