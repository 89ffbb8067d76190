/*
 * Checks how numbers become text, and the small conversions for integers and transmission times.
 * The first tests compare single calls with results written out by hand. The last one instead
 * takes std::to_chars as its reference and runs both round-trip functions over a large set of
 * doubles. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/simulation.h"

TEST(Text, RealToText)
{
    // The digits are significant ones: 123456 at 4 digits does not fit and becomes 1.235e+005,
    // while 1234 still does. 0.1 stays fixed but 0.05 turns scientific, with the bare point and
    // three exponent digits expected here.
    struct Case {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {12.0, 4, "12"},
        {0.5, 4, "0.5"},
        {0.05, 4, "5.e-002"},
        {0.05, 6, "5.e-002"},
        {0.1, 6, "0.1"},
        {9.9996, 4, "10"},
        {0, 4, "0"},
        {1.0000000000000002, 7, "1"},
        {672.0, 5, "672"},
        {123456.0, 4, "1.235e+005"},
        {8.0e-5 * 4, 6, "3.2e-004"},
        {-2.5, 3, "-2.5"},
        {0.15, 6, "0.15"},
        {36.9333, 4, "36.93"},
        {1234.0, 4, "1234"},
        {12340.0, 5, "12340"},
    };
    for (const Case& c : cases) EXPECT_EQ(CSimulation::RealToText(c.value, c.digits), c.text) << c.value;
}

TEST(Text, RealToTextKeepsPointWhenAsked)
{
    // RealToText would drop this point, as it does for 12. When the integer part takes up all five
    // digits, as in 12345, no point is added even here.
    EXPECT_EQ(RealToTextKeepPoint(1.0, 5), "1.");
    EXPECT_EQ(RealToTextKeepPoint(0.1, 5), "0.1");
    EXPECT_EQ(RealToTextKeepPoint(12345.0, 5), "12345");
}

TEST(Text, IntToTextAndTrunc)
{
    EXPECT_EQ(CSimulation::IntToText(-42), "-42");
    EXPECT_EQ(CSimulation::IntToText(TruncToInt(99.9)), "99");
    EXPECT_EQ(TruncToInt(-99.9), -99);
    // Out of range, the result is held at the largest value; a plain cast would be undefined.
    EXPECT_EQ(TruncToInt(1e300), INT64_MAX);
}

TEST(Text, TransmitTime)
{
    // The rate counts in units of 1024 bits a second: 8192 / (64 * 1024) s is 125 ms. Rate 0 gives
    // 0, not a division by zero.
    EXPECT_EQ(CSimulation::TransmitTime(64, 8192), 125.0);
    EXPECT_EQ(CSimulation::TransmitTime(0, 8192), 0.0);
    EXPECT_EQ(CSimulation::TransmitTime(128, 8192), 62.5);
}

// The printf fallback of the round-trip text (what a standard library without
// floating-point to_chars gets) against to_chars itself: every power of two
// (where the rounding interval is lopsided), powers of ten and their
// neighbours, short decimals, integers around the switch between fixed and
// scientific, subnormals, the specials, and random bit patterns.
TEST(Text, RoundTripTextByPrintfEqualsToChars)
{
    std::vector<double> values{0.0,
                               -0.0,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::epsilon()};
    // From the smallest subnormal to the largest power of two a double can hold.
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), -p});
    }
    // The ends spill over on purpose or harmlessly: 1e-324 underflows to 0 and 9.5e308 becomes
    // infinity, both valid inputs.
    for (int e = -324; e <= 308; ++e) {
        const double p = std::pow(10.0, e);
        values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 9.5 * p, 1.25 * p});
    }
    for (int k = 0; k <= 5000; ++k) values.insert(values.end(), {k * 0.001, k * 0.1, k / 3.0, k * 1e14, -k * 7e-9});
    std::mt19937_64 bits(20240611);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t b = bits();
        double d;
        // Copying the bits reaches any double, NaNs and subnormals included.
        std::memcpy(&d, &b, sizeof d);
        values.push_back(d);
    }
    int wrong = 0;
    for (const double v : values) {
        char buf[64];
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
        // to_chars writes no terminating zero, so the length comes from r.ptr.
        const std::string expected(buf, r.ptr);
        const std::string got = RoundTripTextByPrintf(v);
        // Every mismatch is counted, but only the first ten are printed.
        if (got != expected && ++wrong <= 10) ADD_FAILURE() << "to_chars " << expected << ", printf " << got;
        EXPECT_EQ(RoundTripText(v), expected);
    }
    EXPECT_EQ(wrong, 0) << "of " << values.size();
}
