#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "clifixture.h"
#include "scenario/scenario.h"
#include "sources/datasource.h"

namespace fs = std::filesystem;
using clitest::Cli;
using clitest::Result;

TEST_F(Cli, SameScenarioSameTraceByteForByte)
{
    const std::string scenario = std::string(TARNO_EXAMPLES) + "/all-protocols.json";
    const std::string a = (dir / "a.csv").string(), b = (dir / "b.csv").string();
    ASSERT_EQ(Run("run " + scenario + " --trace " + a).status, 0);
    ASSERT_EQ(Run("run " + scenario + " --trace " + b).status, 0);
    const std::string ta = Read(a);
    // Two empty traces would be equal as well, so the size is checked first.
    EXPECT_GT(ta.size(), 1000u);
    EXPECT_EQ(ta, Read(b));
    EXPECT_EQ(ta.rfind("run,time,type,source,flags,bwlow,bwhigh,created,duration,colour\n1,", 0), 0u);
    EXPECT_NE(ta.find("\n2,"), std::string::npos);  // the second run of the scenario
}

TEST_F(Cli, RunsFromUntilAndStatsLines)
{
    const std::string scenario = Write("s.json", R"({"default_protocol": "aloha",
        "sources": [{"type": "poisson", "count": 3, "lambda": 0.01, "slotted": true}]})");
    const std::string stats = (dir / "s.jsonl").string(), trace = (dir / "t.csv").string();
    // Two --until options make two runs, the first to 5000 and the second to 2000. The time
    // reported at the end lies past the limit, and the second run counts from 0 again, which is
    // why its time stays below 5000.
    ASSERT_EQ(Run("run " + scenario + " --until 5000 --until 2000 --stats " + stats + " --trace " + trace).status, 0);
    std::istringstream lines(Read(stats));
    std::string line;
    std::vector<nlohmann::json> runs;
    while (std::getline(lines, line)) runs.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["run"], 1);
    EXPECT_TRUE(runs[0]["error"].is_null());
    EXPECT_GT(runs[0]["time"].get<double>(), 5000.0);
    EXPECT_GT(runs[1]["time"].get<double>(), 2000.0);
    EXPECT_LT(runs[1]["time"].get<double>(), 5000.0);
    EXPECT_EQ(runs[0]["allocated"], 64);
    EXPECT_EQ(runs[0]["sources"].size(), 3u);
    EXPECT_EQ(runs[0]["sources"][2]["slot"], 2);
    EXPECT_EQ(runs[0]["instances"][2]["kind"], "aloha");
    EXPECT_EQ(runs[0]["instances"][2]["count"], 3);
    // Every traced event of a run lies within its length.
    std::istringstream rows(Read(trace));
    // The header is taken off first, because stoi would throw on it. In a row that starts with
    // 1,12.5, stoi stops at the first comma and gives run 1, and stod starts behind that comma and
    // gives 12.5.
    std::getline(rows, line);
    while (std::getline(rows, line)) {
        const int run = std::stoi(line);
        const double t = std::stod(line.substr(line.find(',') + 1));
        EXPECT_LE(t, run == 1 ? 5000.0 : 2000.0);
    }
}

