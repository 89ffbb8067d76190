#include "sweepprogress.h"

#include <algorithm>
#include <charconv>

std::string SweepProgressLine(const SweepProgress& p)
{
    return "tasks " + std::to_string(p.done) + "/" + std::to_string(p.total) + "  elapsed " +
           std::to_string(p.elapsed) + "s  left " + std::to_string(p.left) + "s";
}

namespace {

// Reads the literal word at the front of s, then the blanks after it.
bool Take(std::string_view& s, std::string_view word)
{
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
    const bool ok = Take(s, "tasks") && Blanks(s, true) && Whole(s, p.done) && Take(s, "/") && Whole(s, p.total) &&
                    Blanks(s, true) && Take(s, "elapsed") && Blanks(s, true) && Whole(s, p.elapsed) && Take(s, "s") &&
                    Blanks(s, true) && Take(s, "left") && Blanks(s, true) && Whole(s, p.left) && Take(s, "s");
    Blanks(s, false);
    if (!ok || !s.empty() || p.done > p.total) return std::nullopt;
    return p;
}
