// What a sweep tells while it works and keeps when it is stopped: progress
// from the first second, an estimate from the work done, and an interrupt
// that lets the tasks under way finish.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "folderwatch.h"

namespace fs = std::filesystem;

namespace {

TEST(SweepEstimate, CountsTheTasksUnderWayAndSharesTheRestAmongTheWorkers)
{
    struct Case {
        const char* what;
        SweepProgressState state;
        double left;
    } cases[] = {
        {"nothing finished yet", {30, 0, 0, 0, {5, 5}, 15}, -1},
        // The first of 30 one-minute tasks on 15 workers: 14 are nearly
        // done and 15 are to come, a minute's work, not 29 minutes.
        {"first of a wave", {30, 1, 1, 60, std::vector<double>(14, 60.0), 15}, 60},
        {"tasks under way half done", {4, 2, 2, 20, {5, 5}, 2}, 5},
        // Fewer tasks than workers: the longest one decides.
        {"one long task left", {3, 2, 2, 20, {1}, 8}, 9},
        {"all finished", {3, 3, 3, 30, {}, 2}, 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(EstimateSecondsLeft(c.state), c.left) << c.what;
    EXPECT_EQ(SweepProgressLine(cases[0].state, 1.2, -1), "tasks 0/30  running 2  elapsed 1s  left ?");
    EXPECT_EQ(SweepProgressLine(cases[1].state, 61, 60), "tasks 1/30  running 14  elapsed 61s  left 60s");
}

class SweepStop : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tarno-sweepstop-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        watch = std::make_unique<FolderWatch>(dir.string());
    }
    void TearDown() override
    {
        watch.reset();
        fs::remove_all(dir);
    }

    // Starts a sweep of that many tasks (six unless told) on two workers,
    // standard error into a file, writing summary.csv when summary is set.
    pid_t StartSweep(int tasks = 6, bool summary = false)
    {
        const std::string exp = (dir / "e.json").string();
        const std::string csv = Path("summary.csv");
        std::ofstream(exp) << R"({"scenario": ")" TARNO_EXAMPLES R"(/slotted-aloha.json", "length": )" << kLength
                           << R"(, "replications": )" << tasks << "}";
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::freopen(Path("err.txt").c_str(), "w", stderr);
            std::setvbuf(stderr, nullptr, _IONBF, 0);
            const std::string raw = Path("raw.jsonl");
            if (summary)
                ::execl(TARNO_CLI, TARNO_CLI, "sweep", exp.c_str(), "--out", raw.c_str(), "--jobs", "2", "--summary",
                        csv.c_str(), static_cast<char*>(nullptr));
            else
                ::execl(TARNO_CLI, TARNO_CLI, "sweep", exp.c_str(), "--out", raw.c_str(), "--jobs", "2",
                        static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    std::vector<std::string> Lines(const char* name) const
    {
        std::ifstream in(Path(name));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The first progress line that matches, waited for up to 60 s.
    std::smatch WaitForProgress(const std::regex& re) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            for (const std::string& line : Lines("err.txt")) {
                std::smatch m;
                if (std::regex_match(line, m, re)) return m;
            }
        } while (watch->WaitUntil(deadline));
        return {};
    }
    static int Wait(pid_t pid)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Several seconds a task (the sanitizers make a run about ten times
    // slower), so that none ends before the first second's line.
#ifdef TARNO_SANITIZED
    static constexpr double kLength = 3e8;
#else
    static constexpr double kLength = 3e9;
#endif
    fs::path dir;
    std::unique_ptr<FolderWatch> watch;
};

TEST_F(SweepStop, ProgressComesFromTheFirstSecondAndAnInterruptKeepsTheTasksUnderWay)
{
    const pid_t pid = StartSweep();
    ASSERT_GT(pid, 0);
    // Before a task has finished, the line says what is under way.
    const std::smatch first = WaitForProgress(std::regex(R"(tasks 0/6  running 2  elapsed (\d+)s  left \?)"));
    ASSERT_FALSE(first.empty()) << "no progress line before the first task ended";
    EXPECT_LE(std::stoi(first[1]), 3);

    ::kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 1);
    // Both tasks under way at the interrupt finished and were written; no
    // other was started.
    const std::vector<std::string> raw = Lines("raw.jsonl");
    ASSERT_GE(raw.size(), 2u);
    ASSERT_LT(raw.size(), 6u);
    for (size_t i = 0; i < raw.size(); ++i) EXPECT_EQ(nlohmann::json::parse(raw[i])["task"], i);
    bool told = false;
    for (const std::string& line : Lines("err.txt"))
        told |= line.find("under way finish and are kept") != std::string::npos;
    EXPECT_TRUE(told);
}

TEST_F(SweepStop, ASecondInterruptStopsAtOnce)
{
    const pid_t pid = StartSweep();
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(WaitForProgress(std::regex(R"(tasks 0/6  running 2 .*)")).empty());
    ::kill(pid, SIGINT);
    ASSERT_FALSE(WaitForProgress(std::regex(R"(.*stopping: the 2 tasks under way.*)")).empty());
    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 1);
    // Not a task's length later: nothing was waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    EXPECT_TRUE(Lines("raw.jsonl").empty());
}

// An interrupt while the last tasks are under way lets them finish: then
// every task has its line, and the sweep ends as if never interrupted.
TEST_F(SweepStop, AnInterruptDuringTheLastTasksStillGivesTheSummary)
{
    const pid_t pid = StartSweep(2, true);
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(WaitForProgress(std::regex(R"(tasks 0/2  running 2 .*)")).empty());
    ::kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 0);
    EXPECT_EQ(Lines("raw.jsonl").size(), 2u);
    EXPECT_EQ(Lines("summary.csv").size(), 2u);  // the header and the one point
    for (const std::string& line : Lines("err.txt")) EXPECT_EQ(line.find("interrupted"), std::string::npos) << line;
}

}  // namespace
