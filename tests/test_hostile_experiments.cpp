// sweep and summarize against careless and hostile input: outputs written
// through to what their paths name, inputs read once and within limits,
// nothing left behind however the command ends, numbers read one way, and
// no result that did not get out reported as a success.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/outputfile.h"
#include "cli/stopsignals.h"
#include "clifixture.h"
#include "folderwatch.h"
#include "scenario/experiment.h"
#include "scenario/rawfile.h"

namespace fs = std::filesystem;

namespace {

#if defined(TARNO_SANITIZED)
constexpr bool kSanitized = true;  // its shadow memory cannot live under ulimit -v
#else
constexpr bool kSanitized = false;
#endif

// The experiment below names its scenario as "s.json", relative to its own file, so SetUp has to
// write this text under exactly that name in the same folder.
const char* const kScenario =
    R"({"default_protocol": "aloha", "sources": [{"type": "poisson", "count": 2, "lambda": 0.01}]})";
// Six tasks: two points of three replications.
const char* const kExperiment = R"({"scenario": "s.json", "length": 2000, "replications": 3,
    "vary": [{"key": "lambda_scale", "values": [1, 2]}]})";

// Each test starts from one good sweep whose two outputs are kept as text. Later runs are judged
// against those bytes, so a test can damage, shuffle or link files and still say exactly what the
// right result is.
class HostileSweep : public clitest::Cli {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test compares against empty
    // reference texts.
    void SetUp() override
    {
        clitest::Cli::SetUp();
        Write("s.json", kScenario);
        Write("e.json", kExperiment);
        ASSERT_EQ(Sh("sweep e.json --out r.jsonl --summary ref.csv").status, 0);
        raw = Read(At("r.jsonl"));
        summary = Read(At("ref.csv"));
    }

    // A command line in the test's folder; args may hold redirections.
    clitest::Result Sh(const std::string& args, const std::string& before = "")
    {
        // The parentheses keep a limit or trap given in before inside a subshell. With exec the
        // program takes that subshell's place, so limits and ignored signals pass straight on to
        // it. A redirection in args is applied after the one Shell puts around the whole group,
        // and therefore wins over its >/dev/null.
        return Shell("(" + before + " exec " + TARNO_CLI + " " + args + ")");
    }
    // Any shell command there, with CLI for tarno-cli.
    clitest::Result Shell(std::string command)
    {
        // Three characters are replaced and the space stays. The search starts again from the
        // front after each replacement, so the program's path must not itself end in CLI, or the
        // loop would never finish.
        for (size_t at; (at = command.find("CLI ")) != std::string::npos;)
            command.replace(at, 3, TARNO_CLI);
        // The braces make the two redirections cover the whole command, pipelines included.
        // Standard error goes to a file so that the message can be read back after the shell has
        // ended.
        const std::string err = At("stderr.txt");
        const int status =
            std::system(("cd '" + dir.string() + "' && { " + command + "; } 2>'" + err + "' >/dev/null").c_str());
        // A shell that did not exit normally gives -1, which no test expects. A program that a
        // signal killed inside the shell shows up as 128 plus the signal number instead.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(err)};
    }
    std::string At(const std::string& name) const { return (dir / name).string(); }

    // The names in the test's folder, but for the stderr file.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        // This looks at direct entries and not into subfolders. A set makes two snapshots
        // comparable whatever order the directory gives its entries in.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != "stderr.txt") names.insert(e.path().filename().string());
        return names;
    }

    // Takes lines from up to but not including to, counted from 0, with their newlines: (raw, 4,
    // 6) gives the fifth and sixth lines. The text must have at least to lines, because find
    // returns npos after the last newline, and npos + 1 wraps to 0.
    static std::string Lines(const std::string& text, size_t from, size_t to)
    {
        size_t a = 0;
        for (size_t i = 0; i < from; ++i) a = text.find('\n', a) + 1;
        size_t b = a;
        for (size_t i = from; i < to; ++i) b = text.find('\n', b) + 1;
        return text.substr(a, b - a);
    }

    // The reference outputs from SetUp. Line i of raw belongs to task i, which is what lets the
    // tests cut out tasks by line number.
    std::string raw, summary;
};

