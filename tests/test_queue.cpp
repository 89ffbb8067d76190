#include <cmath>

#include "fixture.h"

using Queue = CoreTest;

static CSimEvent At(double t, int source)
{
    CSimEvent e;
    e.m_time = t;
    e.m_source = source;
    return e;
}

// The reference order: an insertion-ordered list whose candidate changes only
// on a strictly smaller time, with removals that keep the order.
static int PopLinearScan(std::vector<CSimEvent>& reference)
{
    size_t best = 0;
    for (size_t i = 1; i < reference.size(); ++i)
        if (reference[i].m_time < reference[best].m_time) best = i;
    const int source = reference[best].m_source;
    reference.erase(reference.begin() + static_cast<long>(best));
    return source;
}

TEST_F(Queue, EarliestFirstAndFifoAmongEqualTimes)
{
    theEventQueue.Insert(At(5, 1));
    theEventQueue.Insert(At(3, 2));
    theEventQueue.Insert(At(5, 3));
    theEventQueue.Insert(At(3, 4));
    theEventQueue.Insert(At(5, 5));
    std::vector<int> order;
    while (theEventQueue.PendingCount() > 0) order.push_back(theEventQueue.PopNext()->m_source);
    EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3, 5}));
}

TEST_F(Queue, MatchesLinearScanOnRandomTies)
{
    // Times follow a moving clock as in a run: ties on a grid, fractions,
    // times before the clock, times beyond the wheel's reach, and a few that
    // no bucket can index. The clock goes round the wheel several times;
    // growth takes the queue to thousands of pending events, and in the
    // sparse phases it empties and refills again and again.
    std::vector<CSimEvent> reference;
    uint32_t x = 7;
    auto next = [&] { return (x = x * 1103515245u + 12345u) >> 16; };
    int id = 0;
    double last = 0;
    for (int round = 0; round < 24000; ++round) {
        const double clock = round * 30.0;
        const int phase = (round / 4000) % 3;  // grow, shrink, then empty and refill often
        int inserts = static_cast<int>(next() % 3) + (phase == 0 ? 1 : 0) - (phase == 1 && next() % 2 ? 1 : 0);
        if (phase == 2) inserts = static_cast<int>(next() % 2);
        for (int k = 0; k < inserts; ++k) {
            double t;
            switch (next() % 8) {
            case 0: t = clock - static_cast<double>(next() % 5) - 0.5; break;
            case 1: t = clock + static_cast<double>(next() % 1000) * 0.25; break;
            case 2: t = clock + 60000.0 + static_cast<double>(next() % 20000); break;
            case 3: t = next() % 16 == 0 ? (next() % 2 ? 1e300 : -0.0) : clock + 0.75; break;
            default: t = std::floor(clock) + static_cast<double>(next() % 64); break;
            }
            CSimEvent e = At(t, id++);
            reference.push_back(e);
            theEventQueue.Insert(e);
        }
        if (reference.empty()) continue;
        const int expected = PopLinearScan(reference);
        const CSimEvent* e = theEventQueue.PopNext();
        ASSERT_EQ(e->m_source, expected) << "round " << round;
        ASSERT_EQ(theEventQueue.PendingCount(), static_cast<int32_t>(reference.size()));
        if (e->m_time < 1e15 && e->m_time > last) last = e->m_time;
        if (round == 4000) {
            ASSERT_GT(reference.size(), 3000u);
        }
    }
    EXPECT_GT(last, 5 * 65536.0);  // round the wheel several times
}

TEST_F(Queue, CrowdedTimesMatchLinearScan)
{
    // Hundreds of pending events within a millisecond, in random order, with
    // ties: the buckets narrow again and again while events keep their order,
    // some of them ending up beyond the narrower wheel's reach.
    std::vector<CSimEvent> reference;
    uint32_t x = 11;
    auto next = [&] { return (x = x * 1103515245u + 12345u) >> 16; };
    int id = 0;
    for (int round = 0; round < 6000; ++round) {
        const double clock = round * 0.001;
        const int inserts = round < 3000 ? 2 : static_cast<int>(next() % 2);
        for (int k = 0; k < inserts; ++k) {
            const double t = next() % 8 == 0 ? clock + 20.0 : clock + static_cast<double>(next() % 4096) * 0.0002;
            reference.push_back(At(t, id));
            theEventQueue.Insert(At(t, id++));
        }
        if (reference.empty()) continue;
        const int expected = PopLinearScan(reference);
        ASSERT_EQ(theEventQueue.PopNext()->m_source, expected) << "round " << round;
    }
    EXPECT_GT(id, 6000);
}