TEST_F(Cli, RefusedRunIsReportedAndTheNextRunFollows)
{
    // The entry asks for the default protocol and the file names none, so the sources cannot be
    // assigned. The refused run still gets a stats line, with the error and time 0, and the second
    // run adds another: two line ends in all, and status 1.
    const std::string scenario = Write("s.json", R"({"runs": [1000, 1000],
        "sources": [{"type": "poisson", "protocol": "default"}]})");
    const std::string stats = (dir / "s.jsonl").string();
    const Result r = Run("run " + scenario + " --stats " + stats);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("All sources could not be assigned !"), std::string::npos);
    const std::string text = Read(stats);
    const auto first = nlohmann::json::parse(text.substr(0, text.find('\n')));
    EXPECT_EQ(first["error"], "All sources could not be assigned !");
    EXPECT_EQ(first["time"], 0);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(Cli, BadScenariosNameFileEntryAndField)
{
    struct Case {
        const char* text;
        const char* names;
    } cases[] = {
        {"{", "not valid JSON"},
        {"[]", "JSON object"},
        {R"({"colour": 1})", "colour: unknown field"},
        {R"({"dsusec": 0})", "dsusec: must be an integer from 1 to 100"},
        {R"({"dsusec": 10.5})", "dsusec"},
        {R"({"use_builtin": "yes"})", "use_builtin: must be true or false"},
        {R"({"runs": [100, -1]})", "runs[1]"},
        {R"({"runs": 100})", "runs: must be an array"},
        {R"({"sources": [{"count": 2}]})", "sources[0].type: is required"},
        {R"({"sources": [{"type": "cbr"}]})", "sources[0].type"},
        {R"({"sources": [{"type": "poisson"}, {"type": "poisson", "lambda": 0}]})", "sources[1].lambda"},
        {R"({"sources": [{"type": "poisson", "packet_length": 0}]})", "sources[0].packet_length"},
        {R"({"sources": [{"type": "poisson", "packet_length": 2147484}]})", "sources[0].packet_length"},
        {R"({"sources": [{"type": "poisson", "count": 1001}]})", "sources[0].count"},
        {R"({"sources": [{"type": "poisson", "slotted": 1}]})", "sources[0].slotted"},
        {R"({"sources": [{"type": "poisson", "reserve_prob": 0.5}]})", "sources[0].reserve_prob"},
        {R"({"sources": [{"type": "reserve_poisson", "reserve_prob": -0.5}]})",
         "sources[0].reserve_prob: must be from 0 to 1, not -0.5"},
        {R"({"sources": [{"type": "reserve_poisson", "reserve_prob": 1.5}]})",
         "sources[0].reserve_prob: must be from 0 to 1, not 1.5"},
        {R"({"sources": [{"type": "reserve_poisson", "stream_delay": -1}]})", "sources[0].stream_delay"},
        {R"({"sources": [{"type": "reserve_poisson", "stream_length": -1}]})", "sources[0].stream_length"},
        {R"({"sources": [{"type": "poisson", "speed": 3}]})", "sources[0].speed: unknown field"},
    };
    const std::string stats = (dir / "never.jsonl").string();
    for (const Case& c : cases) {
        const std::string path = Write("bad.json", c.text);
        const Result r = Run("run " + path + " --stats " + stats);
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << c.text << " -> " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(stats)) << c.text;
    }
    const Result missing = Run("run " + (dir / "nothing.json").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("nothing.json"), std::string::npos);
    EXPECT_EQ(Run("run").status, 2);
    EXPECT_EQ(Run("frobnicate").status, 2);
}

TEST_F(Cli, ScenarioRoundTrip)
{
    std::string error;
    auto sc = ParseScenario(R"({"default_protocol": "fhop", "use_builtin": true, "dsusec": 20, "runs": [5, 7.5],
        "propagation_ms": 0, "persistence_p": 1,
        "sources": [{"type": "reserve_poisson", "count": 2, "lambda": 0.25, "protocol": "vcfhop",
                     "reserve_prob": 0.5, "stream_length": 3, "stream_delay": 1.5},
                    {"type": "poisson", "slotted": true, "alpha": true, "packet_length": 1000}]})",
                            error);
    ASSERT_TRUE(sc) << error;
    auto again = ParseScenario(ScenarioToJson(*sc), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(ScenarioToJson(*again), ScenarioToJson(*sc));
    EXPECT_EQ(again->sources[0].count, 2);
    EXPECT_EQ(again->sources[0].streamDelay, 1.5);
    EXPECT_TRUE(again->sources[1].alpha);
    EXPECT_EQ(again->runs[1], 7.5);
    EXPECT_EQ(again->propagationMs, 0.0);
    EXPECT_EQ(again->persistenceP, 1.0);
    // At their defaults the carrier-sense settings are not written: a
    // scenario that never names them writes as it always has.
    again->propagationMs = kDefaultPropagationMs;
    again->persistenceP = kDefaultPersistence;
    EXPECT_EQ(ScenarioToJson(*again).find("propagation_ms"), std::string::npos);
    EXPECT_EQ(ScenarioToJson(*again).find("persistence_p"), std::string::npos);
}