std::string Said(const clitest::Result& r) { return "status " + std::to_string(r.status) + ": " + r.err; }

// Eight kinds of path are tried with both commands that write a summary, from the same starting
// state each time. Paths that can be followed must end in the right file; the others must be
// refused with a message saying why.
TEST_F(HostileSweep, OutputsAreWrittenThroughToWhatTheirPathsName)
{
    Write("old.csv", "old\n");
    fs::create_symlink("old.csv", dir / "link.csv");
    // Two hops: chain.csv leads to link.csv and that to old.csv, so following a single link is not
    // enough.
    fs::create_symlink("link.csv", dir / "chain.csv");
    fs::create_directory(dir / "sub");
    // The folder sub exists but new.csv does not, so the command has to create the file where the
    // link points instead of replacing the link.
    fs::create_symlink("sub/new.csv", dir / "dangling.csv");
    Write("hard.csv", "hard\n");
    // Both names share one inode. Renaming a new file over one of them would leave the other with
    // the old contents, hence the expected refusal.
    fs::create_hard_link(dir / "hard.csv", dir / "hard2.csv");
    // The two links name each other, so following them never reaches a file.
    fs::create_symlink("loop2.csv", dir / "loop1.csv");
    fs::create_symlink("loop1.csv", dir / "loop2.csv");
    fs::create_directory(dir / "folder");
    struct Case {
        const char* output;  // --summary
        int status;
        const char* lands;  // the file that must hold the summary, or what the message says
    } cases[] = {
        {"link.csv", 0, "old.csv"},
        {"chain.csv", 0, "old.csv"},
        {"dangling.csv", 0, "sub/new.csv"},
        {"/dev/null", 0, ""},
        {"hard2.csv", 1, "hard links"},
        {"loop1.csv", 1, "symbolic links"},
        {"folder", 1, "is a directory"},
        {"no/such/dir.csv", 1, "no/such/dir.csv"},
    };
    // Taken once all the links and folders exist, so any further name after a run is something the
    // command left behind.
    const std::set<std::string> before = Names();
    for (const Case& c : cases) {
        for (const char* command : {"summarize e.json r.jsonl", "sweep e.json --out fresh.jsonl"}) {
            SCOPED_TRACE(std::string(command) + " --summary " + c.output);
            const clitest::Result r = Sh(std::string(command) + " --summary " + c.output);
            EXPECT_EQ(r.status, c.status) << Said(r);
            // /dev/null has an empty lands: there is nothing to read back, and the exit status
            // alone is checked.
            if (c.status == 0 && *c.lands) {
                EXPECT_EQ(Read(At(c.lands)), summary);
            }
            if (c.status != 0) {
                EXPECT_NE(r.err.find(c.lands), std::string::npos) << r.err;
            }
            // Links stay links, nothing is left beside them.
            EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
            EXPECT_TRUE(fs::is_symlink(dir / "dangling.csv"));
            EXPECT_EQ(Read(At("hard.csv")), "hard\n");
            // The raw file of the sweep is a wanted output, so it is taken out before the
            // comparison. A temporary beside it would still show.
            std::set<std::string> now = Names();
            now.erase("fresh.jsonl");
            EXPECT_EQ(now, before);
            // Puts the starting state back. Without this the next run could pass on the summary
            // the previous one wrote, and dangling.csv would no longer dangle.
            fs::remove(dir / "fresh.jsonl");
            Write("old.csv", "old\n");
            fs::remove(dir / "sub/new.csv");
        }
    }
}

