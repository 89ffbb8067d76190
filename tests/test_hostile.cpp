// tarno-cli against careless and hostile input: it never writes over its
// own input, never aborts, and never calls a broken result a success.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/outputs.h"
#include "clifixture.h"
#include "scenario/inputfile.h"
#include "scenario/scenario.h"

namespace fs = std::filesystem;

namespace {

const char* const kScenario =
    R"({"default_protocol": "aloha", "runs": [3000], "sources": [{"type": "poisson", "count": 2, "lambda": 0.01}]})";

#if defined(TARNO_SANITIZED)
constexpr bool kSanitized = true;  // its shadow memory cannot live under ulimit -v
#else
constexpr bool kSanitized = false;
#endif

// A command line refused, and two things its message must name.
struct Refusal {
    // Pasted unquoted into a shell command, so quoting inside it works: '' reaches the tool as an
    // empty argument.
    const char* args;
    const char* first;
    const char* second;
};

// Adds to the shared fixture a way to run the tool through a shell inside the test's folder, and
// one common check of what a refusal looks like. Each test lays out files with Write, runs a
// command with Here, then reads the files back to see what was touched.
class Hostile : public clitest::Cli {
protected:
    // Runs in the test's folder, so that relative names mean what a user's do.
    clitest::Result Here(const std::string& args, const std::string& limits = "")
    {
        // Standard error goes to a file in the same folder and is read back afterwards; standard
        // output is thrown away, so no test here can check it.
        const std::string err = (dir / "stderr.txt").string();
        // The limits text is shell code placed just before exec, so a ulimit or trap in it applies
        // to the tool itself. It must end with a semicolon, or exec would become part of its last
        // command. The folder is in single quotes and so must not contain one.
        const std::string cmd = "cd '" + dir.string() + "' && (" + limits + " exec " + TARNO_CLI + " " + args +
                                ") 2>'" + err + "' >/dev/null";
        const int raw = std::system(cmd.c_str());
        // A tool killed by a signal gives -1, or 128 plus the signal number when a shell reports
        // it, such as 134 for an abort. Neither can be mistaken for the 0, 1 or 2 that the tests
        // expect.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read(err)};
    }
    std::string At(const std::string& name) const { return (dir / name).string(); }

    // Bad usage: exit 2 and one line that names both things.
    clitest::Result ExpectRefused(const std::string& args, const char* first, const char* second)
    {
        // The checks below use EXPECT, not ASSERT, because an ASSERT macro can only return from a
        // function with no result. After a failure the result still reaches the caller, which may
        // go on to check files.
        const clitest::Result r = Here(args);
        EXPECT_EQ(r.status, 2);
        ExpectOneCleanLine(r.err);
        EXPECT_NE(r.err.find(first), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(second), std::string::npos) << r.err;
        return r;
    }

