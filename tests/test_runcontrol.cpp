#include <cmath>

#include "fixture.h"
#include "protocols/aloha.h"
#include "scenario/scenario.h"

using RunControl = CoreTest;

namespace {
std::vector<CSimEvent> g_trace;
void Record(void*, const CSimEvent& e) { g_trace.push_back(e); }
}  // namespace

TEST_F(RunControl, StartWithoutSourcesIsRefused)
{
    theRunControl.OnStart();
    ASSERT_EQ(shell.messages, std::vector<std::string>{"Please add data sources first"});
    EXPECT_FALSE(theSim.m_running);
    EXPECT_TRUE(shell.buttonsEnabled);
}

TEST_F(RunControl, MoreThanOneHundredSourcesAreRefused)
{
    for (int i = 0; i < 101; ++i) AddPoisson("aloha");
    EXPECT_FALSE(theRunControl.StartRun());
    EXPECT_EQ(shell.messages, std::vector<std::string>{"A run can serve at most 100 data sources"});
    EXPECT_FALSE(theSim.m_running);
    EXPECT_TRUE(shell.buttonsEnabled);
}

TEST_F(RunControl, AssignmentFailureShowsItsMessage)
{
    AddPoisson();  // asks for the default "none"
    theRunControl.OnStart();
    EXPECT_EQ(shell.messages, std::vector<std::string>{"All sources could not be assigned !"});
    // The front ends a user acts in add what to do; the message stays as it is.
    EXPECT_NE(theInitError.Advice().find("Default Protocol"), std::string::npos);
    EXPECT_NE(theInitError.Advice().find("Choose Protocol"), std::string::npos);
    EXPECT_FALSE(theSim.m_running);
}

TEST_F(RunControl, PauseStopAndStartDuringARun)
{
    theRunControl.OnPause();
    EXPECT_EQ(shell.messages, std::vector<std::string>{"Please start the data sources first !"});
    shell.messages.clear();

    AddPoisson("aloha");
    int passes = 0;
    double pausedAt = -1;
    shell.onPump = [&] {
        ++passes;
        if (passes == 5) {
            theRunControl.OnStart();  // ignored: a run is in progress
            theRunControl.OnPause();
            theRunControl.OnPause();  // resumes
            theRunControl.OnPause();  // paused again
            pausedAt = theSim.m_time;
        }
        if (passes == 8) {
            EXPECT_TRUE(theSim.m_paused);
            EXPECT_EQ(theSim.m_time, pausedAt);  // nothing processed while paused
            theRunControl.StopRun();
        }
    };
    theRunControl.OnStart();
    EXPECT_FALSE(theSim.m_running);
    EXPECT_FALSE(theSim.m_paused);
    EXPECT_EQ(theEventQueue.PendingCount(), 0);
    EXPECT_EQ(theEventQueue.HistoryCount(), 0);
    EXPECT_GT(theSim.m_stats.m_attempted, 0);  // kept after the stop
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(shell.killed.back(), kTimerStats);
}

TEST_F(RunControl, DelayTimerFromThirtyMilliseconds)
{
    AddPoisson("aloha");
    for (int delay : {29, 30}) {
        shell.timers.clear();
        theSim.m_delay = delay;
        int passes = 0;
        shell.onPump = [&] {
            // Play timer 200 at once so the loop goes on.
            if (theRunControl.m_delaywait) theRunControl.OnTimer(kTimerDelay);
            if (++passes == 20) theRunControl.StopRun();
        };
        theRunControl.OnStart();
        int delayTimers = 0;
        for (auto& t : shell.timers)
            if (t.first == kTimerDelay) {
                ++delayTimers;
                EXPECT_EQ(t.second, 30);
            }
        // The pass whose pump stops the run handles no event: 19 events.
        EXPECT_EQ(delayTimers, delay >= 30 ? 19 : 0) << delay;
    }
}

TEST_F(RunControl, EveryStepAskedForIsTakenAndResumingDropsThoseLeft)
{
    AddPoisson("aloha");
    g_trace.clear();
    theRunControl.SetTraceHook(Record, nullptr);
    int pumps = 0;
    size_t held = 0;
    // This shell pumps once a pass, and a paused pass handles nothing.
    shell.onPump = [&] {
        switch (pumps++) {
        case 0:  // paused at the first event, not handled
            EXPECT_TRUE(g_trace.empty());
            for (int i = 0; i < 3; ++i) theRunControl.OnStep();
            break;
        case 6:
            EXPECT_EQ(g_trace.size(), 3u);
            EXPECT_TRUE(theSim.m_paused);
            theRunControl.OnStep();
            theRunControl.OnStep();
            theRunControl.OnPause();  // resumes: the two Steps are void
            break;
        case 10:
            EXPECT_FALSE(theSim.m_paused);
            theRunControl.OnPause();
            held = g_trace.size();
            break;
        case 16:
            EXPECT_EQ(g_trace.size(), held);  // no Step left to take
            theRunControl.StopRun();
            break;
        default: break;
        }
    };
    theRunControl.OnStep();
    EXPECT_EQ(pumps, 17);
}