TEST_F(HostileSweep, SpecialFilesAreWrittenIntoAsTheyAre)
{
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
    // A summary and a raw file alike.
    struct Output {
        std::string command;
        std::string written;
    } outputs[] = {
        {"summarize e.json r.jsonl --summary ", summary},
        {"sweep e.json --out ", raw},
    };
    for (const Output& o : outputs) {
        SCOPED_TRACE(o.command);
        // A FIFO is written into, not replaced.
        std::string got;
        std::thread reader([&] { got = Read(At("fifo")); });
        const clitest::Result r = Sh(o.command + "fifo");
        // A command that never opened the FIFO leaves the reader waiting: an
        // end of file frees it.
        const int freeing = ::open(At("fifo").c_str(), O_WRONLY | O_NONBLOCK);
        if (freeing >= 0) ::close(freeing);
        reader.join();
        EXPECT_EQ(r.status, 0) << Said(r);
        EXPECT_EQ(got, o.written);
        ASSERT_EQ(::lstat(At("fifo").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        // Standard output is written into as the shell opened it.
        Write("out.txt", "first\n");
        EXPECT_EQ(Sh(o.command + "/dev/stdout >>out.txt").status, 0);
        EXPECT_EQ(Read(At("out.txt")), "first\n" + o.written);
        EXPECT_EQ(Sh(o.command + "/dev/stdout | cat >piped.txt").status, 0);
        EXPECT_EQ(Read(At("piped.txt")), o.written);
        EXPECT_EQ(Sh(o.command + "/dev/null").status, 0);
    }
    // A device keeps no lines to resume.
    const clitest::Result resumed = Sh("sweep e.json --out /dev/null --resume");
    EXPECT_EQ(resumed.status, 2) << Said(resumed);
    EXPECT_NE(resumed.err.find("no raw file to resume"), std::string::npos) << resumed.err;
}

// The raw files here begin with tasks 0, 4 and 5. The resume has to run 1 to 3 and put them
// between the lines already there, so equality with raw also proves the task order.
TEST_F(HostileSweep, AMergingResumeWritesThroughALinkAndKeepsHardLinks)
{
    // A merging --resume through a link writes the file it names, whole.
    Write("target.jsonl", Lines(raw, 0, 1) + Lines(raw, 4, 6));
    fs::create_symlink("target.jsonl", dir / "rawlink.jsonl");
    EXPECT_EQ(Sh("sweep e.json --out rawlink.jsonl --resume").status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "rawlink.jsonl"));
    EXPECT_EQ(Read(At("target.jsonl")), raw);
    // ... and refuses to part hard links.
    Write("h.jsonl", Lines(raw, 0, 1) + Lines(raw, 4, 6));
    fs::create_hard_link(dir / "h.jsonl", dir / "h2.jsonl");
    const clitest::Result hard = Sh("sweep e.json --out h.jsonl --resume");
    EXPECT_EQ(hard.status, 1) << Said(hard);
    EXPECT_NE(hard.err.find("hard links"), std::string::npos) << hard.err;
    // Read through the second name, which shows that the refusal came before anything was written
    // to the shared file.
    EXPECT_EQ(Read(At("h2.jsonl")), Lines(raw, 0, 1) + Lines(raw, 4, 6));
}

// The inputs separate the two limits: some lines are too long, some are short enough but nested
// too deeply, and one is nearly as long as allowed yet flat and must be accepted. /dev/zero has
// neither newline nor end, so a run on it finishes only if the length is checked while reading.
TEST_F(HostileSweep, LinesAreReadOnlyUpToTheLimitAndTheNestingLimit)
{
    // A sparse file of NUL bytes: a line past the limit that costs no disk.
    Write("long.jsonl", "");
    fs::resize_file(dir / "long.jsonl", kMaxRawLineBytes + 2);
    // Ten bytes below the length limit, so it must be the nesting that is refused and not the
    // length.
    Write("deep.jsonl", std::string(kMaxRawLineBytes - 10, '[') + "\n");
    std::string nested = raw.substr(0, raw.find('\n'));
    // The 9 is the length of "values": with its quotes and colon. The 40 nested arrays become the
    // value of that key and the old value moves to a new key x, so the line stays valid JSON and
    // fails for its depth alone, 40 against 32.
    nested.insert(nested.find("\"values\":") + 9, std::string(40, '[') + "0" + std::string(40, ']') + ",\"x\":");
    Write("nested.jsonl", nested + "\n" + Lines(raw, 1, 6));
    // The string is built with a count because a "\0" literal would be taken as an empty C string
    // and insert nothing.
    Write("nul.jsonl", Lines(raw, 0, 6).insert(10, std::string(1, '\0')));
    // Wide, not deep: fields the summary does not read build no tree.
    std::string wide = raw.substr(0, raw.find('\n'));
    // One flat array of zeros that nearly fills the line. The 4096 bytes held back leave room for
    // the fields of the original line, so the whole stays within the limit.
    std::string zeros = "[0";
    while (zeros.size() < kMaxRawLineBytes - 4096) zeros += ",0";
    wide.insert(wide.find("\"values\":") + 9, zeros + "],\"x\":");
    Write("wide.jsonl", wide + "\n");
    // A bad raw file ends summarize with 1 but a resuming sweep with 2. The wide line also ends in
    // failure, but for a different reason: tasks 1-5 are missing, which proves that its line was
    // accepted as task 0.
    struct Case {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"summarize e.json /dev/zero --summary o.csv", 1, "\"/dev/zero\":1: line longer than"},
        {"summarize e.json long.jsonl --summary o.csv", 1, "long.jsonl\":1: line longer than"},
        {"summarize e.json deep.jsonl --summary o.csv", 1, "nested more than 32 levels"},
        {"summarize e.json nested.jsonl --summary o.csv", 1, "nested.jsonl\":1: not a JSON line (nested"},
        {"summarize e.json nul.jsonl --summary o.csv", 1, "NUL byte"},
        {"summarize e.json wide.jsonl --summary o.csv", 1, "5 of 6 tasks missing: 1-5"},
        {"sweep e.json --out /dev/zero --resume", 2, "not a regular file"},
        {"sweep e.json --out long.jsonl --resume", 2, "line longer than"},
        {"sweep e.json --out deep.jsonl --resume", 2, "nested more than 32 levels"},
        {"sweep e.json --out nested.jsonl --resume", 2, "nested more than 32 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Under a memory cap far below what a tree of the whole line takes.
        const clitest::Result r = Sh(c.args, kSanitized ? "" : "ulimit -v 400000;");
        EXPECT_EQ(r.status, c.status) << Said(r);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Exactly one line of message, so a refusal does not spill the huge input or a second
        // error onto the terminal.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(dir / "o.csv"));
    }
    // The refused resume must neither have cut nor extended the file it was given.
    EXPECT_EQ(fs::file_size(dir / "long.jsonl"), kMaxRawLineBytes + 2);
}

// Pipes and FIFOs cannot be rewound, so a second pass over them would find nothing. The good cases
// also feed the lines backwards or split over two inputs, and the summary must still match byte
// for byte.
TEST_F(HostileSweep, RawInputsThatCannotBeReadTwiceAreReadOnce)
{
    std::string reversed;
    // The test comes before the decrement, so i runs from 5 down to 0 and the unsigned counter
    // stops before it can wrap within the body.
    for (size_t i = 6; i-- > 0;) reversed += Lines(raw, i, i + 1);
    Write("rev.jsonl", reversed);
    Write("head.jsonl", Lines(raw, 0, 2));
    Write("tail.jsonl", Lines(raw, 2, 6));
    Write("bad.jsonl", Lines(raw, 0, 3) + "{}\n" + Lines(raw, 3, 6));
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
    // In the pipelines summarize comes last, so its status is the one reported. In the FIFO case
    // it runs in the background, since it waits for a writer, and wait $! hands its status back.
    struct Case {
        const char* command;
        int status;
        const char* says;
    } cases[] = {
        {"CLI summarize e.json /dev/stdin --summary o.csv < r.jsonl", 0, ""},
        {"cat r.jsonl | CLI summarize e.json /dev/stdin --summary o.csv", 0, ""},
        {"cat rev.jsonl | CLI summarize e.json /dev/stdin --summary o.csv", 0, ""},
        {"cat head.jsonl | CLI summarize e.json tail.jsonl /dev/stdin --summary o.csv", 0, ""},
        {"CLI summarize e.json fifo --summary o.csv & cat rev.jsonl > fifo; wait $!", 0, ""},
        {"cat bad.jsonl | CLI summarize e.json /dev/stdin --summary o.csv", 1, "\"/dev/stdin\":4: not a raw line"},
        {"cat head.jsonl | CLI summarize e.json /dev/stdin --summary o.csv", 1, "4 of 6 tasks missing: 2-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const clitest::Result r = Shell(c.command);
        EXPECT_EQ(r.status, c.status) << Said(r);
        if (c.status == 0) {
            EXPECT_EQ(Read(At("o.csv")), summary);
        } else {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(dir / "o.csv"));
        }
        // Removed so that the next case cannot pass on this one's summary.
        fs::remove(dir / "o.csv");
    }
}

// A summarize busy with many lines when the signal comes.
std::string ManyRawLines(const Experiment& x, uint64_t tasks)
{
    std::string text;
    for (uint64_t t = 0; t < tasks; ++t) {
        // The places come from the same experiment object as the id, so the invented lines agree
        // with the experiment file that the command will read.
        const TaskPlace p = PlaceOfTask(x, t);
        text += "{\"experiment\":\"" + x.id + "\",\"task\":" + std::to_string(t) +
                ",\"point\":" + std::to_string(p.point) + ",\"replication\":" + std::to_string(p.replication) +
                ",\"state\":" + std::to_string(p.state) + ",\"error\":null";
        // Cheap values that still vary: every measure of task 100 is 3.
        for (const char* m : kSummaryMeasures) text += ",\"" + std::string(m) + "\":" + std::to_string(t % 97);
        text += "}\n";
    }
    return text;
}

// Whether process pid holds a file it made in folder: a named temporary
// there, or an unnamed one (shown as "FOLDER/#inode (deleted)").
bool HoldsTemporary(pid_t pid, const fs::path& folder, const std::set<std::string>& known)
{
    // With ec, a process that is already gone gives an empty listing instead of an exception. A
    // descriptor closed in the meantime reads as an empty path, which fails the prefix test below.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string to = fs::read_symlink(e.path(), ec).string();
        // The slash is part of the prefix, so a neighbouring folder whose name merely begins the
        // same way does not count.
        if (to.rfind(folder.string() + "/", 0) != 0) continue;
        const std::string name = to.substr(folder.string().size() + 1);
        // The input files are open too, but they are in known. stderr.txt is named separately
        // because Names leaves it out.
        if (name[0] == '#' || (!known.count(name) && name != "stderr.txt")) return true;
    }
    return false;
}

