#pragma once
#include <nlohmann/json.hpp>
#include <string>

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
