#pragma once
// The list of current sources as both editions show and edit it: the
// serial of a row, a delete of the rows highlighted, and the count of
// sources an Add makes. Standard C++ only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// The Serial column: the source's place in the list, counted from 1 as
// every other window counts sources, so renumbered by every delete.
std::string SerialText(size_t row);

// Erases the entries at rows, each once, whatever order or repeats rows
// come in; rows past the end are none of the list's. Returns how many went.
template <class T>
size_t DeleteRows(std::vector<T>& list, std::vector<size_t> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::lower_bound(rows.begin(), rows.end(), list.size()), rows.end());
    // From the last, so that every row still names the entry it named.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*it));
    return rows.size();
}

// What the protocol chooser says its choice is for: the serials of the
// rows it will set ("For sources 1, 3 and 7"), the first few of many.
std::string ProtocolChoiceFor(std::vector<size_t> rows);
// The same for the default protocol.
std::string DefaultProtocolChoice();

// The count field of an Add: a number of sources from 1 to max, or the one
// message that says what is wrong with the text.
struct SourceCount {
    std::optional<uint32_t> count;
    std::string refused;  // empty when count holds
};
SourceCount ReadSourceCount(const std::string& text, uint32_t max);
