// The run facade: a run driven in batches handles the very events of an
// unbroken one, however the batches fall, and the commands mean the same
// in either driving; the run-state line a front end shows.
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

#include "core/runsession.h"
#include "workbench/runstatetext.h"
#include "fixture.h"
#include "scenario/scenario.h"

namespace {

using Traced = std::tuple<double, int, int, unsigned, double>;  // time, type, source, flags, duration

// The tests here share one pattern: Load builds the run state, a CRunSession drives it, and the
// trace in events and the globals show what happened. Load may be called again within a test to
// start over.
class RunSession : public CoreTest {
protected:
    // A fresh process's state with the example's sources.
    void Load(const char* example)
    {
        // The reset comes first, so that the shell and the trace hook are attached to the fresh
        // state. ASSERT_TRUE below needs a function returning void, which is why Load reports
        // failure through the test framework and not by a result.
        ResetGlobals();
        theRunControl.SetShell(&shell);
        theRunControl.SetTraceHook(Record, &events);
        std::string error;
        const auto sc = LoadScenarioFile(std::string(TARNO_EXAMPLES) + "/" + example, error);
        ASSERT_TRUE(sc) << error;
        shell.builtin = sc->useBuiltin;
        ApplyScenario(*sc);
        // The vector outlives a single Load, so a second run in the same test must not add to the
        // first one's trace.
        events.clear();
    }

    // What a front end reads after a run.
    static std::vector<double> Figures()
    {
        // The figures are compared with ==, with no tolerance: the same events handled in the same
        // order must give exactly the same doubles.
        const CRunStats& s = theSim.m_stats;
        return {theSim.m_time, s.m_attempted, s.m_sent, s.m_maxpackets, s.m_maxbytes};
    }

