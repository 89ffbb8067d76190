#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "clifixture.h"
#include "folderwatch.h"
#include "scenario/experiment.h"
#include "scenario/summary.h"
#include "scenario/sweepprogress.h"
#include "scenario/tquantile.h"

namespace fs = std::filesystem;

TEST(Experiment, GeneratorStatesFollowSplitMix64)
{
    // The first outputs of SplitMix64 started at 0.
    EXPECT_EQ(SplitMix64(0), 0xE220A8397B1DCDAFull);
    // The argument is the constant by which SplitMix64 advances its state, so this is the second
    // output of the sequence that starts at 0.
    EXPECT_EQ(SplitMix64(0x9E3779B97F4A7C15ull), 0x6E789E6AA1B965F4ull);
    // Replication 0 takes the seed itself as its state. That is what lets a sweep of one
    // replication repeat a plain run with the same seed; later replications get mixed states.
    EXPECT_EQ(ReplicationState(1, 0), 1u);
    EXPECT_EQ(ReplicationState(1, 1), 4250506607u);
    EXPECT_EQ(ReplicationState(7, 3), 2756279400u);
    EXPECT_EQ(ReplicationState(4294967295u, 0), 4294967295u);
}

TEST(Experiment, StudentQuantilesAreExactToTheLastBits)
{
    // Solved to 40 digits from the regularized incomplete beta function; both sides
    // of the switch to the expansion, and the largest dof 10000 replications give.
    const std::pair<uint64_t, double> cases[] = {
        {1, 12.706204736174705},   {2, 4.302652729749464},  {5, 2.5705818356363155},   {6, 2.44691185114497},
        {12, 2.178812829667229},   {30, 2.042272456301238}, {31, 2.0395134463964086},  {40, 2.0210753903062733},
        {100, 1.9839715185235522}, {999, 1.96234146113345}, {5000, 1.960438551706508}, {5001, 1.9604384567894744},
        {9999, 1.9602012636213577}};
    // The tolerance is relative, a little under two steps of double precision: for 12.7 it is
    // about 5e-15. A table rounded to fewer digits would fail here.
    for (const auto& [dof, t] : cases) EXPECT_NEAR(StudentT975(dof), t, 4e-16 * t) << dof;
    // The quantile has to fall strictly as the degrees of freedom grow, which would show a bad
    // value between the listed ones, up to 200.
    for (uint64_t d = 1; d < 200; ++d) EXPECT_GT(StudentT975(d), StudentT975(d + 1)) << d;
}

TEST(Experiment, AxesApplyInOrderWithLambdaScaleLast)
{
    std::string error;
    auto x = ParseExperiment(R"({"scenario": {"default_protocol": "aloha", "seed": 9, "runs": [500],
        "sources": [{"type": "poisson", "lambda": 0.01}, {"type": "reserve_poisson", "lambda": 0.02}]},
        "replications": 2,
        "vary": [{"key": "lambda_scale", "values": [2, 3]},
                 {"key": "sources[1].lambda", "values": [0.5]},
                 {"key": "reserve_prob", "values": [0.25, 0.75]},
                 {"key": "length", "values": [100, 200]}]})",
                             "", error);
    ASSERT_TRUE(x) << error;
    // The axes have 2, 1, 2 and 2 values, which multiply to 8 points; two replications of each
    // make 16 tasks.
    EXPECT_EQ(x->points, 8u);
    EXPECT_EQ(TaskCount(*x), 16u);
    EXPECT_EQ(x->seed, 9u);  // the scenario's seed is the default
    EXPECT_EQ(x->length, 500);
    EXPECT_EQ(AxisKeys(*x), (std::vector<std::string>{"lambda_scale", "sources[1].lambda", "reserve_prob", "length"}));
    // Point 7 = the last value of every axis (row-major, first axis outermost).
    double length = 0;
    const Scenario sc = PointScenario(*x, 7, length);
    // lambda_scale stands first in the file but is applied last. In file order, entry 1 would be
    // scaled to 0.06 and then overwritten with 0.5, losing the factor; applied last it gives 1.5.
    EXPECT_EQ(sc.sources[0].lambda, 0.01 * 3);
    EXPECT_EQ(sc.sources[1].lambda, 0.5 * 3);  // the lambda axis first, then the scale
    EXPECT_EQ(sc.sources[1].reserveProb, 0.75);
    EXPECT_EQ(length, 200);
    // Point 5 taken apart: the axes step every 4, 4, 2 and 1 points, so 5 = 4 + 1 picks the second
    // scale, the first reserve_prob and the second length. The axis with one value stays at its
    // first.
    EXPECT_EQ(PointValues(*x, 5).dump(),
              R"({"lambda_scale":3,"sources[1].lambda":0.5,"reserve_prob":0.25,"length":200})");
    // Replications are the innermost count: task 11 = 5 * 2 + 1, so point 5, replication 1. The
    // state comes from the seed and the replication and not from the point, so points are compared
    // on equal generator states.
    const TaskPlace p = PlaceOfTask(*x, 11);
    EXPECT_EQ(p.point, 5u);
    EXPECT_EQ(p.replication, 1u);
    EXPECT_EQ(p.state, ReplicationState(9, 1));
    // The identifier follows the content, not its spelling.
    auto same = ParseExperiment(R"({"vary": [{"values": [2, 3], "key": "lambda_scale"},
        {"key": "sources[1].lambda", "values": [0.5]}, {"key": "reserve_prob", "values": [0.25, 0.75]},
        {"key": "length", "values": [100, 200]}], "replications": 2, "length": 500, "seed": 9,
        "scenario": {"sources": [{"type": "poisson", "lambda": 0.01}, {"lambda": 0.02, "type": "reserve_poisson"}],
                     "runs": [500], "seed": 9, "default_protocol": "aloha"}})",
                                "", error);
    ASSERT_TRUE(same) << error;
    // Besides the order of keys, the second text spells out the length of 500 and the seed of 9
    // that the first takes from its scenario. Equal identifiers mean that values filled in by
    // default count the same as written ones.
    EXPECT_EQ(ExperimentId(*same), ExperimentId(*x));
    EXPECT_EQ(ExperimentId(*x).size(), 16u);
}

