#pragma once
// How the dialogs of both editions read a field's text: what is taken and
// the message of what is refused. Blanks around the text (space, tab, the
// line and page breaks) do not count.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

template <class T>
struct FieldRead {
    std::optional<T> value;
    std::string refused;  // empty when value holds
};

// A finite decimal number as std::from_chars reads one (no hex, no
// infinity), after at most one leading plus: "Please enter a number."
FieldRead<double> ReadRealText(std::string_view text);
// A signed decimal integer that fits 32 bits: "Please enter an integer.",
// or the range message of the whole 32-bit range.
FieldRead<int32_t> ReadIntText(std::string_view text);

// The Delay field (ms between two events, 0 to kMaxDelay): blanks and tabs
// around an optional plus and decimal digits, of which only the first 31
// characters count; a bare plus, or a plus before 0, is no number. The
// value read (saturated to 32 bits) even when it is past kMaxDelay.
constexpr uint32_t kMaxDelay = 500;
std::optional<uint32_t> ParseDelayText(std::string_view text);
// "" when the delay read is taken, else what to say.
std::string DelayRefusal(const std::optional<uint32_t>& delay);
