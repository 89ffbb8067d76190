/*
 * Runs the automated load sweep in-process and compares what it leaves behind: a results file, a
 * graph data file, the messages shown by the shell and the global state. The fixture points both
 * files into a folder of this process and sets three trials; a test then alters the options, the
 * shell or the sources and calls OnAutomation. Sweeps work on the shared globals theSim,
 * theAutomation and theRandom, so what one leaves there is what the next one starts from.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"

namespace fs = std::filesystem;

class Automation : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        dir = fs::temp_directory_path() / ("tarno-automation-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        opt.resultsPath = (dir / "results.txt").string();
        opt.dataPath = (dir / "data.txt").string();
        opt.trials = 3;
        opt.trialDuration = 20000;
        // Sweeps append to their files, so old text here would push the title away from offset 0,
        // where the tests look for it. Removing a file that does not exist is no error.
        fs::remove(opt.resultsPath);
        fs::remove(opt.dataPath);
    }
    void TearDown() override
    {
        CoreTest::TearDown();
        fs::remove_all(dir);
    }
    // A file that cannot be opened reads as an empty string, so comparing with "" does not show
    // that the file exists.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
    AutomationOptions opt;
};

TEST_F(Automation, TrialReportText)
{
    // Worked figures: 48 of 160 packets is 30 percent, and 30 percent of 64 is 19.2. The
    // three-digit exponents and the bare point in 5.e-002 are part of the expected text; printf on
    // Linux would give 1.6e-05, so a change of formatter breaks this.
    const std::string report = TrialReport(2, 0.1, 20062.5, 300, 48, 160, 64, "aloha");
    EXPECT_EQ(report,
              "\nStart of Run : 2\nProtocol : aloha\nNo. of sources\t:100\nLambda : 1.6e-005"
              "\nCollective Load ( sum of lambdas ) : 0.1\nSlotted : Yes\nCurrent time : 20062"
              "\nPackets Attempted : 300\nPackets Sent : 48\nMax packets possible: 160"
              "\nBW Allocated : 64  Av.Thoroughput(kbps): 19.2\nPercentage: 30\n\n---------------------------");
    EXPECT_EQ(TrialDataLine(0.05, 48, 160, 64), "\n5.e-002\t\t30");
    EXPECT_EQ(TrialDataLine(0.05, 1, 0, 64), "\n5.e-002\t\t0");
}

TEST_F(Automation, SweepWritesHeadersTrialsAndCleansUp)
{
    std::vector<double> loads;
    opt.trials = 21;
    opt.trialDuration = 2000;
    opt.onTrial = [&](int, int, double load, double) { loads.push_back(load); };
    ASSERT_EQ(OnAutomation(opt), AutomationOutcome::kCompleted);
    ASSERT_EQ(loads.size(), 21u);
    // The load is a running sum: twenty steps of 0.05 end just above 1, where 20 * 0.05 would give
    // exactly 1. After that the step is 0.2, so trial 21 runs at 1.2.
    EXPECT_EQ(loads[19], 1.0000000000000002);
    EXPECT_DOUBLE_EQ(loads[20], 1.2000000000000002);

    // Both files open with the same title.
    const std::string title =
        "\n\n\n---------------AUTOMATION RESULTS----------------\n\n\nTITLE : Th. vs Load - at 128 kbps";
    const std::string results = Read(opt.resultsPath);
    EXPECT_EQ(
        results.rfind(
            title + "\n\nNo. of trials : 21\n----------------------------------------------\nStart of Run : 1", 0),
        0u);
    EXPECT_EQ(results.find("Interrupted"), std::string::npos);
    EXPECT_NE(results.find("\n\n---------------------------\n\nTime Taken (in seconds): 0"), std::string::npos);
    const std::string data = Read(opt.dataPath);
    EXPECT_EQ(data.rfind(title + "\n\n\nLoad\t\tTh.\n\n5.e-002\t\t", 0), 0u);
    EXPECT_NE(data.find("\n1\t\t"), std::string::npos);
    EXPECT_NE(data.find("\n1.2\t\t"), std::string::npos);

    // The sources are gone and the trial count is back to 0, but the default protocol stays at the
    // sweep's aloha and the title is kept.
    EXPECT_EQ(theSim.m_numsources, 0);
    EXPECT_EQ(theSim.m_defaultprotocol, "aloha");
    EXPECT_FALSE(theAutomation.m_active);
    EXPECT_EQ(theAutomation.m_trials, 0);
    EXPECT_EQ(theAutomation.m_title, "Th. vs Load - at 128 kbps");

    // A second sweep appends after the first.
    opt.trials = 1;
    ASSERT_EQ(OnAutomation(opt), AutomationOutcome::kCompleted);
    const std::string again = Read(opt.resultsPath);
    EXPECT_EQ(again.rfind(results, 0), 0u);
    EXPECT_NE(again.find("No. of trials : 1"), std::string::npos);
}

TEST_F(Automation, EachTrialEndsAtTheSameSimulatedTime)
{
    opt.trials = 2;
    std::string first, second;
    ASSERT_EQ(OnAutomation(opt), AutomationOutcome::kCompleted);
    first = Read(opt.resultsPath);
    // Without this the second sweep would append to the first one's text. The generator has moved
    // on as well, so its state is set before the sweep is repeated.
    fs::remove(opt.resultsPath);
    theRandom.SetState(1);
    ASSERT_EQ(OnAutomation(opt), AutomationOutcome::kCompleted);
    second = Read(opt.resultsPath);
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("Current time : 20"), std::string::npos);
}

TEST_F(Automation, RefusalsWriteNothing)
{
    AddPoisson();
    EXPECT_EQ(OnAutomation(opt), AutomationOutcome::kNotStarted);
    EXPECT_EQ(shell.messages, std::vector<std::string>{"Some data sources already present !"});
    EXPECT_FALSE(fs::exists(opt.resultsPath));
    theSim.RemoveSource(0);

    shell.messages.clear();
    AutomationOptions bad = opt;
    bad.resultsPath = (dir / "missing" / "results.txt").string();
    EXPECT_EQ(OnAutomation(bad), AutomationOutcome::kNotStarted);
    EXPECT_EQ(shell.messages, std::vector<std::string>{"Error writing to results file"});
    EXPECT_FALSE(fs::exists(opt.dataPath));

    shell.messages.clear();
    bad = opt;
    bad.dataPath = (dir / "missing" / "data.txt").string();
    EXPECT_EQ(OnAutomation(bad), AutomationOutcome::kNotStarted);
    EXPECT_EQ(shell.messages, std::vector<std::string>{"Error writing to graph file"});
    // The results file is opened before the data file, so here it may exist already but holds no
    // text.
    EXPECT_EQ(Read(opt.resultsPath), "");
    EXPECT_EQ(theSim.m_numsources, 0);
}

TEST_F(Automation, InterruptionFinishesTheTrialInProgress)
{
    int passes = 0;
    shell.onPump = [&] {
        // The pass count starts in trial 2, since && skips the increment before it, and equals 10
        // once. Calling OnAutomation while a sweep is active asks it to stop: trial 2 still runs
        // to its end and is reported, trial 3 does not start.
        if (theAutomation.m_trial == 2 && ++passes == 10) OnAutomation(opt);  // second press
    };
    opt.trials = 5;
    EXPECT_EQ(OnAutomation(opt), AutomationOutcome::kInterrupted);
    EXPECT_EQ(shell.messages, std::vector<std::string>{"Automation Interrupted"});
    const std::string results = Read(opt.resultsPath);
    EXPECT_NE(results.find("Start of Run : 2"), std::string::npos);
    EXPECT_EQ(results.find("Start of Run : 3"), std::string::npos);
    EXPECT_NE(results.find("---------------------------\n\nInterrupted !!!\n\nTime Taken (in seconds): "),
              std::string::npos);
    EXPECT_EQ(theSim.m_numsources, 0);
}

TEST_F(Automation, FailedStartEndsAsInterruption)
{
    shell.builtin = false;
    // An unassignable default protocol cannot happen (the sweep sets "aloha"),
    // but a run the shell refuses must not produce a report.
    shell.onPump = nullptr;
    opt.trials = 2;
    struct RefusingShell : RecordingShell {
        // Replaces the protocol after the sweep has chosen aloha, so that the run itself is
        // refused.
        void EnableSourceButtons(bool) override { theSim.m_defaultprotocol = "broken"; }
    } refusing;
    theRunControl.SetShell(&refusing);
    EXPECT_EQ(OnAutomation(opt), AutomationOutcome::kInterrupted);
    EXPECT_EQ(Read(opt.resultsPath).find("Start of Run"), std::string::npos);
    EXPECT_NE(Read(opt.resultsPath).find("Interrupted !!!"), std::string::npos);
    EXPECT_EQ(refusing.messages.back(), "Automation Interrupted");
}

TEST_F(Automation, FullDiskIsReportedNotSilent)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const char* which : {"results", "data"}) {
        // Opening /dev/full succeeds and writing to it fails, so the sweep has started and ends as
        // interrupted, not as kNotStarted. SetUp removes the regular file that the previous turn
        // wrote.
        SetUp();
        shell.messages.clear();
        AutomationOptions full = opt;
        (std::string(which) == "results" ? full.resultsPath : full.dataPath) = "/dev/full";
        EXPECT_EQ(OnAutomation(full), AutomationOutcome::kInterrupted) << which;
        ASSERT_FALSE(shell.messages.empty());
        EXPECT_EQ(shell.messages.back(),
                  std::string(which) == "results" ? "Error writing to results file" : "Error writing to graph file");
        EXPECT_EQ(theSim.m_numsources, 0);
    }
}
