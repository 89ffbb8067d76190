// The first events to come, read without disturbing the queue: the order
// PopNext takes them in, on the wheel and beyond it.
#include "fixture.h"

using PendingFirst = CoreTest;

TEST_F(PendingFirst, IsThePrefixOfTheOrderPopNextTakes)
{
    // Near events (on the wheel), equal times (insertion order), and events
    // far beyond the wheel's reach (in the heap).
    const double times[] = {5, 3, 5, 1e7, 3, 2e9, 70000, 12, 12, 1e7, 0.5};
    for (size_t i = 0; i < std::size(times); ++i) {
        CSimEvent e;
        e.m_time = times[i];
        e.m_source = static_cast<int32_t>(i);
        theEventQueue.Insert(e);
    }
    const std::vector<CSimEvent> all = theEventQueue.PendingInOrder();
    for (size_t n : {size_t{0}, size_t{1}, size_t{4}, size_t{8}, size_t{11}, size_t{50}}) {
        const std::vector<CSimEvent> first = theEventQueue.PendingFirst(n);
        ASSERT_EQ(first.size(), std::min(n, all.size())) << n;
        for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].m_source, all[i].m_source) << n << ":" << i;
    }
    // Nothing was taken: the queue gives them in the same order still.
    for (const CSimEvent& e : all) EXPECT_EQ(theEventQueue.PopNext()->m_source, e.m_source);
}
