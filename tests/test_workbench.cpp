// The workbench's rules, from the tables of cases that the desktop's views
// and the page's worker run too (tests/workbench/).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "scenario/experiment.h"
#include "scenario/sweepprogress.h"
#include "workbench/chartmodel.h"
#include "workbench/displaysettings.h"
#include "workbench/fieldreaders.h"
#include "workbench/pagewords.h"
#include "workbench/sourcelist.h"
#include "workbench/rununtil.h"

namespace {

nlohmann::json Cases(const char* name)
{
    std::ifstream in(std::string(TARNO_WORKBENCH_CASES "/") + name);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str()).at("cases");
}

TEST(ChartModel, TheSharedTable)
{
    const nlohmann::json cases = Cases("chart.json");
    ASSERT_FALSE(cases.empty());
    for (const nlohmann::json& c : cases) {
        const std::string what = c.at("what");
        std::string error;
        const std::optional<SummaryTable> summary = ReadSummaryCsv(c.at("summary").get<std::string>(), error);
        ASSERT_TRUE(summary) << what << ": " << error;
        const std::string x = c.at("x"), y = c.at("y");
        const ChartChoices choices = ChartChoicesOf(*summary);
        EXPECT_EQ(choices.x0, c.at("x0").get<std::string>()) << what;
        EXPECT_EQ(choices.y0, c.at("y0").get<std::string>()) << what;
        const std::vector<ChartSeries> series = ChartSeriesOf(*summary, x, y);
        std::vector<std::pair<std::string, size_t>> shape;
        for (const ChartSeries& s : series) shape.emplace_back(s.name, s.points.size());
        EXPECT_EQ(shape, (c.at("series").get<std::vector<std::pair<std::string, size_t>>>())) << what;
        std::vector<std::string> theory;
        const std::vector<const TheoryKind*> kinds = TheoryFor(x, y);
        if (!kinds.empty() &&
            TheoryShownAtFirst(*summary, series, kinds.front()->protocol, c.at("scenarioAloha").get<bool>()))
            for (const TheoryKind* k : kinds) theory.push_back(k->name);
        EXPECT_EQ(theory, c.at("theory").get<std::vector<std::string>>()) << what;
        EXPECT_EQ(ChartCsv(*summary, x, y, series), c.at("csv").get<std::string>()) << what;
    }
}

TEST(ChartModel, TheAlohaCurvesAndTheRoomMadeForThem)
{
    const std::vector<const TheoryKind*> aloha = TheoryFor("offered_pct", "throughput_pct");
    ASSERT_EQ(aloha.size(), 2u);
    for (const TheoryKind* k : aloha) {
        const auto points = TheoryPoints(*k, 300);
        ASSERT_EQ(points.size(), 201u);
        EXPECT_EQ(points.front(), std::make_pair(0.0, 0.0));
        EXPECT_EQ(points.back().first, 300);
        // Its top over the range is the highest point drawn, or above it.
        double top = 0;
        for (const auto& [g, s] : points) top = std::max(top, s);
        EXPECT_GE(k->top(300), top);
        EXPECT_NEAR(k->top(300), top, 0.01);
    }
    EXPECT_NEAR(SlottedAlohaPct(100), 100 / M_E, 1e-12);
    EXPECT_NEAR(PureAlohaPct(50), 50 / M_E, 1e-12);
    // With the curves the chart starts at no load and reaches their top.
    const std::vector<ChartSeries> one = {{"s", {{20, 5, {}, 1.0}, {40, 8, {}, {}}}}};
    const ChartExtent plain = ChartExtentOf(one, {});
    EXPECT_EQ(plain.xmin, 20);
    EXPECT_EQ(plain.ymin, 4);
    EXPECT_EQ(plain.ymax, 8);
    const ChartExtent withTheory = ChartExtentOf(one, aloha);
    EXPECT_EQ(withTheory.xmin, 0);
    EXPECT_DOUBLE_EQ(withTheory.ymax, SlottedAlohaPct(40));
    EXPECT_EQ(withTheory.points, 2u);
    // Nothing to draw still gives a frame.
    const ChartExtent none = ChartExtentOf({}, {});
    EXPECT_EQ(none.points, 0u);
    EXPECT_LT(none.xmin, none.xmax);
}