TEST_F(HostileSweep, NoTemporaryOutlivesTheCommand)
{
    // Ten points of 2000 replications make 20000 tasks. Their lines are invented rather than
    // simulated, which keeps the summary step busy long enough to be caught at work.
    Write("many.json", R"({"scenario": "s.json", "length": 2000, "replications": 2000,
        "vary": [{"key": "lambda_scale", "values": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]}]})");
    std::string error;
    const auto x = ReadExperimentFile(At("many.json"), error);
    ASSERT_TRUE(x) << error;
    Write("many.jsonl", ManyRawLines(*x, x->tasks));
    Write("keep.csv", "keep\n");
    const std::set<std::string> before = Names();
    // summarize, and the summary step of a sweep (resumed with every line there).
    const struct {
        int signal;
        bool sweep;
    } stops[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}, {SIGINT, true}};
    // Set up before the first fork, so changes made early in the child's life are not missed.
    FolderWatch watch(dir.string());
    for (const auto& [signal, sweep] : stops) {
        SCOPED_TRACE(std::to_string(signal) + (sweep ? " sweep" : " summarize"));
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::freopen(At("stderr.txt").c_str(), "w", stderr);
            if (sweep)
                ::execl(TARNO_CLI, TARNO_CLI, "sweep", At("many.json").c_str(), "--out", At("many.jsonl").c_str(),
                        "--resume", "--summary", At("keep.csv").c_str(), static_cast<char*>(nullptr));
            else
                ::execl(TARNO_CLI, TARNO_CLI, "summarize", At("many.json").c_str(), At("many.jsonl").c_str(),
                        "--summary", At("keep.csv").c_str(), static_cast<char*>(nullptr));
            // Reached only if exec failed. _exit leaves at once, without running the test
            // program's own clean-up in the child.
            _exit(127);
        }
        // Once it writes the summary, stop it. It is looked at while it is
        // held still, a moment at a time, so that it cannot finish unseen;
        // a moment ends early when it makes or writes a file.
        bool holds = false;
        // Each turn waits at most 500 microseconds, so the bound allows about 100 seconds of
        // waiting before the test gives up.
        for (int step = 0; step < 200000 && !holds; ++step) {
            ::kill(pid, SIGSTOP);
            // WNOWAIT looks without consuming. A child that has ended stays waitable, and a real
            // stop is consumed by the second waitid, so the next turn does not mistake an old stop
            // for a new one.
            siginfo_t info{};
            ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT);
            // Any other code means that the child ended by itself; holds is then still false and
            // the assertion after the loop reports it.
            if (info.si_code != CLD_STOPPED) break;
            holds = HoldsTemporary(pid, dir, before);
            ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED);  // the stop is seen
            if (!holds) {
                ::kill(pid, SIGCONT);
                watch.WaitUntil(FolderWatch::Clock::now() + std::chrono::microseconds(500));
            }
        }
        // When holds is true the child is still stopped. The signal sent next stays pending until
        // SIGCONT, so the child meets it on waking and cannot finish the summary first.
        ASSERT_TRUE(holds) << "the summary was written before the signal could come";
        ::kill(pid, signal);
        ::kill(pid, SIGCONT);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // An exit with status 1 shows that the program handled the signal; the default action
        // would have ended it with WIFSIGNALED instead.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(Read(At("stderr.txt")).find("interrupted; no summary written"), std::string::npos);
        EXPECT_EQ(Names(), before);
        EXPECT_EQ(Read(At("keep.csv")), "keep\n");
    }
    // A merging --resume on a full disk (a file size limit stands in) leaves
    // the raw file as it was and nothing beside it.
    Write("part.jsonl", Lines(raw, 0, 1) + Lines(raw, 5, 6));
    const std::string part = Read(At("part.jsonl"));
    const std::set<std::string> merging = Names();
    // Going over the file size limit normally kills the process with SIGXFSZ. Ignoring that
    // signal, which lasts across exec, turns it into a write error that the program has to report.
    const clitest::Result full = Sh("sweep e.json --out part.jsonl --resume", "trap '' XFSZ; ulimit -f 1;");
    EXPECT_EQ(full.status, 1) << Said(full);
    EXPECT_NE(full.err.find("writing failed"), std::string::npos) << full.err;
    EXPECT_EQ(Read(At("part.jsonl")), part);
    EXPECT_EQ(Names(), merging);
    // A fresh raw file cut by a full disk ends after its last whole line.
    const clitest::Result cut = Sh("sweep many.json --out cut.jsonl --tasks 0-9999", "trap '' XFSZ; ulimit -f 100;");
    EXPECT_EQ(cut.status, 1) << Said(cut);
    const std::string lines = Read(At("cut.jsonl"));
    // Some lines must have fitted within the limit; this also guards back() below, which needs a
    // non-empty string.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), '\n');
}

