#include "eventqueue.h"

#include <algorithm>
#include <cstring>

#include "simulation.h"

int32_t CEventQueue::Insert(const CSimEvent& event)
{
    uint32_t slot;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
        m_pool[slot] = event;
    } else {
        slot = static_cast<uint32_t>(m_pool.size());
        m_pool.push_back(event);
        m_nodes.push_back(Node{0, 0, 0});
    }
    const double t = event.m_time + 0.0;  // -0 and +0 are equal times
    Node& node = m_nodes[slot];
    node.key = TimeKey(t);
    node.seq = m_seq++;

    if (m_wheelcount == 0) {
        if (m_buckets.empty()) {
            m_buckets.resize(kWheelSize);
            m_bits.assign(kWords, 0);
        }
        // An empty wheel can start anywhere. It stays where it is when the
        // event falls within its reach, so that the earlier events that follow
        // (at the start of a run) still find buckets of their own.
        if ((t < m_basetime || t >= m_limittime) && t >= 0.0 && t < kWheelTimes) SetBase(static_cast<int64_t>(t));
    }
    int64_t index;
    if (t < m_basetime)
        index = m_base;
    else if (t < m_limittime)
        index = static_cast<int64_t>(t);
    else {
        PushFar(slot);
        return PendingCount();
    }
    if (m_wheelcount == 0 || index < m_first) m_first = index;
    PushWheel(static_cast<uint32_t>(index) & kWheelMask, slot);
    return PendingCount();
}

void CEventQueue::PushWheel(uint32_t b, uint32_t slot)
{
    ++m_wheelcount;
    Bucket& bucket = m_buckets[b];
    uint64_t& word = m_bits[b >> 6];
    const uint64_t bit = uint64_t{1} << (b & 63);
    if (!(word & bit)) {
        word |= bit;
        m_summary[b >> 12] |= uint64_t{1} << ((b >> 6) & 63);
        bucket.head = bucket.tail = slot;
        return;
    }
    Node* nodes = m_nodes.data();
    const uint64_t key = nodes[slot].key;
    // Its insertion number is the largest, so it goes after every equal time.
    if (nodes[bucket.tail].key <= key) {
        nodes[bucket.tail].next = slot;
        bucket.tail = slot;
        return;
    }
    if (key < nodes[bucket.head].key) {
        nodes[slot].next = bucket.head;
        bucket.head = slot;
        return;
    }
    uint32_t prev = bucket.head;
    while (nodes[nodes[prev].next].key <= key) prev = nodes[prev].next;
    nodes[slot].next = nodes[prev].next;
    nodes[prev].next = slot;
}

uint32_t CEventQueue::NextBucket(uint32_t from) const
{
    // The wheel is not empty. First the rest of from's word, then the summary
    // for the next nonzero word, going round once.
    uint32_t w = from >> 6;
    const uint64_t rest = m_bits[w] & (~uint64_t{0} << (from & 63));
    if (rest) return (w << 6) | static_cast<uint32_t>(__builtin_ctzll(rest));
    w = (w + 1) & (kWords - 1);
    uint32_t s = w >> 6;
    uint64_t m = m_summary[s] & (~uint64_t{0} << (w & 63));
    for (uint32_t i = 0; i <= kSummaryWords; ++i) {
        if (m) {
            const uint32_t found = (s << 6) | static_cast<uint32_t>(__builtin_ctzll(m));
            return (found << 6) | static_cast<uint32_t>(__builtin_ctzll(m_bits[found]));
        }
        s = (s + 1) & (kSummaryWords - 1);
        m = m_summary[s];
    }
    return from;  // not reached while the wheel holds an event
}

void CEventQueue::PushFar(uint32_t slot)
{
    const Far f{m_nodes[slot].key, m_nodes[slot].seq, slot};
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

uint32_t CEventQueue::PopSlot()
{
    if (m_wheelcount != 0) {
        const uint32_t b = static_cast<uint32_t>(m_first) & kWheelMask;
        Bucket& bucket = m_buckets[b];
        const uint32_t slot = bucket.head;
        const Node& node = m_nodes[slot];
        if (m_far.empty() || !Before(m_far[0], Far{node.key, node.seq, slot})) {
            --m_wheelcount;
            if (slot != bucket.tail) {
                bucket.head = node.next;
                return slot;
            }
            m_bits[b >> 6] &= ~(uint64_t{1} << (b & 63));
            if (m_bits[b >> 6] == 0) m_summary[b >> 12] &= ~(uint64_t{1} << ((b >> 6) & 63));
            if (m_wheelcount != 0) {
                // Nothing is left before the next bucket: the wheel moves on to it.
                m_first += (NextBucket(b) - b) & kWheelMask;
                SetBase(m_first);
            }
            return slot;
        }
    }
    return PopFar();
}

CSimEvent* CEventQueue::PopNext()
{
    const uint32_t slot = PopSlot();
    theCurrentEvent = m_pool[slot];
    m_free.push_back(slot);
    if (!m_keephistory) return &theCurrentEvent;
    m_history.push_back(theCurrentEvent);

    // The clock still holds the previous event's time here.
    const double limit = theSim.m_time - static_cast<double>(static_cast<int64_t>(theSim.m_dsusec) * 500);
    while (!m_history.empty() && m_history.front().m_time < limit) m_history.pop_front();
    return &theCurrentEvent;
}

void CEventQueue::Clear()
{
    // The buckets keep their room; without their bits they hold nothing.
    if (!m_bits.empty()) std::fill(m_bits.begin(), m_bits.end(), 0);
    std::memset(m_summary, 0, sizeof m_summary);
    m_wheelcount = 0;
    m_first = 0;
    SetBase(0);
    m_far.clear();
    m_far.shrink_to_fit();
    m_pool.clear();
    m_pool.shrink_to_fit();
    m_nodes.clear();
    m_nodes.shrink_to_fit();
    m_free.clear();
    m_free.shrink_to_fit();
    m_history.clear();
    m_history.shrink_to_fit();
}

std::vector<CSimEvent> CEventQueue::PendingInOrder() const
{
    std::vector<Far> all = m_far;
    for (uint32_t b = 0; b < kWheelSize && m_wheelcount != 0; ++b) {
        if (!IsSet(b)) continue;
        for (uint32_t slot = m_buckets[b].head;; slot = m_nodes[slot].next) {
            all.push_back(Far{m_nodes[slot].key, m_nodes[slot].seq, slot});
            if (slot == m_buckets[b].tail) break;
        }
    }
    std::sort(all.begin(), all.end(), Before);
    std::vector<CSimEvent> out;
    out.reserve(all.size());
    for (const Far& f : all) out.push_back(m_pool[f.slot]);
    return out;
}
