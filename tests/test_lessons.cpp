// The lessons: the index and the texts agree, and every figure a text
// quotes is what running its lesson with tarno-cli gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "clifixture.h"
#include "scenario/experiment.h"
#include "scenario/lessons.h"
#include "scenario/scenario.h"

namespace {

namespace fs = std::filesystem;

const std::string kFolder = std::string(TARNO_EXAMPLES) + "/lessons";

// Binary mode keeps the bytes as they are in the file.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives an empty list if the index cannot be read. It is also called while the test parameters are
// being made, where no test could report the error; the test below reads the index itself and
// shows the message.
std::vector<Lesson> Index()
{
    std::string error;
    std::optional<std::vector<Lesson>> lessons = ReadLessonIndex(kFolder + "/lessons.json", error);
    return lessons ? *lessons : std::vector<Lesson>();
}

// Checks the index without running a simulation: each lesson's file must load, its text must
// exist, and the figures defined and quoted must be the same set in both directions.
TEST(Lessons, IndexTextsAndFilesAgree)
{
    std::string error;
    const auto lessons = ReadLessonIndex(kFolder + "/lessons.json", error);
    ASSERT_TRUE(lessons) << error;
    ASSERT_GE(lessons->size(), 5u);
    for (const Lesson& l : *lessons) {
        SCOPED_TRACE(l.id);
        const std::string file = kFolder + "/" + l.file;
        if (l.kind == LessonKind::kExperiment) {
            const auto x = ReadExperimentFile(file, error);
            ASSERT_TRUE(x) << error;
            // The page reads this folder only: the scenario must be in it.
            ASSERT_FALSE(x->scenarioPath.empty()) << "an experiment lesson names its scenario file";
            // canonical resolves links and "..", so the real folders are compared rather than two
            // spellings of a path.
            EXPECT_EQ(fs::canonical(x->scenarioPath).parent_path(), fs::canonical(kFolder));
            EXPECT_TRUE(LoadScenarioFile(x->scenarioPath, error)) << error;
        } else {
            EXPECT_TRUE(LoadScenarioFile(file, error)) << error;
        }
        ASSERT_TRUE(fs::is_regular_file(kFolder + "/" + l.text));
        const std::string text = ReadText(kFolder + "/" + l.text);
        const std::vector<std::string> used = FigurePlaceholders(text);
        EXPECT_FALSE(used.empty()) << "a lesson quotes what its run gives";
        // A text may quote a figure more than once; the set drops the repeats before the names are
        // compared.
        const std::set<std::string> usedSet(used.begin(), used.end());
        std::set<std::string> defined;
        for (const LessonFigure& f : l.figures) defined.insert(f.name);
        for (const std::string& n : usedSet)
            EXPECT_TRUE(defined.count(n)) << "the text quotes {{" << n << "}}, which the index does not define";
        for (const std::string& n : defined)
            EXPECT_TRUE(usedSet.count(n)) << "the index defines " << n << ", which the text does not quote";
        std::vector<std::string> unknown;
        // Catches marks that are not well-formed placeholders too: they are absent from the list
        // above, but would still be left in the filled text as "{{".
        EXPECT_EQ(FillFigures(text, l, &unknown).find("{{"), std::string::npos);
        EXPECT_TRUE(unknown.empty());
    }
}

// One instance per lesson id, each with the command-line fixture for its output files.
class LessonRun : public clitest::Cli, public ::testing::WithParamInterface<std::string> {};

// An experiment lesson is swept and its figures are looked up in the summary; a scenario lesson is
// run once and they are looked up in the stats lines. Either way the command's written output is
// what counts, not values computed in this process.
TEST_P(LessonRun, EveryQuotedFigureIsWhatTheRunGives)
{
    // Held in a local because lesson points into it; a temporary would be gone after the loop.
    const std::vector<Lesson> lessons = Index();
    const Lesson* lesson = nullptr;
    for (const Lesson& l : lessons)
        if (l.id == GetParam()) lesson = &l;
    ASSERT_TRUE(lesson);
    const std::string file = kFolder + "/" + lesson->file;
    std::string error;
    // Stays empty for a scenario lesson, and that later decides which of the two lookups is used.
    std::optional<Experiment> x;
    std::string output;
    if (lesson->kind == LessonKind::kExperiment) {
        x = ReadExperimentFile(file, error);
        ASSERT_TRUE(x) << error;
        const clitest::Result r =
            Run("sweep '" + file + "' --out '" + Path("raw.jsonl") + "' --summary '" + Path("summary.csv") + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        output = Read(Path("summary.csv"));
    } else {
        const clitest::Result r = Run("run '" + file + "' --stats '" + Path("stats.jsonl") + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        output = Read(Path("stats.jsonl"));
    }
    for (const LessonFigure& f : lesson->figures) {
        SCOPED_TRACE(f.name);
        const std::optional<double> v = x ? FigureFromSummary(*x, output, f, error) : FigureFromStats(output, f, error);
        ASSERT_TRUE(v) << error;
        // Compared as text at the figure's own number of digits: a run giving 37.94 matches "37.9"
        // with one digit. A change too small to alter the printed figure does not fail the test.
        EXPECT_EQ(FormatFigure(*v, f.digits), f.value)
            << lesson->id << ": figure " << f.name << " reads \"" << f.value << "\", the run gives " << *v;
        // A value exactly halfway can be rounded either way by different formatters, so a quoted
        // figure must not rest on one.
        EXPECT_FALSE(FigureIsTie(*v, f.digits)) << "choose other digits: " << *v << " lies halfway";
    }
}

// Called when gtest builds the parameter list, before any test runs.
std::vector<std::string> LessonIds()
{
    std::vector<std::string> ids;
    for (const Lesson& l : Index()) ids.push_back(l.id);
    return ids;
}

// gtest accepts only letters, digits and underscores in these names, so the id a-1 becomes a_1.
std::string TestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string n = info.param;
    for (char& c : n)
        if (c == '-') c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Lessons, LessonRun, ::testing::ValuesIn(LessonIds()), TestName);
// An unreadable index gives no ids and so no instances, which gtest would otherwise report as a
// failure of its own. The index test already reports the real cause.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LessonRun);

// ---- The format itself, on small texts.

const char* const kIndex = R"({"lessons": [
  {"id": "a-1", "title": "A", "kind": "experiment", "file": "a.json", "text": "a.md", "summary": "s",
   "figures": {"peak": {"measure": "throughput_pct", "at": {"slotted": true, "lambda_scale": 1}, "digits": 1, "value": "37.9"},
               "ci": {"measure": "throughput_pct_ci95", "at": {"slotted": true, "lambda_scale": 1}, "digits": 2, "value": "0.12"}}},
  {"id": "b", "title": "B", "kind": "scenario", "file": "b.json", "text": "b.md", "summary": "s",
   "figures": {"d": {"measure": "mean_delay_ms", "sources": [1, 2], "digits": 0, "value": "5"}}}
]})";