    // A refusal is one line, without raw control bytes and of bounded length.
    static void ExpectOneCleanLine(const std::string& err)
    {
        // One newline in total, and the next check wants it last: together they rule out both a
        // second line and an unfinished one.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err.substr(0, 400);
        EXPECT_TRUE(!err.empty() && err.back() == '\n') << err.substr(0, 400);
        EXPECT_LT(err.size(), 1000u) << err.substr(0, 400);
        // The final newline is left out of the scan. For an empty message size() - 1 wraps to the
        // largest value, and substr then gives an empty string, so the loop does nothing. Bytes
        // are read as unsigned so that those from 0x80 up, as in UTF-8 text, pass the 0x20 test.
        // ASSERT stops at the first bad byte instead of reporting thousands.
        for (unsigned char c : err.substr(0, err.size() - 1))
            ASSERT_TRUE(c >= 0x20 && c != 0x7F) << "raw byte " << int(c) << " in " << err.substr(0, 400);
    }
};

TEST_F(Hostile, TwoNamesOfOneFileAreRefusedBeforeAnythingIsWritten)
{
    Write("s.json", kScenario);
    Write("t.csv", "keep the trace");
    Write("r.txt", "keep the results");
    // Needed for sub/../new.csv to be a path the system can resolve.
    fs::create_directory(dir / "sub");
    fs::create_symlink("s.json", dir / "link.json");
    // A hard link has its own path and no link to follow, so comparing resolved paths cannot match
    // it with t.csv; only the identity of the file can.
    fs::create_hard_link(dir / "t.csv", dir / "hard.csv");
    // The target does not exist yet, but writing through the link would create new.csv. Here there
    // is no file to compare, so the two outputs can only be matched by where their paths lead.
    fs::create_symlink("new.csv", dir / "dangling.csv");
    const Refusal cases[] = {
        {"run s.json --stats s.json", "the scenario", "--stats"},
        {"run link.json --trace s.json", "the scenario", "--trace"},
        {"run s.json --trace t.csv --stats hard.csv", "--trace", "--stats"},
        {"run s.json --trace new.csv --stats sub/../new.csv", "--trace", "--stats"},
        {"run s.json --trace dangling.csv --stats ./new.csv", "--trace", "--stats"},
        {"automation --results r.txt --data ./r.txt --trials 1", "--results", "--data"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.args);
        const clitest::Result r = ExpectRefused(c.args, c.first, c.second);
        EXPECT_NE(r.err.find("same file"), std::string::npos) << r.err;
        // Read back after each case, because opening an output for writing would already have
        // emptied it, even if the command then failed.
        EXPECT_EQ(Read(At("s.json")), kScenario);
        EXPECT_EQ(Read(At("t.csv")), "keep the trace");
        EXPECT_EQ(Read(At("r.txt")), "keep the results");
        // Nothing in the setup makes new.csv, so finding it means that an output was opened before
        // the names were compared.
        EXPECT_FALSE(fs::exists(dir / "new.csv"));
    }
    // A device keeps nothing: both outputs may go to /dev/null.
    EXPECT_EQ(Here("run s.json --trace /dev/null --stats /dev/null").status, 0);
    // Different files in one folder are different.
    EXPECT_EQ(FindSameFile({{"a", At("x")}, {"b", At("y")}, {"c", At("s.json")}}), "");
}

TEST_F(Hostile, ParametersWhoseTimesAreNotFiniteAreRefused)
{
    // The values are themselves finite doubles; it is the times computed from them that overflow.
    // For example 1 / 5e-324 is far above the largest double, about 1.8e308. By contrast 1 /
    // 1e-306 is still finite, so a check on the reciprocal alone would let the slotted entry
    // through.
    struct Case {
        const char* entry;
        // The message must lead to the entry and the field, with entries counted from 0.
        const char* field;
    } cases[] = {
        {R"({"type": "poisson", "lambda": 5e-324})", "sources[0].lambda"},
        {R"({"type": "poisson", "lambda": 1e-306, "slotted": true})", "sources[0].lambda"},
        {R"({"type": "reserve_poisson", "stream_delay": 1e308})", "sources[0].stream_delay"},
        {R"({"type": "reserve_poisson", "stream_delay": 1e305, "packet_length": 1})", "sources[0].stream_delay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string path = Write("s.json", std::string(R"({"sources": [)") + c.entry + "]}");
        const clitest::Result r = Here("run s.json --stats st.jsonl");
        EXPECT_EQ(r.status, 2);
        ExpectOneCleanLine(r.err);
        EXPECT_NE(r.err.find(c.field), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("finite"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "st.jsonl"));
    }
    // The extremes still accepted give a finite clock in every stats line.
    Write("s.json", R"({"default_protocol": "vcfhop", "runs": [1000, 1000],
        "sources": [{"type": "reserve_poisson", "lambda": 1e-290, "reserve_prob": 1, "stream_delay": 1e290},
                    {"type": "poisson", "protocol": "aloha", "lambda": 1e-300, "slotted": true}]})");
    // The scenario lists two runs, so two stats lines are expected below. The exit status is not
    // checked here.
    Here("run s.json --stats st.jsonl");
    const std::string stats = Read(At("st.jsonl"));
    EXPECT_EQ(std::count(stats.begin(), stats.end(), '\n'), 2) << stats.substr(0, 400);
    // JSON has no infinity or NaN, and nlohmann::json writes them as null, so a null time is the
    // sign of a clock that overflowed. The 11 is the length of the text compared; the step by one
    // moves the search past the match just seen.
    for (size_t at = 0; (at = stats.find("\"time\":", at)) != std::string::npos; ++at)
        EXPECT_NE(stats.compare(at, 11, "\"time\":null"), 0) << stats.substr(at, 40);
}

TEST_F(Hostile, FilesAreReadWithLimits)
{
    struct Case {
        std::string name;
        // A std::string because one case holds a NUL byte, where a plain C string would end. That
        // NUL is appended as a string of length 1 for the same reason.
        std::string text;  // empty: prepared below
        const char* says;
    } cases[] = {
        {"nul.json", std::string(kScenario) + std::string(1, '\0') + "junk", "NUL byte"},
        {"after.json", std::string(kScenario) + " {}", "not valid JSON"},
        {"deep.json", "{\"sources\": " + std::string(100000, '[') + std::string(100000, ']') + "}", "deep"},
        {"big.json", "", "larger than 16 MB"},
        {"folder", "", "is a directory"},
    };
    fs::create_directory(dir / "folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.text.empty()) Write(c.name, c.text);
        if (c.name == "big.json") {
            Write(c.name, kScenario);
            // One byte over the cap. The added bytes read as zeros, so the message expected for
            // this file also shows that its size is reported rather than its NUL bytes.
            fs::resize_file(dir / c.name, kMaxScenarioFileBytes + 1);  // sparse: costs no disk
        }
        const clitest::Result r = Here("run " + c.name + " --stats st.jsonl");
        EXPECT_EQ(r.status, 2);
        ExpectOneCleanLine(r.err);
        EXPECT_NE(r.err.find(c.name), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "st.jsonl"));
    }
    // A device that never ends is cut at the cap, not read for ever.
    const clitest::Result zero = Here("run /dev/zero");
    // A device has no useful file size to check beforehand, so the cap has to hold on the bytes
    // actually read.
    EXPECT_EQ(zero.status, 2);
    EXPECT_NE(zero.err.find("larger than 16 MB"), std::string::npos) << zero.err;
    // Blanks after the document are no content.
    Write("blanks.json", std::string(kScenario) + "\n\n  \t\n");
    EXPECT_EQ(Here("run blanks.json").status, 0);
}