// The carrier-sense curves come with an experiment that runs them, at its
// scenario's propagation delay in packet times.
TEST(ChartModel, TheCarrierSenseCurvesOfTheProtocolsRun)
{
    struct Case {
        const char* experiment;
        std::vector<std::string> curves;  // after ALOHA's two
        double a;
    } cases[] = {
        {R"({"scenario": {"default_protocol": "aloha", "sources": [{"type": "poisson"}]}})", {}, 0.01},
        {R"({"scenario": {"default_protocol": "csma", "propagation_ms": 12.5,
             "sources": [{"type": "poisson", "packet_length": 4096}]}})",
         {"csma"}, 0.2},
        {R"({"scenario": {"sources": [{"type": "poisson", "protocol": "csma-1p"}]},
             "vary": [{"key": "default_protocol", "values": ["aloha", "csma", "csma-cd"]}]})",
         {"csma", "csma-1p"}, 0.01},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto x = ParseExperiment(c.experiment, "", error);
        ASSERT_TRUE(x) << error;
        const std::vector<const TheoryKind*> rows = TheoryFor("offered_pct", "throughput_pct", *x);
        ASSERT_EQ(rows.size(), 2 + c.curves.size()) << c.experiment;
        for (size_t i = 0; i < c.curves.size(); ++i) EXPECT_EQ(rows[2 + i]->protocol, c.curves[i]);
        EXPECT_DOUBLE_EQ(TheoryDelay(*x), c.a);
        EXPECT_TRUE(TheoryFor("offered_pct", "mean_delay_ms", *x).empty());
    }
    // The built-in rule ignores the protocols named: no curve while every
    // task runs by it.
    const struct {
        const char* experiment;
        bool theory;
    } builtIn[] = {
        {R"({"scenario": {"use_builtin": true, "default_protocol": "aloha"}})", false},
        {R"({"scenario": {"default_protocol": "csma"}, "vary": [{"key": "use_builtin", "values": [true]}]})", false},
        {R"({"scenario": {"use_builtin": true, "default_protocol": "aloha"},
             "vary": [{"key": "use_builtin", "values": [true, false]}]})", true},
    };
    for (const auto& c : builtIn) {
        std::string error;
        const auto x = ParseExperiment(c.experiment, "", error);
        ASSERT_TRUE(x) << error;
        EXPECT_EQ(!TheoryFor("offered_pct", "throughput_pct", *x).empty(), c.theory) << c.experiment;
    }
    // Points of a delayed curve, and the room made for its top.
    std::string error;
    const auto x = ParseExperiment(R"({"scenario": {"default_protocol": "csma-1p"}})", "", error);
    ASSERT_TRUE(x) << error;
    const std::vector<const TheoryKind*> rows = TheoryFor("offered_pct", "throughput_pct", *x);
    const auto points = TheoryPoints(*rows.back(), 500, 0.1);
    EXPECT_EQ(points.front(), std::make_pair(0.0, 0.0));
    EXPECT_DOUBLE_EQ(points[40].second, OnePersistentCsmaPct(100, 0.1));
    EXPECT_NEAR(OnePersistentCsmaPct(100, 0), 100 * 2 / M_E / (1 + 1 / M_E), 1e-12);  // G(1+G)e^-G / (G + e^-G)
    EXPECT_NEAR(NonPersistentCsmaPct(100, 0), 50, 1e-12);                            // G / (1 + G)
    const std::vector<ChartSeries> one = {{"s", {{20, 5, {}, {}}, {40, 8, {}, {}}}}};
    EXPECT_DOUBLE_EQ(ChartExtentOf(one, {rows.back()}, 0.1).ymax, OnePersistentCsmaPct(40, 0.1));
}

// The automation chart's axes hold every trial; without the theory the
// throughput axis follows the trials, however low.
TEST(ChartModel, TheAutomationAxesFitTheTrials)
{
    struct Case {
        double gmax, smax;
        bool theory;
        double g, s;
    } cases[] = {
        {0, 0, true, 8, 0.5},        {8 * (1 + 1e-12), 0.3, true, 8, 0.5}, {12, 0.62, true, 20, 0.7},
        {8, 0.02012, false, 8, 0.05}, {8, 0.12, false, 8, 0.2},            {8, 0, false, 8, 0.5},
    };
    for (const Case& c : cases) {
        const ThroughputAxes a = ThroughputAxesOf(c.gmax, c.smax, c.theory);
        EXPECT_DOUBLE_EQ(a.g, c.g) << c.gmax;
        EXPECT_DOUBLE_EQ(a.s, c.s) << c.smax << (c.theory ? " with" : " without") << " theory";
    }
}

