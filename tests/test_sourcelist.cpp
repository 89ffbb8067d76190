// The list of current sources as both editions edit it: one message for
// one bad count, and a delete that takes the rows named and only those.
#include <gtest/gtest.h>

#include "workbench/sourcelist.h"

namespace {

TEST(SourceList, ACountIsOneToMaxOrOneMessage)
{
    const std::string kPositive = "Please enter a positive integer.";
    const std::string kRange = "Please enter an integer between 1 and 100.";
    struct Case {
        const char* text;
        std::optional<uint32_t> count;
        std::string refused;
    } cases[] = {
        {"1", 1, ""},         {" 100 ", 100, ""},      {"+7", 7, ""},         {"007", 7, ""},
        {"0", {}, kRange},    {"101", {}, kRange},     {"99999999999999999999", {}, kRange},
        {"", {}, kPositive},  {"  ", {}, kPositive},   {"-3", {}, kPositive}, {"+", {}, kPositive},
        {"4a", {}, kPositive}, {"1 2", {}, kPositive}, {"2.0", {}, kPositive},
    };
    for (const Case& c : cases) {
        const SourceCount read = ReadSourceCount(c.text, 100);
        EXPECT_EQ(read.count, c.count) << c.text;
        EXPECT_EQ(read.refused, c.refused) << c.text;
    }
}

TEST(SourceList, DeleteTakesEachRowNamedOnce)
{
    struct Case {
        std::vector<size_t> rows;
        std::vector<int> left;
    } cases[] = {
        {{}, {0, 1, 2, 3, 4, 5}},
        {{0}, {1, 2, 3, 4, 5}},
        {{5, 1, 3}, {0, 2, 4}},
        {{2, 2, 2}, {0, 1, 3, 4, 5}},
        {{4, 9, 6}, {0, 1, 2, 3, 5}},  // past the end: none of the list's
        {{0, 1, 2, 3, 4, 5}, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> list{0, 1, 2, 3, 4, 5};
        EXPECT_EQ(DeleteRows(list, c.rows), 6 - c.left.size());
        EXPECT_EQ(list, c.left);
    }
    EXPECT_EQ(SerialText(0), "1");
    EXPECT_EQ(SerialText(99), "100");
}

TEST(SourceList, TheProtocolChooserNamesTheSourcesItSets)
{
    const struct {
        std::vector<size_t> rows;
        const char* said;
    } cases[] = {
        {{}, "No source is selected: OK sets none."},
        {{4}, "For source 5"},
        {{6, 0, 2}, "For sources 1, 3 and 7"},
        {{0, 1, 2, 3, 4, 5, 6}, "For sources 1, 2, 3, 4, 5, 6 and 7"},
        {{0, 1, 2, 3, 4, 5, 6, 9, 12}, "For sources 1, 2, 3, 4, 5, 6 and 3 more"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProtocolChoiceFor(c.rows), c.said);
}

}  // namespace
