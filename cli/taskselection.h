#pragma once
// Which tasks a sweep runs: the union of --task K (repeatable) and --tasks
// A-B (inclusive, repeatable), or every task when neither is given; less
// the tasks a resumed raw file has already.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TaskSelection {
public:
    // Checks the options against a count of tasks; false with a one-line
    // refusal naming the option (bad usage).
    bool Parse(const std::vector<uint64_t>& tasks, const std::vector<std::string>& ranges, uint64_t taskCount,
               std::string& error);
    bool Partial() const { return m_partial; }
    // The tasks chosen and not kept, in task order.
    std::vector<uint64_t> ToDo(const std::vector<bool>& kept) const;

private:
    bool m_partial = false;
    uint64_t m_count = 0;
    std::vector<bool> m_chosen;
};

// "A-B" with A <= B, both in decimal digits.
bool ParseTaskRange(const std::string& text, uint64_t& a, uint64_t& b);