namespace {

// Whether some point's scenario breaks the scenario file's rules, found by
// walking every point: what reading the experiment must say without walking.
bool SomePointRefused(const Experiment& x)
{
    for (uint64_t p = 0; p < x.points; ++p) {
        double length = 0;
        // CheckScenario gives an empty text for a valid scenario. PointScenario needs somewhere to
        // put the point's length, which plays no part here.
        if (!CheckScenario(PointScenario(x, p, length)).empty()) return true;
    }
    return false;
}

// An inline scenario of entries with these counts and lambdas.
std::string Entries(const std::vector<std::pair<int, double>>& entries)
{
    nlohmann::json sources = nlohmann::json::array();
    // nlohmann::json turns a braced list of pairs that start with strings into an object, so each
    // push adds one entry with three keys.
    for (const auto& [count, lambda] : entries)
        sources.push_back({{"type", "poisson"}, {"count", count}, {"lambda", lambda}});
    return nlohmann::json{{"sources", sources}}.dump();
}

}  // namespace

TEST(Experiment, EveryPointsScenarioIsCheckedAsTheExperimentIsRead)
{
    // Eight entries of 1000 sources and three of one: two count axes may
    // each stay below 10000 sources and pass it together.
    std::vector<std::pair<int, double>> many(8, {1000, 0.01});
    for (int i = 0; i < 3; ++i) many.push_back({1, 0.01});
    struct Case {
        std::string scenario;
        const char* vary;
        const char* refusal;  // nullptr: every point is valid
    };
    const Case cases[] = {
        {Entries(many), R"([{"key": "sources[8].count", "values": [1, 1000]}, {"key": "sources[9].count", "values": [1, 999]}])",
         nullptr},  // 10000 at most: the limit itself
        {Entries(many), R"([{"key": "sources[8].count", "values": [1, 1000]}, {"key": "sources[9].count", "values": [1, 1000]}])",
         "vary[0] \"sources[8].count\" value 1000, vary[1] \"sources[9].count\" value 1000: sources[10]: the entries "
         "make more than 10000 sources"},
        // An axis that every point overrides for one entry does not count there.
        {Entries({{1, 0.01}, {1, 0.01}, {1, 0.01}, {1, 0.01}, {1, 0.01}, {1, 0.01}, {1, 0.01}, {1, 0.01}, {1, 0.01},
                  {1, 0.01}, {1, 0.01}, {1, 0.01}}),
         R"([{"key": "count", "values": [900]}, {"key": "sources[0].count", "values": [1]}])", nullptr},
        {Entries({{1, 0.01}}), R"([{"key": "lambda_scale", "values": [1, 1e-320]}])",
         "vary[0] \"lambda_scale\" value 1e-320: sources[0].lambda: must be large enough that every gap is a finite time"},
        {Entries({{1, 0.01}}), R"([{"key": "lambda", "values": [1, 1e-300]}, {"key": "lambda_scale", "values": [1e-3]}])",
         nullptr},
        {Entries({{1, 0.01}}), R"([{"key": "lambda", "values": [1, 1e-300]}, {"key": "lambda_scale", "values": [1e-10]}])",
         "vary[0] \"lambda\" value 1e-300, vary[1] \"lambda_scale\" value 1e-10: sources[0].lambda: must be large"},
        // The carrier-sense settings vary as the scenario reads them.
        {Entries({{1, 0.01}}), R"([{"key": "propagation_ms", "values": [0, 12.5, 125]},
                                   {"key": "persistence_p", "values": [0.01, 1]}])",
         nullptr},
        {Entries({{1, 0.01}}), R"([{"key": "persistence_p", "values": [0.5, 0]}])",
         "vary[0] \"persistence_p\" value 0: persistence_p: must be above 0 and at most 1, not 0"},
        {Entries({{1, 0.01}}), R"([{"key": "sources[0].propagation_ms", "values": [1]}])", "not an axis key"},
        // Two scales, each harmless alone.
        {Entries({{1, 0.1}, {1, 0.1}}),
         R"([{"key": "lambda_scale", "values": [1e-153]}, {"key": "sources[1].lambda_scale", "values": [1, 1e-153]}])",
         "vary[1] \"sources[1].lambda_scale\" value 1e-153: sources[1].lambda: must be large enough"},
    };
    for (const Case& c : cases) {
        const std::string text = "{\"scenario\": " + c.scenario + ", \"vary\": " + c.vary + "}";
        std::string error;
        const auto x = ParseExperiment(text, "", error);
        if (!c.refusal) {
            ASSERT_TRUE(x) << c.vary << " -> " << error;
            EXPECT_FALSE(SomePointRefused(*x)) << c.vary;
            continue;
        }
        EXPECT_FALSE(x) << c.vary;
        EXPECT_NE(error.find(c.refusal), std::string::npos) << c.vary << " -> " << error;
    }
}

