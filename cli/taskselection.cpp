#include "taskselection.h"

#include "cli/options.h"
#include "scenario/inputfile.h"

bool ParseTaskRange(const std::string& text, uint64_t& a, uint64_t& b)
{
    const size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    const uint64_t max = ~uint64_t{0};
    return ParseDecimal(std::string_view(text).substr(0, dash), max, a) &&
           ParseDecimal(std::string_view(text).substr(dash + 1), max, b) && a <= b;
}

bool TaskSelection::Parse(const std::vector<uint64_t>& tasks, const std::vector<std::string>& ranges,
                          uint64_t taskCount, std::string& error)
{
    m_count = taskCount;
    m_partial = !tasks.empty() || !ranges.empty();
    if (!m_partial) return true;
    const std::string has = "the experiment has tasks 0 to " + std::to_string(taskCount - 1);
    m_chosen.assign(taskCount, false);
    for (uint64_t t : tasks) {
        if (t >= taskCount) {
            error = "--task " + std::to_string(t) + ": " + has;
            return false;
        }
        m_chosen[t] = true;
    }
    for (const std::string& range : ranges) {
        uint64_t a = 0, b = 0;
        const std::string named = "--tasks " + QuoteForMessage(range, 60);
        if (!ParseTaskRange(range, a, b)) {
            error = named + ": must be A-B with whole numbers A <= B in decimal digits";
            return false;
        }
        // Checking b suffices, since a <= b; it also keeps the marking loop inside the bitmap.
        if (b >= taskCount) {
            error = named + ": " + has;
            return false;
        }
        for (uint64_t t = a; t <= b; ++t) m_chosen[t] = true;
    }
    return true;
}

std::vector<uint64_t> TaskSelection::ToDo(const std::vector<bool>& kept) const
{
    std::vector<uint64_t> todo;
    // A kept list shorter than the count means the remaining tasks are still to do: choosing 1-3
    // with kept {false, true} gives 2, 3.
    for (uint64_t t = 0; t < m_count; ++t)
        if ((!m_partial || m_chosen[t]) && !(t < kept.size() && kept[t])) todo.push_back(t);
    return todo;
}