// Outputs made in this process: the named temporary (for file systems
// without unnamed files) is removed by a stop signal as the unnamed one is
// never seen.
TEST(WholeOutput, AStopSignalRemovesTheTemporary)
{
    const fs::path dir = fs::temp_directory_path() / ("tarno-whole-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the old contents are in the file
    // before the fork.
    std::ofstream(dir / "out.csv") << "old\n";
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::freopen("/dev/null", "w", stderr);
            InstallStopSignals();
            WholeOutput out(named ? WholeOutput::kNamedTemporary : WholeOutput::kAnyTemporary);
            std::string error;
            // The child reports by exit code where it went wrong: 3 if the output could not be
            // started, 4 if the named temporary is absent, 5 if the signal did not end it. The
            // parent accepts 1 alone.
            if (!out.Prepare("--summary", (dir / "out.csv").string(), ".tmp", error) || !out.Begin(error)) _exit(3);
            out.Write("new\n");
            if (named && !fs::exists((dir / "out.csv").string() + ".tmp-" + std::to_string(::getpid()))) _exit(4);
            ::kill(::getpid(), SIGTERM);
            _exit(5);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        // The single entry is out.csv, so a leftover temporary would make it two.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
        std::ifstream in(dir / "out.csv");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old\n");
    }
    fs::remove_all(dir);
}

