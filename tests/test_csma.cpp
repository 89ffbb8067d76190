#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "fixture.h"
#include "protocols/csma.h"
#include "scenario/experiment.h"
#include "scenario/task.h"
#include "workbench/chartmodel.h"
#include "workbench/eventoutcome.h"

// Two or more stations on a carrier-sense band, a = 10 ms and d = 125 ms,
// worked out by hand: the events that follow a few arrivals, in the order
// handled, with what the event log says of each.
class Csma : public CoreTest {
protected:
    struct Arrival {
        double time;
        int source;
    };

    // Handles the arrivals and everything they lead to, as the run loop
    // would (but without further arrivals): "time type source outcome; ...".
    std::string Run(const char* kind, std::initializer_list<Arrival> arrivals, double propagation = 10, double p = 0.1)
    {
        for (int i = 0; i < 3; ++i) {
            AddPoisson(kind);
            theSim.Source(i)->m_nexttime = 1e9;
        }
        theSim.m_propagation = propagation;
        theSim.m_persistence = p;
        EXPECT_TRUE(Assign()) << theInitError.Text();
        theRandom.SetState(1);  // draws 41, 18467, 6334, 26500, ...
        for (const Arrival& a : arrivals) {
            CSimEvent e;
            e.m_type = kEventArrival;
            e.m_time = a.time;
            e.m_created = a.time;
            e.m_source = a.source;
            e.m_duration = 125;
            theEventQueue.Insert(e);
        }
        std::ostringstream out;
        CEventOutcomeRule rule;
        while (theEventQueue.PendingCount() > 0) {
            theSim.m_curevent = theEventQueue.PopNext();
            const CSimEvent& e = *theSim.m_curevent;
            theSim.m_time = e.m_time;
            rule.Before(e);
            theSim.m_protocols.Dispatch(e.m_time, theSim.Source(e.m_source)->m_protocolindex);
            out << e.m_time << ' ' << e.m_type << ' ' << "ABC"[e.m_source];
            if (const char* o = LogOutcomeText(rule.After()); *o) out << ' ' << o;
            out << "; ";
        }
        return out.str();
    }
    int Dropped(int s) { return theSim.Source(s)->m_dropped; }
    int Delivered(int s) { return theSim.Source(s)->m_delivered; }
};

TEST_F(Csma, NonPersistentHearsOnlyAfterThePropagationDelay)
{
    // B starts 5 ms after A, before A's signal reaches it: both are lost.
    EXPECT_EQ(Run("csma", {{0, 0}, {5, 1}}),
              "0 1 A sent; 5 1 B sent; 125 4 A lost in a collision; 130 4 B lost in a collision; ");
    EXPECT_EQ(Dropped(0), 1);
    EXPECT_EQ(Dropped(1), 1);
    // At exactly a after A's start B hears it and gives the attempt up: the
    // source retries by its own rule, so the deferral counts as a loss.
    SetUp();
    EXPECT_EQ(Run("csma", {{0, 0}, {10, 1}}),
              "0 1 A sent; 10 1 B deferred: channel busy; 125 4 A transmitted; 125 3 A delivered; ");
    EXPECT_EQ(Delivered(0), 1);
    EXPECT_EQ(Dropped(1), 1);
    EXPECT_EQ(theSim.Source(1)->m_retries, 1);
}

TEST_F(Csma, OnePersistentPilesUpWhenTheBandFallsIdle)
{
    // B and C wait through A's transmission; D arrives after A's end but
    // still hears its tail. All three hear the band idle at 135, transmit
    // at once and are lost.
    EXPECT_EQ(Run("csma-1p", {{0, 0}, {50, 1}, {100, 2}, {130, 1}}),
              "0 1 A sent; 50 1 B deferred: channel busy; 100 1 C deferred: channel busy; "
              "125 4 A transmitted; 125 3 A delivered; 130 1 B deferred: channel busy; "
              "135 5 B sent; 135 5 C sent; 135 5 B sent; "
              "260 4 B lost in a collision; 260 4 C lost in a collision; 260 4 B lost in a collision; ");
    EXPECT_EQ(Delivered(0), 1);
    EXPECT_EQ(Dropped(1), 2);
    EXPECT_EQ(Dropped(2), 1);
}

TEST_F(Csma, PPersistentTransmitsWithProbabilityPInEachSlot)
{
    // p = 0.5. At 135 B draws 41 (u = 0.0013) and transmits; C draws 18467
    // (u = 0.56) and lets a slot pass; at 145 it hears B, and having let a
    // slot pass it gives the attempt back to its source, as if it had
    // collided.
    EXPECT_EQ(Run("csma-p", {{0, 0}, {50, 1}, {100, 2}}, 10, 0.5),
              "0 1 A sent; 50 1 B deferred: channel busy; 100 1 C deferred: channel busy; "
              "125 4 A transmitted; 125 3 A delivered; 135 5 B sent; 135 5 C; "
              "145 5 C deferred: channel busy; 260 4 B transmitted; 260 3 B delivered; ");
    EXPECT_EQ(Delivered(1), 1);
    EXPECT_EQ(Dropped(2), 1);
    // p = 1 is 1-persistent: both transmit at 135 and collide.
    SetUp();
    EXPECT_EQ(Run("csma-p", {{0, 0}, {50, 1}, {100, 2}}, 10, 1),
              "0 1 A sent; 50 1 B deferred: channel busy; 100 1 C deferred: channel busy; "
              "125 4 A transmitted; 125 3 A delivered; 135 5 B sent; 135 5 C sent; "
              "260 4 B lost in a collision; 260 4 C lost in a collision; ");
}

