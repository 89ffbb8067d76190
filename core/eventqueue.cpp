#include "eventqueue.h"

#include <algorithm>
#include <limits>

#include "simulation.h"

uint32_t CEventQueue::Grow()
{
    m_nodes.push_back(Node{CSimEvent{}, kNone});
    return static_cast<uint32_t>(m_nodes.size() - 1);
}

void CEventQueue::StartWheel(double t)
{
    if (m_buckets.empty()) {
        m_buckets.resize(kWheelSize);
        m_bits.assign(kWords, 0);
    }
    // An empty wheel can start anywhere. It stays where it is when the event
    // falls within its reach, so that the earlier events that follow (at the
    // start of a run) still find buckets of their own.
    m_first = INT64_MAX;
    if ((t < m_basetime || t >= m_limittime) && t >= 0.0 && t * m_perbucket < kMaxIndex) {
        SetBase(IndexOf(t));
        MoveReachable();
    }
}

void CEventQueue::MoveReachable()
{
    // In key order, so equal times keep their order; they come before any
    // event inserted from now on.
    const uint64_t limit = TimeKey(m_limittime);
    while (!m_far.empty() && m_far[0].time < limit) {
        const uint32_t slot = PopFar();
        Place(slot, m_nodes[slot].event.m_time);
    }
}

void CEventQueue::InsertInBucket(Bucket& bucket, uint32_t slot, double t)
{
    Node* nodes = m_nodes.data();
    if (t < nodes[bucket.head].event.m_time) {
        nodes[slot].next = bucket.head;
        bucket.head = slot;
        return;
    }
    // The tail is later than t, so the walk stops before it.
    uint32_t prev = bucket.head;
    int walk = 0;
    while (nodes[nodes[prev].next].event.m_time <= t) {
        prev = nodes[prev].next;
        ++walk;
    }
    nodes[slot].next = nodes[prev].next;
    nodes[prev].next = slot;
    if (walk >= kCrowdedWalk) Refine();
}

void CEventQueue::Refine()
{
    const double narrower = m_bucketms / kRefineBy;
    const double base = static_cast<double>(m_base) * kRefineBy;
    if (narrower < kFinestBucketMs || base + kWheelSize >= kMaxIndex) return;
    std::vector<uint32_t> slots;
    slots.reserve(m_wheelcount);
    ForEachOnWheel([&](uint32_t slot) { slots.push_back(slot); });
    EmptyWheel();
    m_first = INT64_MAX;
    // The same first time, narrower buckets, a shorter reach. Placed again in
    // order, each event joins the end of its bucket; those now beyond reach go
    // to the heap in order, ahead of the later events already there.
    m_bucketms = narrower;
    m_perbucket = 1.0 / narrower;
    SetBase(static_cast<int64_t>(base));
    for (const uint32_t slot : slots) Place(slot, m_nodes[slot].event.m_time);
}

void CEventQueue::BucketEmptied(uint32_t b)
{
    m_bits[b >> 6] &= ~(uint64_t{1} << (b & 63));
    if (m_bits[b >> 6] == 0) m_summary &= ~(uint64_t{1} << (b >> 6));
    if (m_wheelcount == 0) return;
    m_first += (NextBucket(b) - b) & kWheelMask;
    // Nothing is left before the first bucket: the wheel may move on to it.
    // It does so once it lags by a sixteenth of a turn, which keeps its
    // reach within 6% of the whole at a sixteenth of the cost.
    if (m_first - m_base < static_cast<int64_t>(kWheelSize / 16)) return;
    SetBase(m_first);
    MoveReachable();
}