TEST_F(HostileSweep, CountsAndTaskNumbersAreDecimal)
{
    // Leading zeros do not mean octal: 010 is ten, which is why --task 010 is refused as task 10.
    // The twenty-digit number is larger than 64 bits can hold and must be refused, not wrapped to
    // a valid task.
    struct Case {
        const char* args;
        int status;
        const char* says;  // in the message, or the tasks of the raw file
    } cases[] = {
        {"sweep e.json --out o.jsonl --task 05", 0, "5"},
        {"sweep e.json --out o.jsonl --task 0005 --tasks 01-02", 0, "1 2 5"},
        {"sweep e.json --out o.jsonl --jobs 010", 0, "0 1 2 3 4 5"},
        {"sweep e.json --out o.jsonl --task 010", 2, "--task 10: the experiment has tasks 0 to 5"},
        {"sweep e.json --out o.jsonl --task 0x03", 2, "decimal digits, not \"0x03\""},
        {"sweep e.json --out o.jsonl --task 3.0", 2, "decimal digits"},
        {"sweep e.json --out o.jsonl --task +3", 2, "decimal digits"},
        {"sweep e.json --out o.jsonl --task ' 3'", 2, "decimal digits"},
        {"sweep e.json --out o.jsonl --task -1", 2, "decimal digits"},
        {"sweep e.json --out o.jsonl --task 99999999999999999999", 2, "decimal digits"},
        {"sweep e.json --out o.jsonl --tasks 0x1-2", 2, "decimal digits"},
        {"sweep e.json --out o.jsonl --tasks 1-+2", 2, "decimal digits"},
        {"sweep e.json --out o.jsonl --jobs 0x2", 2, "--jobs: must be a whole number from 1 to 4096"},
        {"sweep e.json --out o.jsonl --jobs 0", 2, "--jobs"},
        {"automation --trials 0x3 --results a.txt --data b.txt", 2, "--trials: must be a whole number"},
        {"automation --trials 010 --trial-duration 100 --results a.txt --data b.txt", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const clitest::Result r = Sh(c.args);
        EXPECT_EQ(r.status, c.status) << Said(r);
        if (c.status != 0) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            // A refused number must be caught before the raw file is created. The automation case
            // that succeeds makes no o.jsonl, so it skips both branches and is judged by b.txt
            // after the loop.
            EXPECT_FALSE(fs::exists(dir / "o.jsonl"));
        } else if (fs::exists(dir / "o.jsonl")) {
            std::string tasks;
            std::istringstream lines(Read(At("o.jsonl")));
            for (std::string l; std::getline(lines, l);)
                tasks += (tasks.empty() ? "" : " ") + std::to_string(nlohmann::json::parse(l)["task"].get<int>());
            EXPECT_EQ(tasks, c.says);
        }
        fs::remove(dir / "o.jsonl");
    }
    // Ten trials, not eight.
    const std::string data = Read(At("b.txt"));
    // The newline before and the tabs after tie the pattern to a whole first column, so 0.5 cannot
    // be found inside 0.55.
    EXPECT_NE(data.find("\n0.5\t\t"), std::string::npos) << data;
    EXPECT_EQ(data.find("\n0.55\t\t"), std::string::npos) << data;
}

// Writes to /dev/full fail for lack of space, and >&- starts the program with standard output
// closed. Such a failure may surface only when buffered text is flushed, so a command that ignored
// it could exit with 0 although nobody got the result.
TEST_F(HostileSweep, AResultThatCannotBeWrittenIsAFailure)
{
    struct Case {
        const char* args;
        int status;
    } cases[] = {
        {"sweep e.json --count >/dev/full", 1},
        {"sweep e.json --count >&-", 1},
        {"--version >/dev/full", 1},
        {"sweep --help >/dev/full", 1},
        {"sweep e.json --count --jobs x >/dev/full", 2},  // the refusal stands
        {"sweep e.json --count >count.txt", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const clitest::Result r = Sh(c.args);
        EXPECT_EQ(r.status, c.status) << Said(r);
        if (c.status == 1) {
            EXPECT_NE(r.err.find("standard output: writing failed"), std::string::npos) << r.err;
        }
        // One line for a failure and silence on success; the refused --jobs must not add a second
        // complaint about the output.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 0 ? 0 : 1) << r.err;
    }
    // Two points of three replications.
    EXPECT_EQ(Read(At("count.txt")), "6\n");
}

}  // namespace
