#include "workbench/fieldreaders.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace {

std::string_view Trimmed(std::string_view t)
{
    constexpr std::string_view kBlanks = " \t\n\v\f\r";
    const size_t first = t.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return t.substr(first, t.find_last_not_of(kBlanks) - first + 1);
}

// A decimal number as from_chars reads one: the digits' form checked first.
bool ReadDecimal(const char* first, const char* last, double& v)
{
#ifdef __EMSCRIPTEN__
    // That build's library has no floating-point from_chars; strtod, in the
    // C locale a WebAssembly module runs in, reads the same numbers once
    // their form is checked, but for those too small for a double, which
    // it gives as 0 and from_chars refuses.
    const char* p = first;
    if (p != last && *p == '-') ++p;
    const char* mantissa = p;
    bool digits = false, nonzero = false;
    for (; p != last && *p >= '0' && *p <= '9'; ++p) digits = true, nonzero = nonzero || *p != '0';
    if (p != last && *p == '.')
        for (++p; p != last && *p >= '0' && *p <= '9'; ++p) digits = true, nonzero = nonzero || *p != '0';
    if (!digits || p == mantissa) return false;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != last && (*p == '+' || *p == '-')) ++p;
        const char* exponent = p;
        while (p != last && *p >= '0' && *p <= '9') ++p;
        if (p == exponent) return false;
    }
    if (p != last) return false;
    const std::string s(first, last);
    v = std::strtod(s.c_str(), nullptr);
    return !(v == 0 && nonzero);
#else
    const auto [ptr, ec] = std::from_chars(first, last, v);
    return ec == std::errc() && ptr == last;
#endif
}

}  // namespace

FieldRead<double> ReadRealText(std::string_view text)
{
    const std::string_view t = Trimmed(text);
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars is locale-free and strict, but knows no leading plus.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    FieldRead<double> out;
    double v = 0;
    if (first == last || !ReadDecimal(first, last, v) || !std::isfinite(v)) {
        out.refused = "Please enter a number.";
        return out;
    }
    out.value = v;
    return out;
}

FieldRead<int32_t> ReadIntText(std::string_view text)
{
    const std::string_view t = Trimmed(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    FieldRead<int32_t> out;
    out.refused = "Please enter an integer.";
    if (i >= t.size()) return out;
    uint64_t v = 0;
    constexpr uint64_t kCap = std::numeric_limits<uint64_t>::max() / 10 - 9;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return out;
        if (v < kCap) v = v * 10 + static_cast<uint64_t>(t[i] - '0');
    }
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (v > limit) {
        out.refused = "Please enter an integer between -2147483648 and 2147483647.";
        return out;
    }
    out.refused.clear();
    out.value = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return out;
}

std::optional<uint32_t> ParseDelayText(std::string_view whole)
{
    const std::string_view text = whole.substr(0, 31);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && blank(text[i])) ++i;
    if (i < n && text[i] == '-') return std::nullopt;
    const bool leadingZero = i < n && text[i] == '0';
    if (i < n && text[i] == '+') ++i;
    uint64_t value = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > kMax) value = kMax + 1;
        ++i;
    }
    while (i < n && blank(text[i])) ++i;
    if (i < n) return std::nullopt;
    if (value == 0 && !leadingZero) return std::nullopt;
    return static_cast<uint32_t>(std::min(value, kMax));
}

std::string DelayRefusal(const std::optional<uint32_t>& delay)
{
    if (!delay) return "Please enter a positive integer.";
    if (*delay > kMaxDelay) return "Please enter an integer between 0 and " + std::to_string(kMaxDelay) + ".";
    return "";
}
