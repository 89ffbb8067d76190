#include <gtest/gtest.h>

#include "core/simulation.h"

TEST(Text, RealToText)
{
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
    EXPECT_EQ(RealToTextKeepPoint(1.0, 5), "1.");
    EXPECT_EQ(RealToTextKeepPoint(0.1, 5), "0.1");
    EXPECT_EQ(RealToTextKeepPoint(12345.0, 5), "12345");
}

TEST(Text, IntToTextAndTrunc)
{
    EXPECT_EQ(CSimulation::IntToText(-42), "-42");
    EXPECT_EQ(CSimulation::IntToText(TruncToInt(99.9)), "99");
    EXPECT_EQ(TruncToInt(-99.9), -99);
    EXPECT_EQ(TruncToInt(1e300), INT64_MAX);
}

TEST(Text, TransmitTime)
{
    EXPECT_EQ(CSimulation::TransmitTime(64, 8192), 125.0);
    EXPECT_EQ(CSimulation::TransmitTime(0, 8192), 0.0);
    EXPECT_EQ(CSimulation::TransmitTime(128, 8192), 62.5);
}