TEST_F(Csma, CollisionDetectionStopsAndBacksOff)
{
    // B starts 5 ms after A. B hears A at 10, A hears B at 15: both stop.
    // After their first collision k is 0 or 1 (draws 41 and 18467: 1 and 1),
    // slots of 2a = 20 ms: B listens at 30 and transmits, A at 35 before
    // B's signal reaches it. They hear each other at 40 and 45; after the
    // second collision k is 0..3 (6334: 2, 26500: 0). B at 45 still hears
    // A's tail, listens again at 50 and acquires the band; A at 80 waits
    // for it and transmits when it has passed. A station holds one packet:
    // A's arrival at 20, while it backs off, goes back to its source.
    EXPECT_EQ(Run("csma-cd", {{0, 0}, {5, 1}, {20, 0}}),
              "0 1 A sent; 5 1 B sent; 10 6 A; 10 4 B collision detected; 15 4 A collision detected; "
              "20 1 A deferred: channel busy; 30 5 B sent; 35 5 A sent; 40 6 B; 40 4 A collision detected; 45 4 B "
              "collision detected; "
              "45 5 B deferred: channel busy; 50 5 B sent; 60 6 B; 80 5 A deferred: channel busy; "
              "175 4 B transmitted; 175 3 B delivered; 185 5 A sent; 195 6 A; 310 4 A transmitted; "
              "310 3 A delivered; ");
    // The protocol retried the packets itself: only the arrival given back
    // counts as lost. B's delay counts from its arrival; A's, by the
    // source's rule for a packet it has lost, from that loss.
    EXPECT_EQ(Dropped(0), 1);
    EXPECT_EQ(Dropped(1), 0);
    EXPECT_EQ(theSim.Source(0)->m_avgdelay, 290);
    EXPECT_EQ(theSim.Source(1)->m_avgdelay, 170);
}

TEST_F(Csma, WithoutDelayStationsDecidingAtOneInstantCollide)
{
    // a = 0: simultaneous arrivals both transmit, a later one hears at once.
    EXPECT_EQ(Run("csma-1p", {{0, 0}, {0, 1}, {1, 2}}, 0),
              "0 1 A sent; 0 1 B sent; 1 1 C deferred: channel busy; 125 4 A lost in a collision; "
              "125 4 B lost in a collision; 125 5 C sent; 250 4 C transmitted; 250 3 C delivered; ");
}

// 100 unslotted Poisson sources, 16000 packet times a point, against
// Kleinrock and Tobagi's curves at each point's measured offered load.
TEST(CsmaTheory, ThroughputFollowsTheCurvesAtTheMeasuredLoad)
{
    // The sanitizers make a run ten times slower: there a few of the loads
    // (each point's run is the same in every build).
#ifdef TARNO_SANITIZED
    const std::vector<double> loads = {0.1, 1, 10};
#else
    const std::vector<double> loads = {0.1, 0.3, 0.5, 1, 2, 3, 5, 7, 10};
#endif
    std::string error;
    const auto x = ParseExperiment(R"({"length": 2000000,
        "scenario": {"sources": [{"type": "poisson", "count": 100, "lambda": 0.00008}]},
        "vary": [{"key": "default_protocol", "values": ["csma", "csma-1p", "csma-p", "csma-cd"]},
                 {"key": "propagation_ms", "values": [1.25, 12.5]},
                 {"key": "lambda_scale", "values": )" +
                                       nlohmann::json(loads).dump() + "}]}",
                                   "", error);
    ASSERT_TRUE(x) << error;
    struct Point {
        double offered, throughput;
    };
    std::map<std::pair<std::string, double>, std::vector<Point>> runs;
    for (uint64_t t = 0; t < TaskCount(*x); ++t) {
        const nlohmann::json line = nlohmann::json::parse(RunTask(*x, t).text);
        ASSERT_FALSE(line.contains("error") && !line["error"].is_null()) << line.dump();
        const nlohmann::json& v = line["values"];
        runs[{v["default_protocol"], v["propagation_ms"]}].push_back(
            {line["offered_pct"].get<double>(), line["throughput_pct"].get<double>()});
    }
    ResetProcessState();
    for (double ms : {1.25, 12.5}) {
        const double a = ms / 125;
        struct Curve {
            const char* kind;
            double (*curve)(double offeredPct, double a);
        };
        for (const auto& [kind, curve] :
             {Curve{"csma", NonPersistentCsmaPct}, Curve{"csma-1p", OnePersistentCsmaPct}}) {
            const std::vector<Point>& points = runs[{kind, ms}];
            ASSERT_EQ(points.size(), loads.size());
            EXPECT_GT(points.back().offered, 950) << kind;  // the loads reach G = 10
            for (const Point& p : points)
                EXPECT_NEAR(p.throughput, curve(p.offered, a), 1.5) << kind << " a=" << a << " G=" << p.offered / 100;
        }
    }
    // From G = 1 on, where the kinds part: p = 0.1 keeps far more than
    // 1-persistent and, once the waiting stations crowd the band, less than
    // non-persistent; collision detection keeps more than 1-persistent.
    const auto& np = runs[{"csma", 1.25}];
    const auto& onep = runs[{"csma-1p", 1.25}];
    const auto& pp = runs[{"csma-p", 1.25}];
    for (size_t i = 0; i < loads.size(); ++i) {
        if (loads[i] < 1) continue;
        EXPECT_GT(pp[i].throughput, onep[i].throughput + 10) << pp[i].offered;
    }
    EXPECT_LT(pp.back().throughput, np.back().throughput);
    const auto& cd = runs[{"csma-cd", 12.5}];
    const auto& onep10 = runs[{"csma-1p", 12.5}];
    for (size_t i = 0; i < loads.size(); ++i) {
        if (loads[i] < 1) continue;
        EXPECT_GT(cd[i].throughput, onep10[i].throughput + 10) << cd[i].offered;
    }
}
