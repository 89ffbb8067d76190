/*
 * Runs tarno-cli as a child process, kills it with SIGKILL in the middle of a long run and checks
 * what its two output files hold. The child's standard error goes to progress.txt, which the
 * parent counts again whenever the watched folder changes, until twenty trials are reported or the
 * deadline passes. That count, taken before the kill, is the least that both files must contain.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "folderwatch.h"

namespace fs = std::filesystem;

// A sweep killed outright keeps, in both files, every trial it had finished,
// each one whole.
TEST(Kill, SigkillMidSweepKeepsFinishedTrialsWhole)
{
    const fs::path dir = fs::temp_directory_path() / ("tarno-kill-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string results = (dir / "r.txt").string(), data = (dir / "d.txt").string(),
                      progress = (dir / "progress.txt").string();

    FolderWatch watch(dir.string());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen(progress.c_str(), "w", stderr);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        ::execl(TARNO_CLI, TARNO_CLI, "automation", "--results", results.c_str(), "--data", data.c_str(), "--trials",
                "30000", "--trial-duration", "20000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Let it finish some trials, then kill it without warning.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int finished = 0;
    do {
        std::ifstream in(progress);
        std::string line;
        // The file is read from its start each time, so the count starts over as well.
        finished = 0;
        while (std::getline(in, line)) finished += line.rfind("trial ", 0) == 0;
        if (finished >= 20) break;
    } while (watch.WaitUntil(deadline));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Proves that the kill ended the run, not a normal finish.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(finished, 20);

    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::string r = read(results), d = read(data);
    for (int k = 1; k <= finished; ++k) {
        // The newlines on both sides keep trial 1 from matching trial 10.
        const size_t at = r.find("\nStart of Run : " + std::to_string(k) + "\n");
        ASSERT_NE(at, std::string::npos) << "trial " << k;
        const size_t end = r.find("\n\n---------------------------", at);
        ASSERT_NE(end, std::string::npos) << "trial " << k << " is cut short";
        EXPECT_NE(r.substr(at, end - at).find("\nPercentage: "), std::string::npos);
    }
    // One data line per finished trial, each with its load and its percentage.
    size_t lines = 0;
    // The 10 skips the heading, including its newline.
    std::istringstream rows(d.substr(d.find("Load\t\tTh.\n") + 10));
    std::string row;
    while (std::getline(rows, row))
        if (!row.empty()) {
            ++lines;
            EXPECT_NE(row.find("\t\t"), std::string::npos) << row;
        }
    // More trials may have finished between the last count and the kill.
    EXPECT_GE(lines, static_cast<size_t>(finished));
    fs::remove_all(dir);
}
