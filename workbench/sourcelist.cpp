#include "workbench/sourcelist.h"

#include <limits>

#include "core/simulation.h"

std::string SerialText(size_t row) { return CSimulation::IntToText(static_cast<int64_t>(row) + 1); }

std::string ProtocolChoiceFor(std::vector<size_t> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) return "No source is selected: OK sets none.";
    if (rows.size() == 1) return "For source " + SerialText(rows[0]);
    constexpr size_t kNamed = 6;
    std::string text = "For sources ";
    // Every serial while one more would not be shorter than "and N more".
    const bool all = rows.size() <= kNamed + 1;
    const size_t named = all ? rows.size() - 1 : kNamed;
    for (size_t i = 0; i < named; ++i) text += (i > 0 ? ", " : "") + SerialText(rows[i]);
    if (all) return text + " and " + SerialText(rows.back());
    return text + " and " + std::to_string(rows.size() - named) + " more";
}

std::string DefaultProtocolChoice() { return "The default: for every source whose protocol is \"default\""; }

SourceCount ReadSourceCount(const std::string& text, uint32_t max)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t i = 0, end = text.size();
    while (i < end && blank(text[i])) ++i;
    while (end > i && blank(text[end - 1])) --end;
    if (i < end && text[i] == '+') ++i;
    SourceCount out;
    if (i == end) {
        out.refused = "Please enter a positive integer.";
        return out;
    }
    uint64_t value = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            out.refused = "Please enter a positive integer.";
            return out;
        }
        // Saturates: any number past max is refused alike.
        if (value <= std::numeric_limits<uint32_t>::max()) value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (value < 1 || value > max) {
        out.refused = "Please enter an integer between 1 and " + CSimulation::IntToText(max) + ".";
        return out;
    }
    out.count = static_cast<uint32_t>(value);
    return out;
}