TEST(ChartModel, LogAxisDecadesAroundTheValues)
{
    struct Case {
        double lowest, highest, lo, hi;
    } cases[] = {
        {18, 30, 10, 100},                                           // one decade: both its ends
        {5, 80, 1, 100},   {0.03, 4, 0.01, 10}, {10, 100, 1, 1000},  // values on decades stay off the frame
        {7, 7, 1, 10},
    };
    for (const Case& c : cases) {
        const auto [lo, hi] = DecadeRange(c.lowest, c.highest);
        EXPECT_DOUBLE_EQ(lo, c.lo) << c.lowest;
        EXPECT_DOUBLE_EQ(hi, c.hi) << c.highest;
    }
}

TEST(ChartModel, APolylineIsCutWhereItLeavesTheBand)
{
    using P = std::pair<double, double>;
    // Up from far below, across the band, and out above it again.
    const auto pieces = ClipToBand({{0, 0}, {1, 0.1}, {2, 10}, {3, 1000}, {4, 50}}, 1, 100, true);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].front(), P(1.5, 1));  // halfway from 0.1 to 10 in log
    EXPECT_EQ(pieces[0][1], P(2, 10));
    EXPECT_EQ(pieces[0].back(), P(2.5, 100));
    EXPECT_EQ(pieces[1].front().second, 100);
    EXPECT_EQ(pieces[1].back(), P(4, 50));
    // Linear: one piece, ended at the bound.
    const auto linear = ClipToBand({{0, -1}, {1, 1}, {2, 3}}, 0, 2, false);
    ASSERT_EQ(linear.size(), 1u);
    EXPECT_EQ(linear[0].front(), P(0.5, 0));
    EXPECT_EQ(linear[0].back(), P(1.5, 2));
}