TEST_F(Queue, EventsBeyondReachKeepTheirPlaceWhenTheReachMoves)
{
    // Scripts of inserts (time, id) and pops (-1): the wheel reaches 65.5 s
    // ahead of its first bucket; later events wait apart until it moves on,
    // by emptying a bucket or by starting afresh further on when empty.
    struct Step {
        double time;
        int id;
    };
    const std::vector<std::vector<Step>> scripts = {
        {{0, 1}, {30000, 2}, {70000, 3}, {-1, -1}, {70000, 4}},
        {{10, 1}, {70000, 2}, {70000.5, 3}, {-1, -1}, {100000, 4}, {70000, 5}},
    };
    const std::vector<std::vector<int>> expected = {{1, 2, 3, 4}, {1, 2, 5, 3, 4}};
    for (size_t k = 0; k < scripts.size(); ++k) {
        theEventQueue.Clear();
        std::vector<int> order;
        for (const Step& step : scripts[k]) {
            if (step.id < 0)
                order.push_back(theEventQueue.PopNext()->m_source);
            else
                theEventQueue.Insert(At(step.time, step.id));
        }
        while (theEventQueue.PendingCount() > 0) order.push_back(theEventQueue.PopNext()->m_source);
        EXPECT_EQ(order, expected[k]) << "script " << k;
    }
}

TEST_F(Queue, EventBeforeTheClockComesOutFirst)
{
    theSim.m_time = 100;
    theEventQueue.Insert(At(150, 1));
    theEventQueue.Insert(At(100, 2));
    theEventQueue.Insert(At(99.5, 3));
    EXPECT_EQ(theEventQueue.PopNext()->m_source, 3);
    EXPECT_EQ(theEventQueue.PopNext()->m_source, 2);
}

TEST_F(Queue, HistoryTrimmedByClockAndScale)
{
    theSim.m_dsusec = 10;
    theSim.m_time = 0;
    for (double t : {500.0, 999.0, 1000.0, 800.0, 2000.0}) theEventQueue.Insert(At(t, 0));
    // The first pops happen with clock 0: the limit is negative, nothing goes.
    for (int i = 0; i < 4; ++i) theEventQueue.PopNext();
    EXPECT_EQ(theEventQueue.HistoryCount(), 4);
    theSim.m_time = 6000;  // limit 1000
    theEventQueue.PopNext();
    // History order is 500, 800, 999, 1000, 2000 before the trim: times below
    // 1000 go; 1000 stays.
    ASSERT_EQ(theEventQueue.HistoryCount(), 2);
    EXPECT_EQ(theEventQueue.HistoryAt(0).m_time, 1000.0);
}

TEST_F(Queue, TrimmingStopsAtFirstRecentEvent)
{
    theSim.m_time = 0;
    theEventQueue.Insert(At(100, 0));
    theEventQueue.Insert(At(5000, 0));
    theEventQueue.PopNext();
    theEventQueue.PopNext();
    theSim.m_time = 5000;
    theEventQueue.Insert(At(50, 0));  // earlier than the clock
    theEventQueue.PopNext();          // history: 100, 5000, 50
    theSim.m_time = 5600;             // limit 600
    theEventQueue.Insert(At(5600, 0));
    theEventQueue.PopNext();
    // 100 goes; 5000 stops the trim, so the older 50 behind it stays.
    ASSERT_EQ(theEventQueue.HistoryCount(), 3);
    EXPECT_EQ(theEventQueue.HistoryAt(1).m_time, 50.0);
}

TEST_F(Queue, ClearEmptiesBothLists)
{
    theEventQueue.Clear();
    theEventQueue.Insert(At(1, 0));
    theEventQueue.Insert(At(2, 0));
    theEventQueue.PopNext();
    theEventQueue.Clear();
    EXPECT_EQ(theEventQueue.PendingCount(), 0);
    EXPECT_EQ(theEventQueue.HistoryCount(), 0);
}
