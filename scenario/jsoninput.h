#pragma once
// What the readers of JSON input (scenarios, experiments) share.
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "inputfile.h"

// How deep any reader of outside JSON lets a text nest: far deeper than a
// scenario, an experiment or a raw line goes, and a limit keeps a text of
// brackets from building a tree of millions of levels.
inline constexpr int kMaxJsonDepth = 32;

// A refusal of the input, thrown where it is found: its message is one line.
struct InputFault {
    std::string message;
};

// The scenario file's readers of one value: the value, or an InputFault
// naming where ("sources[2].count: must be an integer from 1 to 1000, not 0").
std::string ReadScenarioText(const nlohmann::json& v, const std::string& where);
bool ReadScenarioFlag(const nlohmann::json& v, const std::string& where);
double ReadScenarioNumber(const nlohmann::json& v, const std::string& where);  // finite
int64_t ReadScenarioInteger(const nlohmann::json& v, const std::string& where, int64_t lo, int64_t hi);

// The refusal of a population past kMaxScenarioSources, at the entry that passes it.
std::string TooManySources(const std::string& at);

// The kind of a JSON value as a refusal names it: "null", "a boolean", ...
// Scenario files take integers in many places, so their messages name a
// number with a fraction apart; experiments say only "a number".
inline std::string JsonKind(const nlohmann::json& v, bool nameFractions)
{
    using nlohmann::json;
    switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::number_float: return nameFractions ? "a number with a fraction" : "a number";
    default: return "a number";
    }
}

// The JSON library's message without its "[json.exception.parse_error.101] " tag.
inline std::string JsonFaultText(const nlohmann::json::exception& e)
{
    const std::string what = e.what();
    const size_t p = what.find("] ");
    return p == std::string::npos ? what : what.substr(p + 2);
}

// The size limit of ParseLimitedJson, for text about to be written for
// such a reader: an InputFault when bytes pass maxBytes.
inline void CheckJsonSize(size_t bytes, size_t maxBytes, const std::string& what)
{
    if (bytes > maxBytes)
        throw InputFault{"larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MB, far too large for " + what};
}

// The refusal of a text nested deeper than kMaxJsonDepth, `what` being
// what it should have been ("an experiment").
inline InputFault JsonTooDeep(const std::string& what)
{
    return InputFault{"not valid JSON: nested more than " + std::to_string(kMaxJsonDepth) +
                      " levels deep, far deeper than " + what};
}

// Outside JSON text under the limits every reader of it keeps: a text with
// a NUL byte, longer than maxBytes or nested deeper than kMaxJsonDepth is an
// InputFault of one line ("not valid JSON: nested more than 32 levels deep,
// far deeper than an experiment", `what` being "an experiment"), refused
// before a tree is built. Text that is not JSON throws the JSON library's
// parse_error, for the caller to name as it names any other fault.
template <typename Json>
Json ParseLimitedJson(const std::string& text, size_t maxBytes, const std::string& what)
{
    const std::string nul = FindNulByte(text);
    if (!nul.empty()) throw InputFault{nul};
    CheckJsonSize(text.size(), maxBytes, what);
    return Json::parse(text, [&what](int depth, typename Json::parse_event_t, Json&) {
        if (depth > kMaxJsonDepth) throw JsonTooDeep(what);
        return true;
    });
}

// Runs parse and turns what it throws into one line in error: a refusal's
// own message, a fault the JSON library found (quoted, cut at limit bytes),
// or memory running out while reading `what` ("the scenario").
template <typename T, typename F>
std::optional<T> CatchInputFaults(const char* what, size_t limit, std::string& error, F&& parse)
{
    try {
        return parse();
    } catch (const InputFault& f) {
        error = f.message;
    } catch (const nlohmann::json::exception& e) {
        error = QuoteForMessage(e.what(), limit);
    } catch (const std::bad_alloc&) {
        error = std::string("not enough memory to read ") + what;
    }
    return std::nullopt;
}