TEST_F(Hostile, SweepAndSummarizeKeepTheSameRules)
{
    Write("s.json", kScenario);
    const std::string experiment = R"({"scenario": "s.json", "length": 1000, "replications": 2})";
    Write("e.json", experiment);
    // ASSERT, since the cases below depend on the r.jsonl made here. Its content is kept in raw to
    // compare against later.
    ASSERT_EQ(Here("sweep e.json --out r.jsonl").status, 0);
    const std::string raw = Read(At("r.jsonl"));
    fs::create_symlink("e.json", dir / "elink.json");
    fs::create_hard_link(dir / "r.jsonl", dir / "rhard.jsonl");
    fs::create_symlink("new.csv", dir / "dangling.csv");
    fs::create_directory(dir / "folder");
    Write("nul.json", experiment + std::string(1, '\0') + "junk");
    Write("after.json", experiment + " x");
    Write("deep.json", "{\"vary\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
    Write("big.json", experiment);
    // 17 MB, safely over the 16 MB limit that the messages name.
    fs::resize_file(dir / "big.json", 17u << 20);  // sparse: costs no disk
    // The doubled backslashes leave JSON escapes in the file, so only the decoded key holds a real
    // newline and an ESC byte. The message must turn them back into visible text, as the key.json
    // case below spells out.
    Write("key.json", "{\"scenario\": \"s.json\", \"le\\ngth\\u001b[31m\": 1}");
    const Refusal cases[] = {
        {"sweep e.json --out e.json", "the experiment", "--out"},
        {"sweep elink.json --out o.jsonl --summary e.json", "the experiment", "--summary"},
        {"sweep e.json --out o.jsonl --summary s.json", "the scenario", "--summary"},
        {"sweep e.json --out new.csv --summary dangling.csv", "--out", "--summary"},
        {"sweep e.json --out o.jsonl --summary folder/../o.jsonl", "--out", "--summary"},
        {"summarize e.json r.jsonl --summary rhard.jsonl", "a raw file", "--summary"},
        {"summarize e.json r.jsonl ./r.jsonl --summary o.csv", "a raw file \"r.jsonl\"", "a raw file \"./r.jsonl\""},
        {"summarize e.json r.jsonl --summary elink.json", "the experiment", "--summary"},
        {"sweep folder --out o.jsonl", "folder", "is a directory"},
        {"sweep big.json --out o.jsonl", "big.json", "larger than 16 MB"},
        {"summarize big.json r.jsonl --summary o.csv", "big.json", "larger than 16 MB"},
        {"sweep nul.json --out o.jsonl", "nul.json", "NUL byte at offset"},
        {"sweep after.json --out o.jsonl", "after.json", "not valid JSON"},
        {"sweep deep.json --out o.jsonl", "deep.json", "deep"},
        {"sweep key.json --out o.jsonl", "key.json", "le\\ngth\\x1b[31m: unknown field"},
        {"sweep e.json --out ''", "--out", "empty path"},
        {"sweep e.json --out o.jsonl --summary ''", "--summary", "empty path"},
        {"summarize e.json r.jsonl --summary ''", "--summary", "empty path"},
        {"summarize e.json '' --summary o.csv", "RAW", "empty path"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.args);
        ExpectRefused(c.args, c.first, c.second);
        EXPECT_EQ(Read(At("e.json")), experiment);
        EXPECT_EQ(Read(At("s.json")), kScenario);
        EXPECT_EQ(Read(At("r.jsonl")), raw);
        // None of these outputs may appear after a refusal. new.csv would also appear if something
        // wrote through the dangling link.
        for (const char* made : {"o.jsonl", "o.csv", "new.csv"}) EXPECT_FALSE(fs::exists(dir / made)) << made;
    }
    // Raw files are read as the summary goes (exit 1 as for any of their faults),
    // a directory named as one.
    const clitest::Result folder = Here("summarize e.json folder --summary o.csv");
    EXPECT_EQ(folder.status, 1);
    ExpectOneCleanLine(folder.err);
    EXPECT_NE(folder.err.find("\"folder\": is a directory"), std::string::npos) << folder.err;
    // Lines given twice in different files are the duplicates the summary refuses.
    Write("copy.jsonl", raw);
    // copy.jsonl is a separate file with equal content, so the check for two names of one file
    // lets it pass. The repeat is found only when the lines are read, hence exit 1 and not 2.
    const clitest::Result twice = Here("summarize e.json r.jsonl copy.jsonl --summary o.csv");
    EXPECT_EQ(twice.status, 1);
    // Both replications of the experiment are repeated, and the message joins their numbers into
    // the range 0-1.
    EXPECT_NE(twice.err.find("more than once: 0-1"), std::string::npos) << twice.err;
}

TEST_F(Hostile, MemoryLimitsGiveMessagesNotAborts)
{
    if (kSanitized) GTEST_SKIP() << "address space limits do not apply under the sanitizer";
    // Files just under the cap whose trees would be many times their size.
    std::string entries = R"({"sources": [)";
    while (entries.size() < kMaxScenarioFileBytes - 100) entries += R"({"type": "poisson"},)";
    // The loop stops at 100 bytes or less below the cap. Its last step starts at cap - 101 at most
    // and adds 20 bytes, and this ending adds 21, so the file is at most cap - 60 and is not
    // refused for its size. The last entry has no comma after it, as JSON requires.
    entries += R"({"type": "poisson"}]})";
    Write("entries.json", entries);
    std::string numbers = R"({"default_protocol": [)";
    while (numbers.size() < kMaxScenarioFileBytes - 100) numbers += "0,";
    numbers += "0]}";
    Write("numbers.json", numbers);
    for (const char* name : {"entries.json", "numbers.json"}) {
        SCOPED_TRACE(name);
        // The shell counts this limit in units of 1024 bytes, so it is about 195 MB: roughly
        // twelve times the file, enough for its text but not for a tree many times larger.
        const clitest::Result r = Here(std::string("run ") + name, "ulimit -v 200000;");
        // Running out of memory while reading counts as a refusal of the file, with the same
        // status and single line as bad content.
        EXPECT_EQ(r.status, 2);
        ExpectOneCleanLine(r.err);
        EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    }
}

TEST_F(Hostile, PopulationsAreBoundedInFiles)
{
    // Builds a scenario of n entries that each stand for count sources, so the total is n * count.
    auto entries = [](int n, int count) {
        std::string text = R"({"sources": [)";
        for (int i = 0; i < n; ++i)
            text += std::string(i ? "," : "") + R"({"type": "poisson", "count": )" + std::to_string(count) + "}";
        return text + "]}";
    };
    struct Case {
        std::string text;
        // The entry at which the running total first goes over 10000. With 1000 each, sources[0]
        // to sources[9] make exactly 10000, which is allowed, and sources[10] goes over. The
        // 300-entry case names the same entry, not the last one.
        const char* names;
    } cases[] = {
        {entries(300, 1000), "sources[10]"},
        {entries(11, 1000), "sources[10]"},
        {entries(10001, 1), "sources[10000]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        Write("s.json", c.text);
        const clitest::Result r = Here("run s.json --stats st.jsonl");
        EXPECT_EQ(r.status, 2);
        ExpectOneCleanLine(r.err);
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("10000 sources"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "st.jsonl"));
    }
    // At the bound the scenario is read; its run is refused as any over 100.
    Write("s.json", entries(10, 1000));
    const clitest::Result r = Here("run s.json --until 10 --stats st.jsonl");
    // The run fails but its stats line is still written, and must list the whole population. One
    // --until gives one line, which is why the file can be parsed as a single JSON document.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(nlohmann::json::parse(Read(At("st.jsonl")))["sources"].size(), 10000u);
}

TEST_F(Hostile, EchoedBytesAreEscapedAndShortened)
{
    // 5 MB, so echoing it in full would break the 1000-byte bound on a message.
    const std::string huge(5 * 1024 * 1024, 'k');
    // In the raw strings the escapes belong to JSON: the file itself is harmless text and the
    // control characters appear only once it is decoded. The last case instead puts a raw ESC byte
    // in the file, in text that is not valid JSON.
    const std::string cases[] = {
        R"({"sour\nces": 1})",
        R"({"x\u0000y": 1})",
        R"({"\u001b[2J\u001b]0;owned\u0007": 1})",
        R"({"sources": [{"type": "\u009b31m\nsecond line"}]})",
        R"({"sources": [{"type": "poisson", ")" + huge + R"(": 1}]})",
        R"({"sources": [{"type": ")" + huge + R"("}]})",
        "{\"runs\": [1, " + huge + "\x1b]}",
    };
    for (const std::string& text : cases) {
        // Only the start is traced, as some cases are megabytes long.
        SCOPED_TRACE(text.substr(0, 60));
        Write("s.json", text);
        const clitest::Result r = Here("run s.json");
        EXPECT_EQ(r.status, 2);
        ExpectOneCleanLine(r.err);
    }
    // The file's own name is echoed the same way.
    Write("bad\nname\x1b[1m.json", "{");
    // Inside single quotes the shell passes the newline and the ESC byte on unchanged, so the tool
    // receives the real file name.
    const clitest::Result r = Here("run 'bad\nname\x1b[1m.json'");
    EXPECT_EQ(r.status, 2);
    ExpectOneCleanLine(r.err);
    EXPECT_NE(r.err.find("bad\\nname\\x1b[1m.json"), std::string::npos) << r.err;
}

TEST(QuoteForMessage, EscapesControlsAndInvalidBytesAndShortens)
{
    // The limit is 120 bytes, and the note gives the full length. In the last case 119 letters and
    // a two-byte character make 121 bytes; a cut at 120 would split the character, so it falls
    // back to 119. Valid UTF-8 passes unchanged, while invalid bytes are escaped one by one.
    struct Case {
        // Held with its length, so that an embedded NUL can be tested. Where a hex escape is
        // followed by digits the literal is split in two, because C++ would otherwise read those
        // digits as part of the escape.
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text/path.json", "plain text/path.json"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {std::string("n\0l", 3), "n\\x00l"},
        {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},                                               // C1 introducer
        {"\xff\xc0\xaf\xed\xa0\x80", "\\xff\\xc0\\xaf\\xed\\xa0\\x80"},  // not UTF-8
        {std::string(200, 'x'), std::string(120, 'x') + "... (200 bytes)"},
        {std::string(119, 'x') + "\xc3\xa9", std::string(119, 'x') + "... (121 bytes)"},  // no half character
    };
    for (const Case& c : cases) EXPECT_EQ(QuoteForMessage(c.in), c.out) << c.in;
}

TEST_F(Hostile, FailuresLeaveOtherFilesAndAreSaid)
{
    Write("s.json", kScenario);
    Write("t.csv", "keep the trace");
    fs::create_directory(dir / "folder");
    struct Case {
        const char* args;
        // 2 when the command line or input is refused, 1 when an output cannot be opened or
        // written.
        int status;
        const char* says;
    } cases[] = {
        {"run s.json --trace t.csv --stats no/such/dir.jsonl", 1, "--stats"},
        {"run s.json --trace t.csv --stats folder", 1, "--stats"},
        {"run s.json --trace t.csv --stats ''", 2, "--stats: an empty path"},
        {"run s.json --trace '' --stats t.csv", 2, "--trace: an empty path"},
        {"run '' --trace t.csv", 2, "SCENARIO: an empty path"},
        {"run folder --trace t.csv", 2, "is a directory"},
        {"automation --results '' --trials 1", 2, "--results: an empty path"},
        {"run s.json --trace t.csv --stats /dev/full", 1, "/dev/full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const clitest::Result r = Here(c.args);
        EXPECT_EQ(r.status, c.status);
        ExpectOneCleanLine(r.err);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // /dev/full opens normally and fails only on writing. By then the trace may have been
        // replaced, so its old content is not demanded there. In the other cases it must survive,
        // even though --trace is named before the --stats that fails: no output may be emptied
        // until both can be opened.
        if (c.status == 2 || std::string(c.args).find("/dev/full") == std::string::npos) {
            EXPECT_EQ(Read(At("t.csv")), "keep the trace");
        }
        // Put back so that the next case starts from the same content.
        Write("t.csv", "keep the trace");
    }
    // An empty --results must not end in a file of this name being written instead.
    EXPECT_FALSE(fs::exists(dir / "results.txt"));
    // An output that this invocation created is gone again when another fails.
    EXPECT_EQ(Here("run s.json --trace fresh.csv --stats no/such/dir.jsonl").status, 1);
    // Unlike t.csv, this file did not exist before the command, so removing it loses nothing of
    // the user's.
    EXPECT_FALSE(fs::exists(dir / "fresh.csv"));
}

TEST_F(Hostile, TrialReportsAreWrittenWholeOrNotAtAll)
{
    // A file size limit stands in for a full disk at every offset: each run
    // cuts the results file somewhere else.
    for (const int blocks : {1, 2, 3, 5}) {
        SCOPED_TRACE(blocks);
        // Cleared so that what is read below comes from this round and its limit alone.
        fs::remove(dir / "r.txt");
        fs::remove(dir / "d.txt");
        // By default a process that passes the file size limit is killed by SIGXFSZ. An ignored
        // signal stays ignored across exec, so with the trap the write fails with an error that
        // the tool can report. The limit holds for each file separately, so either output may be
        // the one that fails, and the message check names neither.
        const clitest::Result r = Here("automation --results r.txt --data d.txt --trials 30 --trial-duration 2000",
                                       "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + ";");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Error writing to"), std::string::npos) << r.err;
        const std::string results = Read(At("r.txt"));
        // Counts the places where s occurs in the results, moving on one byte after each match.
        const auto count = [&](const char* s) {
            size_t n = 0;
            for (size_t at = 0; (at = results.find(s, at)) != std::string::npos; ++at) ++n;
            return n;
        };
        // A report cut in the middle would have its start but not its percentage line, and the
        // counts would differ. The leading newline ties the match to the start of a line.
        EXPECT_EQ(count("Start of Run"), count("\nPercentage: ")) << results;
        // Nothing, or up to the end of the header or of a whole report.
        const std::string tail = "-----------";
        // A file cut before anything was kept is allowed. The guard is also needed because the
        // subtraction below would wrap for an empty string and compare would throw.
        if (!results.empty()) {
            EXPECT_EQ(results.compare(results.size() - tail.size(), tail.size(), tail), 0) << results;
        }
    }
}

TEST_F(Hostile, TheScenarioMayFollowTheOptionsAndUntilTakesOneValue)
{
    Write("s.json", kScenario);
    struct Case {
        const char* args;
        int status;
        // Each --until adds a run, and together they replace the scenario's own: two of them give
        // 2 lines though the file lists one run. As an --until takes one value, a scenario name
        // after that value is still read as the scenario, while a second number is refused.
        int runs;  // stats lines; -1: no stats file
    } cases[] = {
        {"run --until 5 s.json --stats st.jsonl", 0, 1},
        {"run --stats st.jsonl --until 5 --until 6 s.json", 0, 2},
        {"run s.json --until 5 --until 6 --stats st.jsonl", 0, 2},
        {"run --until=5 s.json --until 7 --stats=st.jsonl", 0, 2},
        {"run s.json --stats st.jsonl", 0, 1},  // the scenario's runs
        {"run s.json --until 5 6 --stats st.jsonl", 2, -1},
        {"run s.json --stats st.jsonl --until", 2, -1},
        {"run --until 5 --stats st.jsonl", 2, -1},
        {"run --until s.json --stats st.jsonl", 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Without this, a file from an earlier case would hide a missing one or look like output
        // from a refused command.
        fs::remove(dir / "st.jsonl");
        const clitest::Result r = Here(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) ExpectOneCleanLine(r.err);
        if (c.runs < 0) {
            EXPECT_FALSE(fs::exists(dir / "st.jsonl"));
        } else {
            const std::string stats = Read(At("st.jsonl"));
            EXPECT_EQ(std::count(stats.begin(), stats.end(), '\n'), c.runs);
        }
    }
    const clitest::Result stray = Here("run s.json --until 5 6");
    // The message must name the extra value itself, so that the user sees which word was not
    // understood.
    EXPECT_NE(stray.err.find("not expected: 6"), std::string::npos) << stray.err;
}

}  // namespace