// Reads one lesson of each kind, since their figures are located differently: by a point of the
// experiment in one, by a range of sources in the other.
TEST(LessonIndex, ReadsFiguresOfBothKinds)
{
    std::string error;
    const auto lessons = ParseLessonIndex(kIndex, error);
    ASSERT_TRUE(lessons) << error;
    ASSERT_EQ(lessons->size(), 2u);
    const Lesson& a = (*lessons)[0];
    EXPECT_EQ(a.kind, LessonKind::kExperiment);
    ASSERT_EQ(a.figures.size(), 2u);
    EXPECT_EQ(a.figures[0].name, "peak");  // in the index's order
    EXPECT_EQ(a.figures[1].digits, 2);
    const Lesson& b = (*lessons)[1];
    EXPECT_EQ(b.kind, LessonKind::kScenario);
    ASSERT_TRUE(b.figures[0].sources);
    EXPECT_EQ(b.figures[0].sources->second, 2);
    // The index text names no run here, so this is the default.
    EXPECT_EQ(b.figures[0].run, 1);
}

TEST(LessonIndex, RefusesWhatItCannotUseWithOneLineNamingIt)
{
    struct Case {
        const char* text;
        const char* says;
    };
    // Valid fields without the id. Cases built on it have a single thing wrong, so the message can
    // be tied to that.
    const std::string lesson = R"("title": "A", "kind": "scenario", "file": "a.json", "text": "a.md", "summary": "s")";
    const auto one = [&](const std::string& fields) { return R"({"lessons": [{)" + fields + "}]}"; };
    // Pairs of an index text and a word its error must contain. Some fields are refused only in
    // combination: "at" has no place in a scenario lesson nor "run" in an experiment one, "sent"
    // takes no sources, and the range [3, 1] runs backwards.
    const std::string cases[][2] = {
        {"[]", "object"},
        {R"({"lessons": [], "extra": 1})", "extra"},
        {one(R"("id": "A b", )" + lesson), "id"},
        {one(R"("id": "a", "colour": 1, )" + lesson), "colour"},
        {R"({"lessons": [{"id": "a", )" + lesson + R"(}, {"id": "a", )" + lesson + "}]}", "taken"},
        {one(R"("id": "a", "title": "A", "kind": "film", "file": "a.json", "text": "a.md", "summary": "s")"), "kind"},
        {one(R"("id": "a", "title": "A", "kind": "scenario", "file": "../a.json", "text": "a.md", "summary": "s")"),
         "file"},
        {one(R"("id": "a", "title": "A", "kind": "scenario", "file": "a.json", "text": "a.txt", "summary": "s")"),
         "text"},
        {one(R"("id": "a", )" + lesson + R"(, "figures": {"x y": {}})"), "x y"},
        {one(R"("id": "a", )" + lesson + R"(, "figures": {"x": {"measure": "sent", "digits": 9, "value": "1"}})"),
         "digits"},
        {one(R"("id": "a", )" + lesson + R"(, "figures": {"x": {"measure": "speed", "digits": 1, "value": "1"}})"),
         "speed"},
        {one(R"("id": "a", )" + lesson +
             R"(, "figures": {"x": {"measure": "sent", "at": {}, "digits": 1, "value": "1"}})"),
         "at"},
        {one(R"("id": "a", )" + lesson +
             R"(, "figures": {"x": {"measure": "sent", "sources": [0, 1], "digits": 1, "value": "1"}})"),
         "sources"},
        {one(R"("id": "a", )" + lesson +
             R"(, "figures": {"x": {"measure": "dropped", "sources": [3, 1], "digits": 1, "value": "1"}})"),
         "sources"},
        {one(R"("id": "a", )" + lesson + R"(, "figures": {"x": {"measure": "sent", "digits": 1}})"), "value"},
        {one(R"("id": "a", "title": "A", "kind": "experiment", "file": "a.json", "text": "a.md", "summary": "s",)"
             R"( "figures": {"x": {"measure": "sent", "at": {}, "digits": 1, "value": "1"}})"),
         "summary"},
        {one(R"("id": "a", "title": "A", "kind": "experiment", "file": "a.json", "text": "a.md", "summary": "s",)"
             R"( "figures": {"x": {"measure": "delivered", "run": 2, "at": {}, "digits": 1, "value": "1"}})"),
         "run"},
        {"{\"lessons\": [", "parse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        std::string error;
        EXPECT_FALSE(ParseLessonIndex(c[0], error));
        EXPECT_NE(error.find(c[1]), std::string::npos) << error;
        // The command line prints errors as single lines, so a message must not contain a newline.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(LessonText, PlaceholdersAreFilledAndStrangersLeftAsWritten)
{
    std::string error;
    const auto lessons = ParseLessonIndex(kIndex, error);
    ASSERT_TRUE(lessons) << error;
    // Holds a known name twice, a well-formed unknown one, and four near misses: spaces inside,
    // nothing inside, single braces, and a mark that is never closed.
    const std::string text = "S = {{peak}} ± {{ci}} %, again {{peak}}; {{nope}}, {{ peak }}, {{}}, {peak}, {{peak}";
    // Names come in text order with repeats. nope is listed because its form is right; whether it
    // is defined is decided when the text is filled.
    EXPECT_EQ(FigurePlaceholders(text), (std::vector<std::string>{"peak", "ci", "peak", "nope"}));
    std::vector<std::string> unknown;
    EXPECT_EQ(FillFigures(text, (*lessons)[0], &unknown),
              "S = 37.9 ± 0.12 %, again 37.9; {{nope}}, {{ peak }}, {{}}, {peak}, {{peak}");
    EXPECT_EQ(unknown, std::vector<std::string>{"nope"});
}

TEST(LessonFigures, FormatAndTies)
{
    EXPECT_EQ(FormatFigure(19.384, 1), "19.4");
    EXPECT_EQ(FormatFigure(4170.33, 0), "4170");
    EXPECT_EQ(FormatFigure(0.0, 2), "0.00");
    // Halfway in binary: printf and toFixed part ways on these.
    EXPECT_TRUE(FigureIsTie(0.125, 2));
    // 2.5 lies exactly between 2 and 3 and has an exact binary form, so it is a true tie.
    EXPECT_TRUE(FigureIsTie(2.5, 0));
    EXPECT_TRUE(FigureIsTie(-0.5, 0));
    // 1.005 and 0.15 are just off halfway as doubles; 0.12 is not near it.
    EXPECT_FALSE(FigureIsTie(1.005, 2));
    EXPECT_FALSE(FigureIsTie(0.15, 1));
    EXPECT_FALSE(FigureIsTie(0.12, 2));
    // A whole number is exact at one digit, so there is nothing to round.
    EXPECT_FALSE(FigureIsTie(125.0, 1));
}

// The two varied keys give 2 x 3 = 6 points, and the last key changes fastest. A figure's "at" is
// turned into a point number, and that selects the row.
TEST(LessonFigures, FromASummaryByPointAndColumn)
{
    std::string error;
    const auto x = ParseExperiment(R"({"scenario": {"default_protocol": "aloha",
        "sources": [{"type": "poisson", "count": 2, "lambda": 0.001}]},
        "vary": [{"key": "default_protocol", "values": ["aloha", "fhop"]},
                 {"key": "lambda_scale", "values": [1, 2.5, 4]}]})",
                                   "", error);
    ASSERT_TRUE(x) << error;
    // Rows in point order; a quoted cell as the summary writes one.
    std::string csv = "default_protocol,lambda_scale,replications,errors,throughput_pct,throughput_pct_ci95\n";
    // Point p gets the throughput p.5, so the value shows which row was read. The labels do not
    // match the experiment on purpose: lambda_scale is 1 in all rows and the second protocol
    // contains a comma. A lookup by label, or a split at each comma, would therefore fail.
    for (int p = 0; p < 6; ++p)
        csv += std::string(p < 3 ? "aloha" : "\"fh,op\"") + ",1,2,0," + std::to_string(p) + ".5," +
               (p == 4 ? "" : "0.25") + "\n";
    LessonFigure f;
    f.measure = "throughput_pct";
    // fhop is the second protocol and 2.5 the second scale: 1 x 3 + 1 = point 4, hence 4.5.
    f.at = {{"default_protocol", "fhop"}, {"lambda_scale", 2.5}};
    EXPECT_EQ(FigureFromSummary(*x, csv, f, error), 4.5) << error;
    f.at = {{"lambda_scale", 4.0}, {"default_protocol", "aloha"}};  // any order, 4.0 as 4
    EXPECT_EQ(FigureFromSummary(*x, csv, f, error), 2.5) << error;

    struct Case {
        nlohmann::ordered_json at;
        const char* measure;
        const char* says;
    };
    // In order: a varied key left out, a value the experiment does not use, a key it does not
    // vary, the empty cell of point 4, and a column the summary lacks.
    const Case cases[] = {
        {{{"default_protocol", "fhop"}}, "throughput_pct", "lambda_scale"},
        {{{"default_protocol", "tdma"}, {"lambda_scale", 1}}, "throughput_pct", "no value"},
        {{{"default_protocol", "fhop"}, {"lambda_scale", 1}, {"count", 2}}, "throughput_pct", "count"},
        {{{"default_protocol", "fhop"}, {"lambda_scale", 2.5}}, "throughput_pct_ci95", "empty"},
        {{{"default_protocol", "fhop"}, {"lambda_scale", 2.5}}, "mean_delay_ms", "no column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        f.at = c.at;
        f.measure = c.measure;
        // Cleared so that an earlier message cannot satisfy this case.
        error.clear();
        EXPECT_FALSE(FigureFromSummary(*x, csv, f, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    f.at = {{"default_protocol", "fhop"}, {"lambda_scale", 4}};
    f.measure = "throughput_pct";
    // Cuts the text before its last row. That was point 5, 1 x 3 + 2, the very one asked for.
    EXPECT_FALSE(FigureFromSummary(*x, csv.substr(0, csv.rfind("\"fh")), f, error));
    EXPECT_NE(error.find("no row"), std::string::npos) << error;
}

// Run 1 has three sources with different delays, so a wrong weighting or range gives a different
// number. Run 2 has no sources and zero capacity, which tests the divisions.
TEST(LessonFigures, FromStatsOverTheRunOrSomeSources)
{
    // One JSON object a line, as tarno-cli writes them.
    const std::string stats =
        R"({"run": 1, "time": 10, "attemptedbytes": 300, "sentbytes": 100, "maxbytes": 1000, "allocated": 64, "sent": 7,)"
        R"( "sources": [{"delivered": 2, "avgdelay": 10, "dropped": 1, "retransmitted": 0},)"
        R"( {"delivered": 6, "avgdelay": 30, "dropped": 4, "retransmitted": 3},)"
        R"( {"delivered": 0, "avgdelay": 0, "dropped": 9, "retransmitted": 0}]})"
        "\n"
        R"({"run": 2, "time": 0, "attemptedbytes": 0, "sentbytes": 0, "maxbytes": 0, "allocated": 0, "sources": []})"
        "\n";
    struct Case {
        const char* measure;
        int64_t run;
        std::optional<std::pair<int64_t, int64_t>> sources;
        double expected;
    };
    // Source ranges count from 0 and include both ends: 1 to 2 gives 4 + 9 = 13 dropped. The
    // percentages are 100 and 300 of 1000 bytes, and 64 x 100 / 1000 gives 6.4. Zero capacity or
    // zero deliveries must yield 0 and not a NaN.
    const Case cases[] = {
        {"throughput_pct", 1, {}, 10},
        {"offered_pct", 1, {}, 30},
        {"throughput_kbps", 1, {}, 6.4},
        {"sent", 1, {}, 7},
        {"mean_delay_ms", 1, {}, 25},  // (2*10 + 6*30) / 8
        {"mean_delay_ms", 1, std::make_pair(int64_t(0), int64_t(0)), 10},
        {"mean_delay_ms", 1, std::make_pair(int64_t(2), int64_t(2)), 0},  // nothing delivered
        {"dropped", 1, std::make_pair(int64_t(1), int64_t(2)), 13},
        {"throughput_pct", 2, {}, 0},  // a refused run has no capacity
        {"delivered", 2, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measure);
        LessonFigure f;
        f.measure = c.measure;
        f.run = c.run;
        f.sources = c.sources;
        std::string error;
        const std::optional<double> v = FigureFromStats(stats, f, error);
        ASSERT_TRUE(v) << error;
        // Allows the last-bit differences of floating point, since 6.4 has no exact binary form.
        EXPECT_DOUBLE_EQ(*v, c.expected);
    }
    LessonFigure f;
    f.measure = "delivered";
    // The line has sources 0 to 2, so a range ending at 3 goes one past the end and must be
    // refused rather than shortened.
    f.sources = std::make_pair(int64_t(1), int64_t(3));
    std::string error;
    EXPECT_FALSE(FigureFromStats(stats, f, error));
    EXPECT_NE(error.find("3 sources"), std::string::npos) << error;
    // Without the reset the bad range would still be in f and could be what is refused, instead of
    // the absent run.
    f.sources.reset();
    f.run = 3;
    EXPECT_FALSE(FigureFromStats(stats, f, error));
    EXPECT_NE(error.find("run 3"), std::string::npos) << error;
    f.run = 1;
    f.measure = "maxpackets";  // a total this line lacks
    EXPECT_FALSE(FigureFromStats(stats, f, error));
    EXPECT_NE(error.find("maxpackets"), std::string::npos) << error;
    // Lines that are no stats lines are refused, not read.
    for (const char* line : {"[1, 2]\n", "{\"sources\": 3}\n", "{\"sources\": [7]}\n", "{\"run\": \n"}) {
        SCOPED_TRACE(line);
        f.measure = "delivered";
        // Emptied first, so the check below proves that this line produced its own message.
        error.clear();
        EXPECT_FALSE(FigureFromStats(line, f, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