TEST(Experiment, ReadingRefusesWhatWalkingEveryPointRefuses)
{
    // Many small experiments near the limits: counts and lambdas of twelve
    // entries, count, lambda and scale axes. Every value is valid by itself,
    // so only a point can be refused.
    std::mt19937 random(7);
    // The generator has a fixed seed and picks by remainder. The standard fixes the output of
    // mt19937 but not that of its distributions, so this gives the same experiments with any
    // library and a failure can be repeated.
    auto pick = [&](const std::vector<double>& from) { return from[random() % from.size()]; };
    const char* keys[] = {"count",  "sources[1].count", "sources[3].count",  "lambda",
                          "sources[2].lambda", "lambda_scale",     "sources[0].lambda_scale"};
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::pair<int, double>> entries;
        int population = 0;
        for (int e = 0; e < 12; ++e) {
            // Keeps the unvaried scenario within 10000 sources, since a larger count is picked
            // only while 900 more would fit. Eleven entries of 900 make 9900, so the twelfth gets
            // 1 and the total is 9901. Without this the harmless experiment below could be refused
            // too.
            const int count = population + 900 <= 10000 ? static_cast<int>(pick({1, 800, 900})) : 1;
            population += count;
            // 1e-290 is valid by itself and stays so when scaled by 1e-10, but a factor of 1e-20
            // makes it 1e-310, which has no finite gap.
            entries.push_back({count, pick({0.01, 1e-290})});
        }
        nlohmann::json vary = nlohmann::json::array(), harmless = nlohmann::json::array();
        for (const char* key : keys) {
            // Leaves out about half of the axes each round, so that axes for all entries and axes
            // for one entry meet in varying combinations.
            if (random() % 2) continue;
            const bool count = std::string(key).find("count") != std::string::npos;
            nlohmann::json values = nlohmann::json::array();
            for (int v = 0; v < 3; ++v)
                values.push_back(count ? nlohmann::json(static_cast<int>(pick({1, 500, 900, 1000})))
                                       : nlohmann::json(pick({1e-20, 0.5, 1e-10, 1})));
            vary.push_back({{"key", key}, {"values", values}});
            // Same keys, same order and same number of values as the real axes, so both
            // experiments have the same points and the values can be exchanged one for one.
            harmless.push_back({{"key", key}, {"values", {1, 1, 1}}});
        }
        const std::string scenario = Entries(entries);
        std::string error;
        const bool accepted = ParseExperiment("{\"scenario\": " + scenario + ", \"vary\": " + vary.dump() + "}", "", error).has_value();
        // The same axes with the values swapped in unchecked, to walk.
        auto walk = ParseExperiment("{\"scenario\": " + scenario + ", \"vary\": " + harmless.dump() + "}", "", error);
        ASSERT_TRUE(walk) << error;
        for (size_t i = 0; i < walk->axes.size(); ++i)
            for (size_t j = 0; j < 3; ++j) {
                // Count values were stored as JSON integers and fill both members. The others were
                // stored as doubles, and a 1.0 among them is still no integer to nlohmann::json,
                // so their integer member is set to 0.
                walk->axes[i].typed[j].integer = vary[i]["values"][j].is_number_integer() ? vary[i]["values"][j].get<int>() : 0;
                walk->axes[i].typed[j].number = vary[i]["values"][j].get<double>();
            }
        // This fails in both directions: when reading accepts an experiment with a bad point, and
        // when it refuses one whose points are all valid. The message prints the axes and the
        // scenario so that the case can be rebuilt.
        EXPECT_EQ(accepted, !SomePointRefused(*walk)) << vary.dump() << " on " << scenario;
        refused += accepted ? 0 : 1;
    }
    // Both answers come up often.
    EXPECT_GT(refused, 30);
    // With 300 rounds, at least about a tenth must fall on either side. A change of the value
    // lists that made nearly all rounds agree trivially would show up here.
    EXPECT_LT(refused, 270);
}

