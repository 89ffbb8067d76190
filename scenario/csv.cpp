/*
 * Writes single CSV fields and reads CSV text back into records in one pass, character by
 * character. The reader builds up a field, then a record, then the list, and its two flags decide
 * whether a comma, quote or line break is data or structure.
 */
#include "csv.h"

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string q = "\"";
    for (char c : text) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::optional<std::vector<std::vector<std::string>>> ReadCsvRecords(std::string_view text, std::string& error)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // started stays true after a closing quote, so a text of just two quotes still gives one empty
    // field, and a further quote in the same field is taken as a plain character.
    bool quoted = false, started = false;
    size_t line = 1;
    auto endField = [&] {
        record.push_back(std::move(field));
        // A moved-from string has no guaranteed content, so it is emptied explicitly.
        field.clear();
        started = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                line += c == '\n' ? 1 : 0;
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"' && !started && field.empty()) {
            quoted = started = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            // An empty line therefore gives a record with one empty field, not an empty record.
            endField();
            records.push_back(std::move(record));
            record.clear();
            ++line;
        } else {
            field += c;
            started = true;
        }
    }
    if (quoted) {
        error = "line " + std::to_string(line) + ": a quoted field is not closed";
        return std::nullopt;
    }
    // Keeps a last record that has no line break after it; "a," gives two fields because the
    // record already holds one. After a final line break nothing is pending and no extra record
    // appears.
    if (started || !field.empty() || !record.empty()) {
        endField();
        records.push_back(std::move(record));
    }
    return records;
}
