#pragma once
// Rules every subcommand of tarno-cli shares: its file options and its messages.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// A file option given with an empty value names no file (left out, it is not
// written at all): the one-line refusal for the first such option of the
// list, or empty when none is.
inline std::string FindEmptyPath(const CLI::App& app,
                                 std::initializer_list<std::pair<const char*, const std::string*>> options)
{
    for (const auto& [option, path] : options)
        if (app.count(option) != 0 && path->empty()) return std::string(option) + ": an empty path names no file";
    return std::string();
}

// One line on standard error, named as the program's own.
inline void Say(const std::string& line) { std::fprintf(stderr, "tarno-cli: %s\n", line.c_str()); }

// A count or a task number as every option takes it: decimal digits only
// (leading zeros are no octal, "0x" no hexadecimal), at most max. False for
// anything else, a sign, a blank or a value past max included.
inline bool ParseDecimal(std::string_view text, uint64_t max, uint64_t& value)
{
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        if (d > max || v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    value = v;
    return true;
}

// Checks an integer option's text as ParseDecimal reads it, from lo to hi,
// and hands the option parser the plain decimal form (which it would
// otherwise read in C's way: "010" as 8, "0x0b" as 11).
inline CLI::Validator DecimalIn(uint64_t lo, uint64_t hi, const char* name = nullptr)
{
    const std::string range =
        hi == ~uint64_t{0} ? std::string() : " from " + std::to_string(lo) + " to " + std::to_string(hi);
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            uint64_t v = 0;
            if (!ParseDecimal(text, hi, v) || v < lo)
                return "must be a whole number" + range + " in decimal digits, not \"" + text + "\"";
            text = std::to_string(v);
            return std::string();
        },
        name ? name : std::to_string(lo) + "-" + std::to_string(hi));
}
