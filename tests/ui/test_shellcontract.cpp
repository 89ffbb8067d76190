// What run control may expect of a shell, checked against both: the
// headless one of tarno-cli, the tests and a sweep's tasks, and the
// desktop program's. A browser's shell is to keep the same contract.
#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/runsession.h"
#include "scenario/headlessshell.h"
#include "scenario/scenario.h"
#include "simstate.h"
#include "sources/random.h"
#include "ui/common/messagebox.h"
#include "ui/shell/desktopshell.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"

namespace {

// The shell under test, counting its standstills, and how a test reads
// what it told the user.
template <typename S>
struct Counted : S {
    using S::S;
    void RunHeld() override
    {
        ++held;
        S::RunHeld();
    }
    int held = 0;
};

struct Headless {
    Headless() { shell.SetQuiet(true); }
    void SetBuiltIn(bool on) { shell.SetUseBuiltIn(on); }
    std::vector<std::string> Said() const
    {
        return shell.LastMessage().empty() ? std::vector<std::string>() : std::vector<std::string>{shell.LastMessage()};
    }
    Counted<CHeadlessShell> shell;
};

struct Desktop {
    Desktop()
        : shell(&parent)
    {
        SetMessageSink([this](const QString& text) { said.push_back(text.toStdString()); });
        dlg_dsadd = &sources;
    }
    ~Desktop()
    {
        dlg_dsadd = nullptr;
        SetMessageSink(nullptr);
    }
    void SetBuiltIn(bool on) { sources.m_usebuiltin = on ? 1 : 0; }
    std::vector<std::string> Said() const { return said; }
    QWidget parent;
    CAddSourcesDlg sources;
    Counted<CDesktopShell> shell;
    std::vector<std::string> said;
};

using Traced = std::tuple<double, int, int, unsigned>;

void Record(void* events, const CSimEvent& e)
{
    static_cast<std::vector<Traced>*>(events)->emplace_back(e.m_time, e.m_type, e.m_source, e.m_flags);
}

template <typename T>
class ShellContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSimulationState();
        theRunControl.SetShell(&subject.shell);
    }
    void TearDown() override
    {
        theRunControl.SetShell(nullptr);
        ResetSimulationState();
    }

    // Pumps the shell until done() holds, for at most a generous while.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done())
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                subject.shell.PumpMessages();
        return true;
    }

    // The example's sources, and the events of a run through this shell.
    void Load(const char* example)
    {
        std::string error;
        const auto sc = LoadScenarioFile(std::string(TARNO_EXAMPLES) + "/" + example, error);
        ASSERT_TRUE(sc) << error;
        subject.SetBuiltIn(sc->useBuiltin);
        ApplyScenario(*sc);
        events.clear();
        theRunControl.SetTraceHook(Record, &events);
    }

    T subject;
    std::vector<Traced> events;
};

using Shells = ::testing::Types<Headless, Desktop>;
TYPED_TEST_SUITE(ShellContract, Shells);

TYPED_TEST(ShellContract, TimersFireThroughThePumpUntilKilledAndSettingOneAgainRestartsIt)
{
    CShell& shell = this->subject.shell;
    theAutomation.m_trialduration = 1e300;  // the trial timer only counts seconds here
    shell.SetTimer(kTimerTrial, 5);
    EXPECT_TRUE(this->PumpUntil([] { return theAutomation.m_elapsed >= 3; }));
    shell.KillTimer(kTimerTrial);
    const double counted = theAutomation.m_elapsed;

    // A timer set again starts afresh with its new period: this one would
    // otherwise wait a minute. Its tick ends the wait and stops it.
    theRunControl.m_delaywait = true;
    shell.SetTimer(kTimerDelay, 60000);
    shell.SetTimer(kTimerDelay, 25);
    EXPECT_TRUE(this->PumpUntil([] { return !theRunControl.m_delaywait; }));
    EXPECT_EQ(theAutomation.m_elapsed, counted);  // the killed timer stayed quiet meanwhile

    // Ids that are none of the three are ignored.
    shell.SetTimer(999, 1);
    shell.KillTimer(999);
    shell.SetTimer(kTimerTrial, 5);
    EXPECT_TRUE(this->PumpUntil([&] { return theAutomation.m_elapsed > counted; }));
    shell.KillTimer(kTimerTrial);
}

TYPED_TEST(ShellContract, MessagesReachTheUserAndTheBuiltInBoxIsRead)
{
    CShell& shell = this->subject.shell;
    theRunControl.OnPause();  // nothing runs
    EXPECT_EQ(this->subject.Said(), std::vector<std::string>{"Please start the data sources first !"});
    for (bool on : {true, false}) {
        this->subject.SetBuiltIn(on);
        EXPECT_EQ(shell.UseBuiltIn(), on);
    }
}

// The events of a run are the core's alone: the same under either shell as
// under a shell that does nothing, held or in batches, stepped or not.
TYPED_TEST(ShellContract, ARunsEventsDoNotDependOnTheShell)
{
    const double length = 20000;
    this->Load("all-protocols.json");
    CShell nothing;
    theRunControl.SetShell(&nothing);
    theRandom.SetState(7);
    ASSERT_TRUE(RunToTime(length));
    const std::vector<Traced> reference = this->events;
    ASSERT_GT(reference.size(), 100u);

    this->events.clear();
    theRunControl.SetShell(&this->subject.shell);
    theRandom.SetState(7);
    ASSERT_TRUE(RunToTime(length));
    EXPECT_EQ(this->events, reference);

    this->events.clear();
    theRandom.SetState(7);
    theRunControl.SetStopTime(length);
    CRunSession session(CRunSession::Driving::kInBatches);
    session.Step();
    EXPECT_EQ(session.Advance(100).why, CRunControl::Advanced::kStandingStill);
    for (int i = 0; i < 5; ++i) {
        session.Step();
        EXPECT_EQ(session.Advance(100).handled, 1u);
    }
    EXPECT_EQ(this->subject.shell.held, 6);  // once per standstill
    session.RunUntil(std::get<0>(reference[reference.size() / 2]));
    EXPECT_EQ(session.Advance(UINT64_MAX).why, CRunControl::Advanced::kStandingStill);
    EXPECT_EQ(this->subject.shell.held, 7);
    session.Start();
    while (session.InLoop()) session.Advance(777);
    EXPECT_EQ(this->events, reference);
    theRunControl.SetStopTime(std::numeric_limits<double>::infinity());
}

// The run-state line is composed in the library for every front end; its
// numbers are those Qt wrote when the desktop composed it, halves included.
TEST(RunStateLine, NumbersAreWrittenAsQtWritesThem)
{
    std::mt19937_64 random(11);
    for (int i = 0; i < 200000; ++i) {
        // Sixteenths and binary fractions make exact halves at three decimals.
        const double v = static_cast<double>(random() % 100000000) / 16.0 +
                         (i % 2 ? std::ldexp(static_cast<double>(random() % 1000), -20) : 0.0);
        const int decimals = static_cast<int>(i % 4);
        ASSERT_EQ(FixedText(v, decimals), QStringLiteral("%1").arg(v, 0, 'f', decimals).toStdString())
            << v << " with " << decimals;
    }
}

}  // namespace
