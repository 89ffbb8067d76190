// Run Until an event number, held or in batches, and what the run-state
// line says of a run that stands still, is held by a front end's dialog, or
// is one of a batch of runs.
#include <gtest/gtest.h>

#include <vector>

#include "core/runsession.h"
#include "workbench/runstatetext.h"
#include "fixture.h"
#include "scenario/scenario.h"

namespace {

class RunUntilEvent : public CoreTest {
protected:
    void Load()
    {
        ResetGlobals();
        theRunControl.SetShell(&shell);
        std::string error;
        const auto sc = LoadScenarioFile(std::string(TARNO_EXAMPLES) + "/slotted-aloha.json", error);
        ASSERT_TRUE(sc) << error;
        ApplyScenario(*sc);
    }
};

TEST_F(RunUntilEvent, PausesWithThatManyEventsHandledInBatchesToo)
{
    Load();
    theRunControl.SetStopTime(100000);
    CRunSession session(CRunSession::Driving::kInBatches);
    using A = CRunControl::Advanced;
    // From a stop; batches of 7 fall across the pause, which comes all the same.
    session.RunUntilEvent(30);
    ASSERT_TRUE(session.InLoop());
    uint64_t handled = 0;
    CRunSession::Progress p;
    do {
        p = session.Advance(7);
        handled += p.handled;
    } while (p.why == A::kBatchDone);
    EXPECT_EQ(p.why, A::kStandingStill);
    EXPECT_EQ(handled, 30u);
    EXPECT_EQ(theRunControl.RunEvents(), 30u);
    EXPECT_EQ(CurrentRunStatus().runEvents, 30u);
    // On from the pause; the goal is forgotten once reached.
    session.RunUntilEvent(31);
    p = session.Advance(100);
    EXPECT_EQ(p.handled, 1u);
    EXPECT_EQ(p.why, A::kStandingStill);
    EXPECT_EQ(theRunControl.UntilEvent(), UINT64_MAX);
    // A new run forgets the count.
    session.Stop();
    session.Start();
    EXPECT_EQ(theRunControl.RunEvents(), 0u);
    session.Stop();
}

TEST(RunStateLine, SaysTheEventsHandledAHoldAndTheBatchRun)
{
    RunStatus paused;
    paused.state = RunState::kPaused;
    paused.time = 12.5;
    paused.runEvents = 1;
    RunStatus many = paused;
    many.runEvents = 42;
    many.hasNext = true;
    many.nextKind = kEventArrival;
    many.nextSource = 0;
    RunStatus held;
    held.state = RunState::kRunning;
    held.time = 12.5;
    held.held = true;
    RunStatus batch = held;
    batch.held = false;
    batch.batchRun = 2;
    batch.batchRuns = 3;
    RunStatus stopped;
    stopped.batchRuns = 3;
    EXPECT_EQ(RunStateText(paused, 0), "Paused  |  t = 12.500 ms  |  1 event handled");
    EXPECT_EQ(RunStateText(many, 0), "Paused  |  t = 12.500 ms  |  42 events handled  |  next: arrival of source 1");
    EXPECT_EQ(RunStateText(held, 500), "Held while a dialog is open  |  t = 12.500 ms");
    EXPECT_EQ(RunStateText(batch, 500), "Run 2 of 3  |  Running  |  t = 12.500 ms  |  500 events/s");
    EXPECT_EQ(RunStateText(stopped, 0), "Stopped");
}

}  // namespace
