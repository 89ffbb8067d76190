#pragma once
// CSV as Tarno writes it (the summary, the charts' exports) and reads it
// back (the chart opens a summary): RFC 4180 quoting, in one place.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A field as it is written: in double quotes, its quotes doubled, when it
// holds a comma, a quote or a line break ('\n' or '\r'); else as it is.
std::string CsvField(std::string_view text);

// The records of CSV text. A field that starts with a quote runs to the
// closing quote and may hold commas, doubled quotes and line breaks; records
// end in "\n", "\r\n" or "\r". Nothing, with error naming the line, when a
// quoted field is not closed.
std::optional<std::vector<std::vector<std::string>>> ReadCsvRecords(std::string_view text, std::string& error);
