/*
 * Gives each test a temporary folder and runs the program through the shell, handing back its exit
 * status and error output. The program keeps the test's working directory, so files meant for the
 * folder must be named by the full paths that Path and Write return.
 */
#pragma once
// Runs the tarno-cli binary in a folder of its own per test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace clitest {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string err;
};

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id separates test processes running at once, the test name the tests within
        // one.
        dir = fs::temp_directory_path() / ("tarno-cli-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::string Write(const std::string& name, const std::string& text)
    {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    Result Run(const std::string& args)
    {
        const std::string err = Path("stderr.txt");
        const std::string cmd = std::string(TARNO_CLI) + " " + args + " 2>" + err;
        const int raw = std::system(cmd.c_str());
        // std::system returns a wait status, not an exit code; -1 stands for a shell that did not
        // exit normally.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read(err)};
    }
    fs::path dir;
};

}  // namespace clitest