namespace {

using clitest::Result;

// Adds a ready experiment and a line helper to the command-line fixture, whose folder, Run, Write
// and Read the sweep tests use.
class Sweep : public clitest::Cli {
protected:
    // The text must hold at least n lines: past the last one find gives npos, and adding 1 wraps
    // that to 0, so the search would begin again at the start.
    static std::string FirstLines(const std::string& text, int n)
    {
        size_t end = 0;
        for (int i = 0; i < n; ++i) end = text.find('\n', end) + 1;
        return text.substr(0, end);
    }
    // A small experiment of 3 x 2 points, 4 replications.
    std::string Small(int length = 4000, int replications = 4)
    {
        // Three protocols, two scales and four replications make 24 tasks, numbered 0 to 23. Many
        // expectations below count on this, and on the protocol being the outer axis. The
        // arguments change the length and the replications but not the six points.
        return Write("small.json", R"({"scenario": {"sources": [{"type": "poisson", "count": 10, "lambda": 0.002,
            "slotted": true, "alpha": true}]}, "length": )" +
                                       std::to_string(length) + R"(, "replications": )" + std::to_string(replications) +
                                       R"(,
            "vary": [{"key": "default_protocol", "values": ["aloha", "fhop", "vcfhop"]},
                     {"key": "lambda_scale", "values": [1, 4]}]})");
    }
};

}  // namespace

TEST_F(Sweep, OneReplicationReproducesRun)
{
    const std::string scenario = std::string(TARNO_EXAMPLES) + "/all-protocols.json";
    const std::string exp = Write("e.json", R"({"scenario": ")" + scenario + R"(", "length": 20000})");
    // --until takes the place of the two runs in the scenario, so the stats file has one line.
    // That matters below, where parse takes the whole file as a single JSON value and would throw
    // on a second line.
    ASSERT_EQ(Run("run " + scenario + " --until 20000 --stats " + Path("s.jsonl")).status, 0);
    ASSERT_EQ(Run("sweep " + exp + " --out " + Path("r.jsonl")).status, 0);
    const auto stats = nlohmann::json::parse(Read(Path("s.jsonl")));
    const auto raw = nlohmann::json::parse(Read(Path("r.jsonl")));
    for (const char* k :
         {"error", "time", "attempted", "attemptedbytes", "sent", "sentbytes", "maxpackets", "maxbytes", "allocated"})
        EXPECT_EQ(raw[k], stats[k]) << k;
    // Equal fields could all be zero, so at least one packet has to get through.
    EXPECT_GT(raw["sent"].get<double>(), 0);
    double delivered = 0;
    // The stats line gives deliveries per source and the raw line one total, so they are added up
    // before comparing.
    for (const auto& s : stats["sources"]) delivered += s["delivered"].get<double>();
    EXPECT_EQ(raw["delivered"].get<double>(), delivered);
    // A seed in the scenario moves run and sweep alike.
    const std::string seeded = Write("seeded.json", R"({"seed": 77, "runs": [20000],
        "sources": [{"type": "poisson", "count": 5, "protocol": "aloha", "lambda": 0.01}]})");
    ASSERT_EQ(Run("run " + seeded + " --stats " + Path("s2.jsonl")).status, 0);
    ASSERT_EQ(Run("sweep " + Write("e2.json", R"({"scenario": "seeded.json"})") + " --out " + Path("r2.jsonl")).status,
              0);
    const auto s2 = nlohmann::json::parse(Read(Path("s2.jsonl")));
    const auto r2 = nlohmann::json::parse(Read(Path("r2.jsonl")));
    // The seed of 77 reaches the raw line unchanged as the state of replication 0. This experiment
    // names no length, so it comes from the scenario's run of 20000.
    EXPECT_EQ(r2["state"], 77);
    EXPECT_EQ(r2["sent"], s2["sent"]);
    EXPECT_EQ(r2["time"], s2["time"]);
}