uint32_t CEventQueue::NextBucket(uint32_t from) const
{
    // The wheel is not empty. First the rest of from's word, then the next
    // nonzero word after it, going round (back to from's own word at last).
    const uint32_t w = from >> 6;
    const uint64_t rest = m_bits[w] & (~uint64_t{0} << (from & 63));
    if (rest) return (w << 6) | static_cast<uint32_t>(__builtin_ctzll(rest));
    const uint64_t after = w + 1 < 64 ? m_summary & (~uint64_t{0} << (w + 1)) : 0;
    const uint64_t words = after ? after : m_summary;
    const uint32_t found = static_cast<uint32_t>(__builtin_ctzll(words));
    return (found << 6) | static_cast<uint32_t>(__builtin_ctzll(m_bits[found]));
}

void CEventQueue::PushFar(uint32_t slot)
{
    const Far f{TimeKey(m_nodes[slot].event.m_time), m_farseq++, slot};
    m_far.push_back(f);
    size_t i = m_far.size() - 1;
    while (i > 0) {
        const size_t parent = (i - 1) / 4;
        if (!Before(f, m_far[parent])) break;
        m_far[i] = m_far[parent];
        i = parent;
    }
    m_far[i] = f;
}

uint32_t CEventQueue::PopFar()
{
    const uint32_t slot = m_far.front().slot;
    const Far last = m_far.back();
    m_far.pop_back();
    const size_t n = m_far.size();
    if (n == 0) return slot;
    size_t i = 0;
    for (;;) {
        const size_t c = 4 * i + 1;
        if (c >= n) break;
        size_t best = c;
        const size_t end = c + 4 < n ? c + 4 : n;
        for (size_t j = c + 1; j < end; ++j) best = Before(m_far[j], m_far[best]) ? j : best;
        if (!Before(m_far[best], last)) break;
        m_far[i] = m_far[best];
        i = best;
    }
    m_far[i] = last;
    return slot;
}

CSimEvent* CEventQueue::PopNext() { return PopNext(theSim.m_time, theSim.m_dsusec); }

// Apart from the common path, so that it keeps no registers of its own.
__attribute__((noinline)) void CEventQueue::TrimOrGrowHistory()
{
    m_untrimmed = 1;
    TrimHistory();
    m_history.reserve_one();
}

void CEventQueue::EmptyWheel()
{
    // The buckets keep their room; without their bits they hold nothing.
    std::fill(m_bits.begin(), m_bits.end(), 0);
    m_summary = 0;
    m_wheelcount = 0;
}

void CEventQueue::Clear()
{
    EmptyWheel();
    m_first = 0;
    m_bucketms = kStartBucketMs;
    m_perbucket = 1.0 / kStartBucketMs;
    SetBase(0);
    m_far.clear();
    m_far.shrink_to_fit();
    m_nodes.clear();
    m_nodes.shrink_to_fit();
    m_freehead = kNone;
    m_history.clear();
    m_trimlimit = -std::numeric_limits<double>::infinity();
    m_untrimmed = 0;
}

std::vector<CSimEvent> CEventQueue::PendingFirst(size_t n) const
{
    std::vector<CSimEvent> out;
    if (n == 0) return out;
    // Every event on the wheel comes before every event in the heap.
    ForEachOnWheel([&](uint32_t slot) {
        out.push_back(m_nodes[slot].event);
        return out.size() < n;
    });
    if (out.size() < n && !m_far.empty()) {
        // Only the first of the heap are sorted out, not a copy of all of it.
        std::vector<Far> first(std::min(n - out.size(), m_far.size()));
        std::partial_sort_copy(m_far.begin(), m_far.end(), first.begin(), first.end(), Before);
        for (const Far& f : first) out.push_back(m_nodes[f.slot].event);
    }
    return out;
}

std::vector<CSimEvent> CEventQueue::PendingInOrder() const
{
    // The wheel's buckets from the first, then the heap.
    std::vector<CSimEvent> out;
    ForEachOnWheel([&](uint32_t slot) { out.push_back(m_nodes[slot].event); });
    std::vector<Far> far = m_far;
    std::sort(far.begin(), far.end(), Before);
    for (const Far& f : far) out.push_back(m_nodes[f.slot].event);
    return out;
}