TEST(ChartModel, NamesAndUnits)
{
    struct Case {
        const char* name;
        const char* label;
        const char* withUnit;
    } cases[] = {
        {"throughput_pct", "Throughput (%)", "Throughput (%)"},
        {"delivered", "Packets delivered", "Packets delivered (packets)"},
        {"sources[2].lambda", "sources[2].lambda", "sources[2].lambda (packets/ms)"},
        {"seed", "seed", "seed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeasureLabel(c.name), c.label);
        EXPECT_EQ(WithUnit(MeasureLabel(c.name), c.name), c.withUnit);
    }
}

TEST(RunUntil, SuggestsAheadOfTheRunAndRefusesWhatItHasPassed)
{
    EXPECT_EQ(RunUntilSuggestion(false, 5), 100000);
    EXPECT_EQ(RunUntilSuggestion(true, 2500.5), 102500.5);
    EXPECT_EQ(RunUntilEventSuggestion(false, 7), 1000u);
    EXPECT_EQ(RunUntilEventSuggestion(true, 7), 1007u);
    struct Case {
        bool running;
        double now, ms;
        const char* refused;  // null: taken
    } times[] = {
        {false, 0, 0, nullptr},
        {true, 12.5, 12.5, nullptr},  // the time it stands at: the next event is past it
        {true, 12.5, 100000, nullptr},
        {true, 12.5, 12.4995, "The run is at 12.500 ms already; Run Until needs a later time."},
        {true, 0.0005, 0, "The run is at 0.001 ms already; Run Until needs a later time."},  // the half rounded up
    };
    for (const Case& c : times) {
        const std::optional<std::string> r = RunUntilRefusal(c.running, c.now, c.ms);
        EXPECT_EQ(r.value_or("taken"), c.refused ? c.refused : "taken") << c.now << " " << c.ms;
    }
    struct EventCase {
        bool running;
        uint64_t handled, n;
        const char* refused;
    } counts[] = {
        {false, 0, 1, nullptr},
        {true, 42, 43, nullptr},
        {true, 42, 42, "The run has handled 42 events already; Run Until Event needs a larger number."},
        {true, 42, 1, "The run has handled 42 events already; Run Until Event needs a larger number."},
    };
    for (const EventCase& c : counts) {
        const std::optional<std::string> r = RunUntilEventRefusal(c.running, c.handled, c.n);
        EXPECT_EQ(r.value_or("taken"), c.refused ? c.refused : "taken") << c.handled << " " << c.n;
    }
}

TEST(FieldReaders, TheSharedTable)
{
    for (const nlohmann::json& c : Cases("fields.json")) {
        const std::string kind = c.at("kind"), text = c.at("text");
        const std::string what = kind + " '" + text + "'";
        std::string refused;
        std::optional<double> value;
        if (kind == "real") {
            const FieldRead<double> v = ReadRealText(text);
            value = v.value, refused = v.refused;
        } else if (kind == "int") {
            const FieldRead<int32_t> v = ReadIntText(text);
            if (v.value) value = *v.value;
            refused = v.refused;
        } else if (kind == "count") {
            const SourceCount v = ReadSourceCount(text, 100);
            if (v.count) value = *v.count;
            refused = v.refused;
        } else {
            const std::optional<uint32_t> v = ParseDelayText(text);
            refused = DelayRefusal(v);
            if (refused.empty()) value = *v;
        }
        if (c.contains("value")) {
            EXPECT_EQ(value, c.at("value").get<double>()) << what;
            EXPECT_EQ(refused, "") << what;
        } else {
            EXPECT_EQ(value, std::nullopt) << what;
            EXPECT_EQ(refused, c.at("refused").get<std::string>()) << what;
        }
    }
}

TEST(DisplaySettings, ValuesFromOutsideAreHeldToTheirBounds)
{
    struct Case {
        const char* key;
        int64_t given;
        int32_t held;
    } cases[] = {
        {"dsusec", 0, 1},     {"dsusec", 100, 100},         {"bwusec", 101, 100},
        {"dswidth", 99, 100}, {"bwwidth", int64_t{1} << 40, 500}, {"delay", -5, 0},
        {"delay", 500, 500},  {"delay", 501, 500},
    };
    for (const Case& c : cases) {
        const DisplaySetting* row = DisplaySettingOf(c.key);
        ASSERT_NE(row, nullptr) << c.key;
        EXPECT_EQ(HeldToBounds(*row, c.given), c.held) << c.key << " " << c.given;
        EXPECT_EQ(HeldToBounds(*row, row->start), row->start) << c.key;
    }
    EXPECT_EQ(DisplaySettingOf("speed"), nullptr);
    // The Delay field's refusal names the same bound.
    EXPECT_EQ(DelayRefusal(DisplaySettingOf("delay")->high + 1u), "Please enter an integer between 0 and 500.");
}

TEST(SweepTimeLeft, TheSharedTable)
{
    for (const nlohmann::json& c : Cases("timeleft.json")) {
        SweepProgressState s;
        s.total = c.at("total");
        s.finished = c.at("finished");
        s.finishedSeconds = c.at("finishedSeconds");
        s.underway = c.at("underway").get<std::vector<double>>();
        s.workers = c.at("workers");
        EXPECT_DOUBLE_EQ(EstimateSecondsLeft(s), c.at("left").get<double>()) << c.at("what").get<std::string>();
    }
}

// tarno-cli's refusals as the page says them.
TEST(PageWords, NoCommandLineThings)
{
    const std::vector<std::pair<std::string, std::string>> names = {
        {"--trial-duration", "Trial duration (ms)"}, {"--until", "Run lengths (ms)"}, {"\"experiment.json\"", "e.json"}};
    const struct {
        const char* line;
        const char* page;
    } cases[] = {
        {"tarno-cli: --trials: must be a whole number from 1 to 32767 in decimal digits, not \"0\"; see tarno-cli --help",
         "--trials: must be a whole number from 1 to 32767 in decimal digits, not \"0\""},
        {"tarno-cli: Could not convert: --until = 1000,abc,7; see tarno-cli --help", "Run lengths (ms): \"abc\" is not a number"},
        {"tarno-cli: Could not convert: --trial-duration = 1 5; see tarno-cli --help",
         "Trial duration (ms): \"1 5\" is not a number"},
        {"tarno-cli: \"experiment.json\": replications: must be an integer from 1 to 10000, not 0",
         "e.json: replications: must be an integer from 1 to 10000, not 0"},
        {"--until: a run length must be a positive number of ms", "Run lengths (ms): a run length must be a positive number of ms"},
    };
    for (const auto& c : cases) EXPECT_EQ(InPageWords(c.line, names), c.page) << c.line;
}

}  // namespace