TEST_F(Sweep, RawFileIsTheSameForAnyNumberOfWorkersAndSummarizeAgrees)
{
    const std::string exp = Small();
    ASSERT_EQ(Run("sweep " + exp + " --count").status, 0);
    ASSERT_EQ(Run("sweep " + exp + " --out " + Path("r1.jsonl") + " --jobs 1 --summary " + Path("s1.csv")).status, 0);
    ASSERT_EQ(Run("sweep " + exp + " --out " + Path("r4.jsonl") + " --jobs 4").status, 0);
    const std::string raw = Read(Path("r1.jsonl"));
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 24);
    // Four workers may finish tasks in a different order from one, yet the lines have to come out
    // by task number, to the byte.
    EXPECT_EQ(raw, Read(Path("r4.jsonl")));
    // Pieces in separate files, given in any order.
    ASSERT_EQ(Run("sweep " + exp + " --out " + Path("a.jsonl") + " --tasks 10-23").status, 0);
    // The pieces 3, 0-2, 9 and 4-8 together are tasks 0 to 9, given out of order; with 10-23 from
    // the other file each of the 24 tasks is there once. The summary below is handed the later
    // tasks first.
    ASSERT_EQ(Run("sweep " + exp + " --out " + Path("b.jsonl") + " --task 3 --tasks 0-2 --task 9 --tasks 4-8").status,
              0);
    ASSERT_EQ(
        Run("summarize " + exp + " " + Path("a.jsonl") + " " + Path("b.jsonl") + " --summary " + Path("s2.csv")).status,
        0);
    const std::string summary = Read(Path("s1.csv"));
    EXPECT_EQ(summary, Read(Path("s2.csv")));
    EXPECT_EQ(summary.rfind("default_protocol,lambda_scale,replications,errors,throughput_pct,throughput_pct_ci95,", 0),
              0u);
    // The row for fhop at scale 4, over 4 replications with 0 errors. With the header and six
    // points the file has 7 lines.
    EXPECT_NE(summary.find("\nfhop,4,4,0,"), std::string::npos) << summary;
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 7);
    // Lines out of order in one file give the same summary.
    std::istringstream lines(raw);
    std::vector<std::string> v;
    for (std::string l; std::getline(lines, l);) v.push_back(l);
    std::string reversed;
    // getline took off the line ends, so each is put back; without them the lines would run
    // together.
    for (auto it = v.rbegin(); it != v.rend(); ++it) reversed += *it + "\n";
    const std::string rev = Write("rev.jsonl", reversed);
    ASSERT_EQ(Run("summarize " + exp + " " + rev + " --summary " + Path("s3.csv")).status, 0);
    EXPECT_EQ(summary, Read(Path("s3.csv")));
}

TEST_F(Sweep, SummarizeRefusesForeignDuplicateAndMissingLines)
{
    const std::string exp = Small();
    ASSERT_EQ(Run("sweep " + exp + " --out " + Path("r.jsonl")).status, 0);
    const std::string raw = Read(Path("r.jsonl"));
    const std::string first = raw.substr(0, raw.find('\n') + 1);
    std::string foreign = first;
    // The searched text is 14 characters long, so the four characters replaced are the first of
    // the identifier. The line keeps its length and stays valid JSON, and the identifier is what
    // gives it away.
    foreign.replace(foreign.find("\"experiment\":\"") + 14, 4, "0000");
    const std::string rest = raw.substr(first.size());
    // In the third case the first line is already gone, and the search from size - 2 steps over
    // the final line end to the one before it. That cuts off the last line too and leaves tasks 0
    // and 23 missing. In the fourth, losing five characters takes the last line's end with it.
    struct Case {
        std::string text;
        const char* names;
    } cases[] = {
        {foreign + rest, "another experiment"},
        {raw + first, "more than once: 0"},
        {rest.substr(0, rest.rfind('\n', rest.size() - 2) + 1), "2 of 24 tasks missing: 0, 23"},
        {raw.substr(0, raw.size() - 5), "incomplete last line"},
        {raw + "{\"experiment\": 1}\n", "not a raw line"},
        {raw + "{} x\n", "not a JSON line"},
    };
    for (const Case& c : cases) {
        const std::string bad = Write("bad.jsonl", c.text);
        const Result r = Run("summarize " + exp + " " + bad + " --summary " + Path("s.csv"));
        // Bad raw data gives status 1, while a bad experiment or bad usage gives 2. No summary may
        // be left behind, as a table from incomplete data would look like a full one.
        EXPECT_EQ(r.status, 1) << c.names;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Path("s.csv"))) << c.names;
    }
    // A partial sweep's --summary fails the same way, its raw lines kept.
    const Result partial =
        Run("sweep " + exp + " --out " + Path("p.jsonl") + " --tasks 0-9 --summary " + Path("s.csv"));
    EXPECT_EQ(partial.status, 1);
    // Tasks 0 to 9 were run, so 14 of 24 are missing, and neighbouring numbers are printed as a
    // range. The ten raw lines stay and equal the start of a full sweep, so the work can be
    // resumed.
    EXPECT_NE(partial.err.find("14 of 24 tasks missing: 10-23"), std::string::npos) << partial.err;
    EXPECT_FALSE(fs::exists(Path("s.csv")));
    EXPECT_EQ(Read(Path("p.jsonl")), FirstLines(raw, 10));
}