TEST_F(RunControl, RunStartedAndEndedInThePumpLeavesTheOuterLoopNothingToHandle)
{
    // A Stop and a Start taken by one pump: the outer loop returns with the
    // inner run's last event current, the first past its end, which must not
    // be handled after all (an automation would report it with its trial).
    for (int i = 0; i < 3; ++i) AddPoisson("aloha");
    g_trace.clear();
    theRunControl.SetTraceHook(Record, nullptr);
    int pumps = 0;
    size_t inner = 0;
    double attempted = 0, sent = 0;
    shell.onPump = [&] {
        if (++pumps != 10) return;
        theRunControl.StopRun();
        g_trace.clear();
        theRunControl.SetStopTime(2000);
        theRunControl.OnStart();
        inner = g_trace.size();
        attempted = theSim.m_stats.m_attempted;
        sent = theSim.m_stats.m_sent;
    };
    theRunControl.OnStart();
    ASSERT_GT(inner, 0u);
    EXPECT_EQ(g_trace.size(), inner);
    EXPECT_LE(g_trace.back().m_time, 2000);
    EXPECT_EQ(theSim.m_stats.m_attempted, attempted);
    EXPECT_EQ(theSim.m_stats.m_sent, sent);
}

TEST_F(RunControl, CountsAndCapacity)
{
    // 32 FDMA sources: 2048 kbps allocated.
    for (int i = 0; i < 32; ++i) {
        CPoissonSource* s = AddPoisson("fdma");
        s->m_packetlength = 8191;
    }
    g_trace.clear();
    theRunControl.SetTraceHook(Record, nullptr);
    theRunControl.SetStopTime(1000);
    theRunControl.OnStart();
    const CRunStats& st = theSim.m_stats;
    double arrivals = 0;
    for (auto& e : g_trace) arrivals += e.m_type == kEventArrival;
    EXPECT_EQ(st.m_attempted, arrivals);
    EXPECT_EQ(st.m_attemptedbytes, arrivals * 1023);
    EXPECT_EQ(theSim.m_protocols.m_allocated, 2048);
    const double last = g_trace.back().m_time;
    EXPECT_DOUBLE_EQ(st.m_maxpackets, 2048 * 1024 * (last * 0.001) / 8192);
    EXPECT_DOUBLE_EQ(st.m_maxbytes, 262144 * (last * 0.001));
    EXPECT_LE(last, 1000.0);
    EXPECT_GT(theSim.m_time, 1000.0);  // the clock stops at the first event past the length
}

TEST_F(RunControl, OneTdmaSourceWorkedByHand)
{
    // Construction takes draw 41; the run start's reset takes 18467, the first
    // schedule 6334 (a gap below one packet time, so 125 ms).
    AddPoisson("tdma");
    g_trace.clear();
    theRunControl.SetTraceHook(Record, nullptr);
    theRunControl.SetStopTime(400);
    theRunControl.OnStart();
    const double gap = -std::log(18468.0 / 32767) / 0.1;
    const double first = 125 + gap;
    ASSERT_EQ(g_trace.size(), 4u);
    EXPECT_EQ(g_trace[0].m_type, kEventArrival);
    EXPECT_DOUBLE_EQ(g_trace[0].m_time, first);
    EXPECT_EQ(g_trace[0].m_duration, 125.0);
    EXPECT_EQ(g_trace[1].m_type, kEventArrival);  // next arrival one packet time later
    EXPECT_DOUBLE_EQ(g_trace[1].m_time, first + 125);
    EXPECT_EQ(g_trace[2].m_type, kEventDelivery);  // the slot at 250 ends at 375
    EXPECT_EQ(g_trace[2].m_time, 375.0);
    EXPECT_EQ(g_trace[2].m_bwhigh, 63);
    EXPECT_EQ(g_trace[3].m_type, kEventArrival);
    EXPECT_EQ(theSim.Source(0)->m_delivered, 1);
    EXPECT_DOUBLE_EQ(theSim.Source(0)->m_avgdelay, 375 - first);
}

namespace {
int g_dueChecks = 0;
int g_dueDisagreements = 0;
void CheckDue(const CAloha& aloha, int32_t except, double now, bool due)
{
    ++g_dueChecks;
    if (due != aloha.AskEveryMember(except, now)) ++g_dueDisagreements;
}
}  // namespace

TEST_F(RunControl, FastDueCheckAgreesWithAskingEveryMember)
{
    CAloha::s_duecheck = CheckDue;
    const char* const scenarios[] = {
        R"({"default_protocol": "aloha", "sources": [{"type": "poisson", "count": 60, "lambda": 0.0001, "slotted": true}]})",
        R"({"default_protocol": "aloha", "sources": [{"type": "poisson", "count": 30, "lambda": 0.0002},
                 {"type": "poisson", "count": 30, "lambda": 0.0005, "slotted": true, "alpha": true, "packet_length": 300}]})",
        R"({"use_builtin": true, "sources": [{"type": "poisson", "count": 40, "lambda": 0.003, "slotted": true}]})",
    };
    for (const char* text : scenarios) {
        SetUp();
        std::string error;
        auto sc = ParseScenario(text, error);
        ASSERT_TRUE(sc) << error;
        ApplyScenario(*sc);
        shell.builtin = sc->useBuiltin;
        theRunControl.SetStopTime(200000);
        g_dueChecks = 0;
        g_dueDisagreements = 0;
        theRunControl.OnStart();
        EXPECT_GT(theSim.m_stats.m_sent, 0) << text << shell.messages.size();
        EXPECT_GT(g_dueChecks, 0) << text;
        EXPECT_EQ(g_dueDisagreements, 0) << text;
    }
    CAloha::s_duecheck = nullptr;
}