// A scenario held in memory is checked without writing it: the check must
// say what the reader would say of the written file, word for word.
TEST(Scenario, CheckSaysWhatTheReaderSaysOfTheWrittenFile)
{
    auto reserve = [] {
        ScenarioSource e;
        e.type = kReservePoissonType;
        return e;
    };
    struct Case {
        const char* fault;
        std::function<void(Scenario&)> make;
    };
    const Case cases[] = {
        {"lambda -1", [](Scenario& s) { s.sources[0].lambda = -1; }},
        {"lambda too small for a gap", [](Scenario& s) { s.sources[1].lambda = 1e-320; }},
        {"count 0", [](Scenario& s) { s.sources[1].count = 0; }},
        {"packet length past its bound", [](Scenario& s) { s.sources[0].packetLength = kMaxPacketLength + 1; }},
        {"stream delay below 0", [](Scenario& s) { s.sources[1].streamDelay = -0.5; }},
        {"stream delay of infinite time", [](Scenario& s) { s.sources[1].streamDelay = 1e306; }},
        {"stream length past its bound", [](Scenario& s) { s.sources[1].streamLength = kMaxStreamLength + 1; }},
        {"two faults, the first key in order named", [](Scenario& s) {
             s.sources[0].packetLength = 0;
             s.sources[0].count = 0;
         }},
        {"no such type", [](Scenario& s) { s.sources[0].type = "cbr"; }},
        {"dsusec 0", [](Scenario& s) { s.dsusec = 0; }},
        {"a run of -5 ms", [](Scenario& s) { s.runs = {10, -5}; }},
        {"propagation past its bound", [](Scenario& s) { s.propagationMs = 10000.5; }},
        {"propagation below 0", [](Scenario& s) { s.propagationMs = -1; }},
        {"persistence 0", [](Scenario& s) { s.persistenceP = 0; }},
        {"persistence above 1", [](Scenario& s) { s.persistenceP = 1.5; }},
        {"more than 10000 sources", [](Scenario& s) {
             for (int i = 0; i < 10; ++i) s.sources.push_back(s.sources[0]);
             for (ScenarioSource& e : s.sources) e.count = 1000;
         }},
    };
    for (const Case& c : cases) {
        Scenario sc;
        sc.sources = {ScenarioSource(), reserve()};
        sc.sources[0].type = kPoissonType;
        ASSERT_EQ(CheckScenario(sc), "");
        c.make(sc);
        std::string error;
        EXPECT_FALSE(ParseScenario(ScenarioToJson(sc), error)) << c.fault;
        EXPECT_EQ(CheckScenario(sc), error) << c.fault;
    }
}

// The defaults of an entry are those of a file that leaves a key out, and
// reach the sources built from it; a reservation source fresh from its
// class holds probability 0 until its creator sets the entry's.
TEST(Scenario, AnEntrysDefaultsReachItsSources)
{
    std::string error;
    const auto sc = ParseScenario(R"({"sources": [{"type": "reserve_poisson"}, {"type": "poisson"}]})", error);
    ASSERT_TRUE(sc) << error;
    ScenarioSource defaults;
    defaults.type = kReservePoissonType;
    EXPECT_TRUE(SameParameters(sc->sources[0], defaults));
    EXPECT_EQ(sc->sources[0].reserveProb, 0.02);
    EXPECT_EQ(CReservePoissonSource().m_reserveprob, 0.0);
    const auto built = MakeSource(sc->sources[0]);
    // The cast shows which class MakeSource chose for the type. The pointer refers to the object
    // held by built, which has to outlive it.
    const auto* r = dynamic_cast<const CReservePoissonSource*>(built.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_reserveprob, 0.02);
    EXPECT_EQ(r->m_streamlength, 10);
    EXPECT_EQ(r->m_streamdelay, 4.0);
    EXPECT_EQ(r->m_lambda, 0.1);
    EXPECT_EQ(r->m_packetlength, 8192);
    EXPECT_EQ(r->m_noalpha, 1);
    // Written back, a plain entry has no reservation keys and a reservation entry has them all.
    const nlohmann::json written = nlohmann::json::parse(ScenarioToJson(*sc));
    // The reservation entry writes one key more than SourceFields lists, so a field added there
    // has to be written too or this count is off.
    EXPECT_EQ(written["sources"][0].size(), SourceFields().size() + 1);
    EXPECT_FALSE(written["sources"][1].contains("reserve_prob"));
}

TEST_F(Cli, AutomationProgressAndFiles)
{
    const std::string results = (dir / "r.txt").string(), data = (dir / "d.txt").string();
    const Result r = Run("automation --results " + results + " --data " + data + " --trials 3 --trial-duration 10000");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("trial 3/3"), std::string::npos) << r.err;
    EXPECT_NE(Read(results).find("Start of Run : 3"), std::string::npos);
    // The load grows by 0.05 a trial, so the third trial's line is the one for 0.15.
    EXPECT_NE(Read(data).find("\n0.15\t\t"), std::string::npos);
    const Result bad = Run("automation --results " + (dir / "no" / "r.txt").string() + " --data " + data);
    // A results file that cannot be made ends with status 1, not 2, since the command line itself
    // was well formed.
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("Error writing to results file"), std::string::npos);
}