    // Static, with the vector passed as an untyped pointer, to match the hook set in Load. It
    // copies the compared fields, so the trace does not depend on how long the event lives.
    static void Record(void* events, const CSimEvent& e)
    {
        static_cast<std::vector<Traced>*>(events)->emplace_back(e.m_time, e.m_type, e.m_source, e.m_flags, e.m_duration);
    }
    std::vector<Traced> events;
};

// The unbroken run is the reference; each pass then loads the same example afresh and must
// reproduce its trace, its figures and its closing state.
TEST_F(RunSession, BatchesHandleTheEventsOfAnUnbrokenRun)
{
    for (const char* example : {"all-protocols.json", "vcfhop-reservations.json", "builtin-mix.json"}) {
        SCOPED_TRACE(example);
        const double length = 100000;
        Load(example);
        ASSERT_TRUE(RunToTime(length));
        // A copy, because the next Load clears events.
        const std::vector<Traced> unbroken = events;
        const std::vector<double> figures = Figures();
        ASSERT_GT(unbroken.size(), 1000u) << "a run of substance";

        // Batches of every size from one event up, some ending at a time.
        std::mt19937 random(3);
        // Pass 0 handles one event a batch, pass 1 takes random sizes from 1 to 5000, and pass 2
        // adds an end 0 to 49 ms past the current time. An end of 0 ms ahead is allowed and may
        // leave a batch short. The fixed seed makes a failure repeatable.
        for (int pass = 0; pass < 3; ++pass) {
            Load(example);
            theRunControl.SetStopTime(length);
            CRunSession session(CRunSession::Driving::kInBatches);
            session.Start();
            ASSERT_TRUE(session.InLoop());
            uint64_t handled = 0;
            for (int batches = 0; session.InLoop(); ++batches) {
                // Bounds the loop, so that a session which never leaves its run loop fails instead
                // of hanging.
                ASSERT_LT(batches, 1000000);
                const uint64_t most = pass == 0 ? 1 : 1 + random() % 5000;
                const double end = pass == 2 ? theSim.m_time + random() % 50 : std::numeric_limits<double>::infinity();
                const CRunSession::Progress p = session.Advance(most, end);
                EXPECT_LE(p.handled, most);
                // Nothing here asks for a step, a pause or a watched delay, so no batch may report
                // a standstill.
                EXPECT_NE(p.why, CRunControl::Advanced::kStandingStill);
                handled += p.handled;
            }
            // Equality of the whole vectors checks order as well as content; the sum of the batch
            // counts must also agree with the trace.
            EXPECT_EQ(events, unbroken) << "pass " << pass;
            EXPECT_EQ(handled, unbroken.size());
            EXPECT_EQ(Figures(), figures);
            EXPECT_FALSE(theSim.m_running);
            EXPECT_EQ(theEventQueue.PendingCount(), 0);
            EXPECT_EQ(session.Advance(10).handled, 0u);  // the loop is closed
        }
    }
}

TEST_F(RunSession, StepRunUntilAndContinueInBatches)
{
    Load("slotted-aloha.json");
    theRunControl.SetStopTime(5000);
    CRunSession session(CRunSession::Driving::kInBatches);
    using A = CRunControl::Advanced;

    // From a stop, Step starts a run and stands at its first event, unhandled.
    session.Step();
    ASSERT_TRUE(session.InLoop());
    CRunSession::Progress p = session.Advance(100);
    EXPECT_EQ(p.why, A::kStandingStill);
    EXPECT_EQ(p.handled, 0u);
    EXPECT_EQ(CurrentRunStatus().state, RunState::kPaused);
    EXPECT_TRUE(CurrentRunStatus().hasNext);
    // Standing still asks nothing more of the shell, however often asked.
    EXPECT_EQ(session.Advance(100).handled, 0u);

    // The batch would allow 100 events, yet each Step lets just one through. The first Step
    // handled none, so after i more the trace holds i events.
    for (int i = 1; i <= 3; ++i) {
        session.Step();
        p = session.Advance(100);
        EXPECT_EQ(p.why, A::kStandingStill);
        EXPECT_EQ(p.handled, 1u);
        EXPECT_EQ(events.size(), static_cast<size_t>(i));
    }
    session.RunUntil(2000);
    p = session.Advance(1000000);
    EXPECT_EQ(p.why, A::kStandingStill);
    // The last handled event lies at or before the goal, while the clock already shows the time of
    // the next one, which is still unhandled.
    EXPECT_LE(std::get<0>(events.back()), 2000);
    EXPECT_GT(theSim.m_time, 2000);  // paused at the first event past it
    EXPECT_EQ(CurrentRunStatus().state, RunState::kPaused);

    session.Start();  // continues
    // This time the stop time of 5000 ends the run, which closes the loop; a pause would have left
    // it open.
    p = session.Advance(1000000);
    EXPECT_EQ(p.why, A::kEnded);
    EXPECT_FALSE(session.InLoop());
    EXPECT_LE(std::get<0>(events.back()), 5000);
    EXPECT_EQ(CurrentRunStatus().state, RunState::kStopped);

    // Stop between two batches closes the run.
    session.Start();
    EXPECT_EQ(session.Advance(50).handled, 50u);
    session.Stop();
    EXPECT_FALSE(session.InLoop());
    EXPECT_FALSE(theSim.m_running);
    EXPECT_EQ(theEventQueue.PendingCount(), 0);
}

// The test plays the delay timer itself by calling OnTimer, so no real time has to pass. Each call
// frees exactly one event, after which the run waits again.
TEST_F(RunSession, AWatchedRunStandsStillUntilTheDelayTimerEndsItsWait)
{
    Load("slotted-aloha.json");
    theSim.m_delay = kWatchedDelayMs;
    CRunSession session(CRunSession::Driving::kInBatches);
    session.Start();
    for (int i = 1; i <= 3; ++i) {
        const CRunSession::Progress p = session.Advance(100);
        EXPECT_EQ(p.why, CRunControl::Advanced::kStandingStill);
        EXPECT_EQ(p.handled, 1u);
        EXPECT_EQ(CurrentRunStatus().state, RunState::kWaiting);
        ASSERT_FALSE(shell.timers.empty());
        EXPECT_EQ(shell.timers.back(), std::make_pair(int{kTimerDelay}, kWatchedDelayMs));
        EXPECT_EQ(session.Advance(100).handled, 0u);  // still waiting
        theRunControl.OnTimer(kTimerDelay);
    }
    // One millisecond less is no longer watched, so kWatchedDelayMs is itself the smallest watched
    // delay. The last OnTimer has already ended the wait, and the whole batch of 100 goes through.
    theSim.m_delay = kWatchedDelayMs - 1;
    EXPECT_EQ(session.Advance(100).handled, 100u);  // no longer watched
    session.Stop();
}

TEST_F(RunSession, TheRunStateLine)
{
    struct Case {
        RunStatus status;
        double rate;
        const char* text;
    };
    RunStatus running;
    running.state = RunState::kRunning;
    running.time = 1234.5678;
    RunStatus paused = running;
    paused.state = RunState::kPaused;
    paused.hasNext = true;
    paused.nextKind = kEventDelivery;
    paused.nextSource = 4;
    RunStatus waiting = running;
    waiting.state = RunState::kWaiting;
    waiting.delayMs = 40;
    RunStatus trial = running;
    trial.trial = 3;
    trial.trials = 35;
    trial.hasLoad = true;
    trial.load = 0.15;
    RunStatus unknown = paused;
    unknown.nextKind = 99;
    RunStatus stopped;
    stopped.run = 3;
    stopped.time = 1234567.8;
    RunStatus longRun = running;
    longRun.time = 2e6;
    const Case cases[] = {
        {RunStatus(), 0, "Stopped"},
        {running, 1234567, "Running  |  t = 1234.568 ms  |  1.23 M events/s"},
        {running, 999.5, "Running  |  t = 1234.568 ms  |  1000 events/s"},
        {running, 54321, "Running  |  t = 1234.568 ms  |  54.3 k events/s"},
        {paused, 5, "Paused  |  t = 1234.568 ms  |  next: delivery of source 5"},
        {unknown, 5, "Paused  |  t = 1234.568 ms  |  next: ? of source 5"},
        {waiting, 20, "Waiting (delay 40 ms)  |  t = 1234.568 ms  |  20 events/s"},
        {trial, 0, "Trial 3 of 35, load 0.15  |  Running  |  t = 1234.568 ms  |  0 events/s"},
        {stopped, 0, "Stopped  |  run 3 on screen: 1234567.800 ms (1234.568 s)"},
        {longRun, 5, "Running  |  t = 2000000.000 ms (2000.000 s)  |  5 events/s"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunStateText(c.status, c.rate), c.text);
}

TEST(FixedText, HalvesRoundAwayFromZeroAndTheRestAsPrintf)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Values such as 0.0625 and 2.5 are exact in binary, so they are true halves; printf would
    // round them to even, giving 0.062 and 2. 12345.6785 has no exact double and, like 1.0005,
    // rounds down.
    const Case cases[] = {
        {0.0625, 3, "0.063"},   {100.0625, 3, "100.063"}, {2.5, 0, "3"},          {-2.5, 0, "-3"},
        {0.5, 0, "1"},          {0.125, 2, "0.13"},       {1.0005, 3, "1.000"},  // 1.0005 is a little below
        {12345.6785, 3, "12345.678"}, {1e20, 2, "100000000000000000000.00"},      {0, 3, "0.000"},
        {1e-300, 2, "0.00"},    {5e-324, 0, "0"},         {999.5, 0, "1000"},
    };
    for (const Case& c : cases) EXPECT_EQ(FixedText(c.value, c.decimals), c.text) << c.value;
}

}  // namespace
