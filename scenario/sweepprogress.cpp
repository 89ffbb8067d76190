/*
 * Estimates how long a sweep still needs, writes its progress as one line of text and reads such a
 * line back. A state goes through EstimateSecondsLeft first; the result is handed to the
 * SweepProgressLine that takes a state, which rounds it and leaves the text to the other overload.
 * The parser's helpers each shorten the same string_view from the front, so the order of its calls
 * is the grammar.
 */
#include "sweepprogress.h"

#include <algorithm>
#include <charconv>

std::string SweepProgressLine(const SweepProgress& p)
{
    std::string line = "tasks " + std::to_string(p.done) + "/" + std::to_string(p.total);
    if (p.running >= 0) line += "  running " + std::to_string(p.running);
    line += "  elapsed " + std::to_string(p.elapsed) + "s  left ";
    line += p.left < 0 ? std::string("?") : std::to_string(p.left) + "s";
    return line;
}

double EstimateSecondsLeft(const SweepProgressState& s)
{
    if (s.finished == 0) return -1;
    const double mean = s.finishedSeconds / static_cast<double>(s.finished);
    const uint64_t busy = s.finished + s.underway.size();
    // A total below the busy count would wrap the unsigned subtraction, so it counts as nothing
    // queued.
    const uint64_t queued = s.total > busy ? s.total - busy : 0;
    double work = static_cast<double>(queued) * mean;
    double longest = queued > 0 ? mean : 0;
    for (const double age : s.underway) {
        // A task that has already run past the mean adds nothing, rather than a negative rest.
        const double rest = std::max(0.0, mean - age);
        work += rest;
        longest = std::max(longest, rest);
    }
    // With a mean of 10 s, two tasks queued, one under way for 4 s and 4 workers, the work is 26 s
    // or 6.5 s each, but a queued task alone takes 10 s, so the result is 10.
    return std::max(work / std::max(1, s.workers), longest);
}

std::string SweepProgressLine(const SweepProgressState& s, double elapsed, double left)
{
    SweepProgress p;
    p.done = static_cast<int64_t>(s.written);
    p.total = static_cast<int64_t>(s.total);
    p.elapsed = static_cast<int64_t>(elapsed);
    p.left = left < 0 ? -1 : static_cast<int64_t>(left + 0.5);
    p.running = static_cast<int64_t>(s.underway.size());
    return SweepProgressLine(p);
}

namespace {

// Reads the literal word at the front of s, then the blanks after it.
bool Take(std::string_view& s, std::string_view word)
{
    // A mismatch leaves s as it was, which lets the parser try an optional word and go on. Blanks
    // after the word stay in s.
    if (s.substr(0, word.size()) != word) return false;
    s.remove_prefix(word.size());
    return true;
}

bool Blanks(std::string_view& s, bool required)
{
    const size_t n = std::min(s.find_first_not_of(" \t"), s.size());
    s.remove_prefix(n);
    return n > 0 || !required;
}

bool Whole(std::string_view& s, int64_t& v)
{
    // from_chars would accept a minus sign; asking for a digit first keeps the -1 markers from
    // being read out of text.
    if (s.empty() || s[0] < '0' || s[0] > '9') return false;
    const std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc()) return false;
    s.remove_prefix(static_cast<size_t>(r.ptr - s.data()));
    return true;
}

}  // namespace

std::optional<SweepProgress> ParseSweepProgress(std::string_view s)
{
    SweepProgress p;
    Blanks(s, false);
    bool ok = Take(s, "tasks") && Blanks(s, true) && Whole(s, p.done) && Take(s, "/") && Whole(s, p.total) &&
              Blanks(s, true);
    if (ok && Take(s, "running")) ok = Blanks(s, true) && Whole(s, p.running) && Blanks(s, true);
    ok = ok && Take(s, "elapsed") && Blanks(s, true) && Whole(s, p.elapsed) && Take(s, "s") && Blanks(s, true) &&
         Take(s, "left") && Blanks(s, true);
    if (ok && Take(s, "?"))
        p.left = -1;
    else
        ok = ok && Whole(s, p.left) && Take(s, "s");
    Blanks(s, false);
    if (!ok || !s.empty() || p.done > p.total) return std::nullopt;
    return p;
}