TEST_F(Sweep, BadExperimentsNameFileKeyAndValue)
{
    Write("scenario.json", R"({"sources": [{"type": "poisson", "count": 2}, {"type": "poisson"}]})");
    const std::string axes = R"("scenario": "scenario.json", "vary": )";
    // 8502 sources: two entries of one that pass 10000 only together.
    std::string crowd = R"({"scenario": {"sources": [{"type": "poisson"}, )";
    for (int i = 0; i < 8; ++i) crowd += R"({"type": "poisson", "count": 1000}, )";
    crowd += R"({"type": "poisson", "count": 500}, {"type": "poisson"}]}, "vary": )";
    struct Case {
        std::string text;
        const char* names;
    } cases[] = {
        {"{" + axes + R"([{"key": "colour", "values": [1]}]})", "\"colour\": not an axis key"},
        {"{" + axes + R"([{"key": "lambda", "values": [0.1, -1]}]})", "\"lambda\" value -1: sources[0].lambda"},
        {"{" + axes + R"([{"key": "count", "values": [2, 1001]}]})", "\"count\" value 1001: sources[0].count"},
        {"{" + axes +
             R"([{"key": "sources[1].lambda", "values": [1e300]}, {"key": "lambda_scale", "values": [1e10]}]})",
         "\"lambda_scale\" value 10000000000.0: sources[1].lambda: must be a finite number"},
        {"{" + axes + R"([{"key": "lambda_scale", "values": [0]}]})", "\"lambda_scale\" value 0"},
        {"{" + axes + R"([{"key": "lambda_scale", "values": [1, 1e-320]}]})",
         "\"lambda_scale\" value 1e-320: sources[0].lambda: must be large enough that every gap is a finite time"},
        {crowd + R"([{"key": "sources[0].count", "values": [1, 1000]}, {"key": "sources[10].count", "values": [1, 1000]}]})",
         "\"sources[0].count\" value 1000, vary[1] \"sources[10].count\" value 1000: sources[10]: the entries make more"},
        {"{" + axes + R"([{"key": "lambda", "values": []}]})", "values (\"lambda\"): must be a non-empty array"},
        {"{" + axes + R"([{"key": "lambda", "values": [1]}, {"key": "lambda", "values": [2]}]})", "appears twice"},
        {"{" + axes + R"([{"key": "reserve_prob", "values": [0.1]}]})", "no \"reserve_poisson\" entry"},
        {"{" + axes + R"([{"key": "sources[2].lambda", "values": [0.1]}]})",
         "\"sources[2].lambda\": the scenario has 2"},
        {"{" + axes + R"([{"key": "sources[0].stream_length", "values": [3]}]})", "only a \"reserve_poisson\""},
        {"{" + axes + R"([{"key": "use_builtin", "values": ["yes"]}]})", "\"use_builtin\" value \"yes\""},
        {"{" + axes + R"([{"key": "length", "values": [0]}]})", "\"length\" value 0"},
        {"{" + axes + R"([{"key": "protocol", "values": ["aloha", "no-such-kind"]}]})",
         "\"protocol\" value \"no-such-kind\": sources[0].protocol: no protocol kind serves \"no-such-kind\""},
        {"{" + axes + R"([{"key": "sources[1].protocol", "values": ["default", "Aloha"]}]})",
         "\"sources[1].protocol\" value \"Aloha\": sources[1].protocol: no protocol kind serves"},
        {"{" + axes + R"([{"key": "default_protocol", "values": ["none", "no-such-kind"]}]})",
         "\"default_protocol\" value \"no-such-kind\": default_protocol: no protocol kind serves"},
        {R"({"scenario": "scenario.json", "replications": 10000, "vary": [{"key": "lambda", "values": [)" +
             std::string("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,"
                         "34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63,64,"
                         "65,66,67,68,69,70,71,72,73,74,75,76,77,78,79,80,81,82,83,84,85,86,87,88,89,90,91,92,93,94,95,"
                         "96,97,98,99,100,101]}]}"),
         "101 x 10000 replications make 1010000 tasks, more than 1000000"},
        {R"({"vary": []})", "scenario: is required"},
        {R"({"scenario": "nothing.json"})", "nothing.json\": cannot be opened"},
        {R"({"scenario": "scenario.json", "replications": 0})",
         "replications: must be an integer from 1 to 10000, not 0"},
        {R"({"scenario": "scenario.json", "seed": 4294967296})", "seed: must be an integer"},
        {R"({"scenario": "scenario.json", "lenght": 5})", "lenght: unknown field"},
        {R"({"scenario": "scenario.json"} {})", "not valid JSON"},
        {"{\"scenario\": \"scenario.json\", \"a\\u0001b\": 1}", "a\\x01b: unknown field"},
    };
    const std::string out = Path("never.jsonl");
    for (const Case& c : cases) {
        const std::string path = Write("bad.json", c.text);
        const Result r = Run("sweep " + path + " --out " + out + " --summary " + Path("never.csv"));
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_EQ(r.err.rfind("tarno-cli: \"" + path + "\": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << c.text << " -> " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.text;
        EXPECT_FALSE(fs::exists(Path("never.csv"))) << c.text;
    }
    // A scenario may name a protocol no kind serves: its tasks are refused as
    // its runs are, and "none" is a default protocol as in the file.
    Write("unserved.json", R"({"runs": [1000], "sources": [{"type": "poisson", "protocol": "no-such-kind"}]})");
    const Result refused = Run("sweep " +
                               Write("u.json", R"({"scenario": "unserved.json",
                                   "vary": [{"key": "default_protocol", "values": ["none", "aloha"]}]})") +
                               " --out " + Path("u.jsonl"));
    EXPECT_EQ(refused.status, 1) << refused.err;
    const std::string lines = Read(Path("u.jsonl"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    EXPECT_NE(lines.find("All sources could not be assigned !"), std::string::npos);
    // Bad usage: tasks out of range, the same file twice (by any name), an existing raw file.
    const std::string exp = Small();
    fs::create_symlink(Path("small.json"), Path("link.json"));
    const std::string usage[] = {"--out " + out + " --tasks 3-24",
                                 "--out " + out + " --task 24",
                                 "--out " + out + " --task -1",
                                 "--out " + out + " --tasks 5-3",
                                 "--out " + out + " --summary " + out,
                                 "--out " + Path("link.json"),
                                 "--out " + out + " --summary " + Path("./never.jsonl")};
    for (const std::string& args : usage) {
        const Result r = Run("sweep " + exp + " " + args);
        EXPECT_EQ(r.status, 2) << args << " -> " << r.err;
        EXPECT_FALSE(fs::exists(out)) << args;
    }
    EXPECT_EQ(Read(Path("small.json")).find("\"scenario\""), 1u);
    ASSERT_EQ(Run("sweep " + exp + " --out " + out + " --tasks 0-1").status, 0);
    const std::string before = Read(out);
    EXPECT_EQ(Run("sweep " + exp + " --out " + out).status, 2);
    fs::create_hard_link(out, Path("hard.jsonl"));
    EXPECT_EQ(Run("summarize " + exp + " " + out + " --summary " + Path("hard.jsonl")).status, 2);
    EXPECT_EQ(Read(out), before);
}

TEST_F(Sweep, ResumeAfterKillEqualsAnUninterruptedSweep)
{
    // Enough tasks that a loaded machine still finds the sweep under way
    // when the first lines are there.
    const std::string exp = Small(600000, 40);
    // The reference for all comparisons below: six points with 40 replications, 240 lines.
    ASSERT_EQ(Run("sweep " + exp + " --out " + Path("whole.jsonl") + " --jobs 2").status, 0);
    const std::string whole = Read(Path("whole.jsonl"));
    const std::string out = Path("cut.jsonl");
    // The folder is watched and not the file, which does not exist before the sweep makes it.
    FolderWatch watch(fs::path(out).parent_path().string());
    // The program is started directly and not through Run, so that pid is the sweep's own process
    // and the kill reaches it.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(TARNO_CLI, TARNO_CLI, "sweep", exp.c_str(), "--out", out.c_str(), "--jobs", "2", (char*)nullptr);
        // Reached only if the program could not be started. _exit ends the copy of the test
        // process without running its exit handlers or flushing its buffers a second time.
        _exit(127);
    }
    // Kill it once a few lines are there, before the end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The file is read before each wait, so lines that are already there count at once. At the
    // deadline the loop ends too, and the sweep is killed with whatever it has written.
    do {
        const std::string now = Read(out);
        if (std::count(now.begin(), now.end(), '\n') >= 3) break;
    } while (watch.WaitUntil(deadline));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Read after waitpid, when the process is gone and the file can no longer grow.
    std::string cut = Read(out);
    ASSERT_LT(cut.size(), whole.size()) << "the sweep ended before it could be killed";
    // Lines are written in task order even with two workers, so a sweep cut off at some point
    // leaves a beginning of the whole file. Resuming builds on that.
    EXPECT_EQ(cut, whole.substr(0, cut.size()));
    // A torn last line, as a crash in the middle of a write leaves it.
    std::ofstream(out, std::ios::binary | std::ios::app) << whole.substr(cut.size(), 17);
    EXPECT_EQ(Run("sweep " + exp + " --out " + out).status, 2);  // never overwritten without --resume
    // The 17 bytes added above have to be dropped or completed, not kept as a line of their own.
    // The worker count differs from that of the first sweep and must not show in the result.
    ASSERT_EQ(Run("sweep " + exp + " --out " + out + " --resume --jobs 3").status, 0);
    EXPECT_EQ(Read(out), whole);
    // Kept lines in the middle: the missing ones are put in their places.
    ASSERT_EQ(Run("sweep " + exp + " --out " + Path("h.jsonl") + " --tasks 12-200").status, 0);
    // Tasks 0 to 11 and 201 to 239 are missing, so new lines have to go both before and after the
    // kept ones; appending alone would break the order.
    ASSERT_EQ(Run("sweep " + exp + " --out " + Path("h.jsonl") + " --resume").status, 0);
    EXPECT_EQ(Read(Path("h.jsonl")), whole);
}

TEST_F(Sweep, ProgressLinesReadBackAsTheDesktopReadsThem)
{
    for (const SweepProgress& p : {SweepProgress{0, 0, 0, 0}, SweepProgress{12, 40, 3, 7},
                                   SweepProgress{999999, 1000000, 86400 * 9, 1}}) {
        // The blanks on both sides have to be ignored by the reader.
        const auto back = ParseSweepProgress("  " + SweepProgressLine(p) + " ");
        ASSERT_TRUE(back) << SweepProgressLine(p);
        // The printed lines are compared and not the members, so a value that the line shows
        // rounded would still pass.
        EXPECT_EQ(SweepProgressLine(*back), SweepProgressLine(p));
    }
    // What a sweep writes when standard error is no terminal: each line one of them, the last complete.
    const Result r = Run("sweep " + Small() + " --out " + Path("r.jsonl"));
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.err);
    std::optional<SweepProgress> last;
    for (std::string line; std::getline(lines, line);) {
        // Each line replaces the one before, so the last line of the output decides the final
        // count. The check after the loop is needed as well, since a sweep without output would
        // leave nothing to look at.
        last = ParseSweepProgress(line);
        ASSERT_TRUE(last) << line;
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(last->done, 24);
    EXPECT_EQ(last->total, 24);
}

TEST_F(Sweep, TheChartsTableIsTheSummaryFile)
{
    const std::string exp = Small();
    ASSERT_EQ(Run("sweep " + exp + " --out " + Path("r.jsonl") + " --summary " + Path("s.csv")).status, 0);
    std::string error;
    const auto x = ReadExperimentFile(exp, error);
    ASSERT_TRUE(x) << error;
    // The first table is computed here from the raw lines, the second is read from the CSV that
    // the command wrote from the same lines.
    const auto fromRaw = SummarizeRawFiles(*x, {Path("r.jsonl")}, error);
    ASSERT_TRUE(fromRaw) << error;
    const std::string csv = Read(Path("s.csv"));
    const auto fromCsv = ReadSummaryCsv(csv, error);
    ASSERT_TRUE(fromCsv) << error;
    // The same table both ways, to the last bit, and the same bytes written from it.
    EXPECT_EQ(fromRaw->axes, fromCsv->axes);
    EXPECT_EQ(fromRaw->measures, fromCsv->measures);
    // One row per point. Both sizes are asserted because the loop below indexes both tables up to
    // 5.
    ASSERT_EQ(fromRaw->rows.size(), 6u);
    ASSERT_EQ(fromCsv->rows.size(), 6u);
    std::string again = SummaryCsvHeader(*fromRaw);
    for (size_t i = 0; i < 6; ++i) {
        const SummaryRow &a = fromRaw->rows[i], &b = fromCsv->rows[i];
        EXPECT_EQ(a.values, b.values);
        EXPECT_EQ(a.replications, b.replications);
        // Exact equality holds only if the CSV prints enough digits to bring back the same double.
        // A NaN would fail too, as it does not equal itself, so each point needs enough
        // replications for an interval; here there are four.
        EXPECT_EQ(a.mean, b.mean);
        EXPECT_EQ(a.ci95, b.ci95);
        AppendSummaryCsvRow(a, again);
    }
    // Header and rows are built from the computed table alone, so this shows that the library's
    // writer and the command's file agree to the byte, including order and line ends.
    EXPECT_EQ(again, csv);
}
