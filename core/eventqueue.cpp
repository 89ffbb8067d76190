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
    }
    const uint64_t time = TimeKey(event.m_time);
    if (m_heapmode) {
        if (m_seq > kMaxSeq) Renumber();
        const Key k{time, (m_seq++ << kSlotBits) | slot};
        m_keys.push_back(k);
        SiftUp(m_keys.size() - 1, k);
    } else {
        PushSorted(time, slot);
        if (m_sortedcount >= kToHeap) ToHeap();
    }
    return static_cast<int32_t>(Size());
}

void CEventQueue::PushSorted(uint64_t time, uint32_t slot)
{
    if (m_next.size() <= slot) m_next.resize(m_pool.size());
    ++m_sortedcount;
    const Bucket fresh{time, slot, slot};
    if (m_head == m_tail) {
        if (m_sorted.size() < 64) m_sorted.resize(64);
        m_head = m_tail = m_sorted.size() / 4;
        m_sorted[m_tail++] = fresh;
        return;
    }
    Bucket* data = m_sorted.data();
    // Before every pending event: into the room at the front.
    if (m_head > 0 && time < data[m_head].time) {
        data[--m_head] = fresh;
        return;
    }
    // Branch-free search for the first bucket not before the new time.
    const Bucket* base = data + m_head;
    size_t len = m_tail - m_head;
    while (len > 1) {
        const size_t half = len / 2;
        base += half * static_cast<size_t>(base[half - 1].time < time);
        len -= half;
    }
    const size_t pos = static_cast<size_t>(base - data) + static_cast<size_t>(base->time < time);
    if (pos < m_tail && data[pos].time == time) {
        // After the events of that time already pending.
        m_next[data[pos].last] = slot;
        data[pos].last = slot;
        return;
    }

    if (m_head > 0 && pos - m_head < m_tail - pos) {
        // Nearer the front: move the earlier buckets down into the free room.
        std::memmove(data + m_head - 1, data + m_head, (pos - m_head) * sizeof(Bucket));
        --m_head;
        data[pos - 1] = fresh;
        return;
    }
    size_t at = pos;
    if (m_tail == m_sorted.size()) {
        // No room at the end: recentre, or grow when more than half is used.
        const size_t count = m_tail - m_head;
        const size_t capacity = count * 2 > m_sorted.size() ? m_sorted.size() * 2 : m_sorted.size();
        std::vector<Bucket> larger(capacity);
        const size_t start = (capacity - count) / 4;
        std::memcpy(larger.data() + start, data + m_head, count * sizeof(Bucket));
        at = pos - m_head + start;
        m_sorted.swap(larger);
        m_head = start;
        m_tail = start + count;
        data = m_sorted.data();
    }
    std::memmove(data + at + 1, data + at, (m_tail - at) * sizeof(Bucket));
    data[at] = fresh;
    ++m_tail;
}

uint32_t CEventQueue::PopSlot()
{
    if (!m_heapmode) {
        Bucket& b = m_sorted[m_head];
        const uint32_t slot = b.first;
        if (slot == b.last)
            ++m_head;
        else
            b.first = m_next[slot];
        --m_sortedcount;
        return slot;
    }
    const Key top = m_keys.front();
    const Key last = m_keys.back();
    m_keys.pop_back();
    if (!m_keys.empty()) SiftDown(0, last);
    if (m_keys.size() < kToSorted) ToSorted();
    return static_cast<uint32_t>(top.order & kSlotMask);
}

void CEventQueue::ToHeap()
{
    // Numbered in their present order: an ascending array is already a min-heap.
    m_keys.clear();
    m_keys.reserve(m_sortedcount * 2);
    m_seq = 0;
    for (size_t i = m_head; i < m_tail; ++i) {
        for (uint32_t slot = m_sorted[i].first;; slot = m_next[slot]) {
            m_keys.push_back(Key{m_sorted[i].time, (m_seq++ << kSlotBits) | slot});
            if (slot == m_sorted[i].last) break;
        }
    }
    m_head = m_tail = 0;
    m_sortedcount = 0;
    m_heapmode = true;
}

void CEventQueue::ToSorted()
{
    std::sort(m_keys.begin(), m_keys.end(), Before);
    const size_t count = m_keys.size();
    m_sorted.assign(count * 2 + 64, Bucket{0, 0, 0});
    if (m_next.size() < m_pool.size()) m_next.resize(m_pool.size());
    m_head = (m_sorted.size() - count) / 4;
    m_tail = m_head;
    for (const Key& k : m_keys) {
        const uint32_t slot = static_cast<uint32_t>(k.order & kSlotMask);
        if (m_tail > m_head && m_sorted[m_tail - 1].time == k.time) {
            m_next[m_sorted[m_tail - 1].last] = slot;
            m_sorted[m_tail - 1].last = slot;
        } else {
            m_sorted[m_tail++] = Bucket{k.time, slot, slot};
        }
    }
    m_sortedcount = count;
    m_keys.clear();
    m_heapmode = false;
}

void CEventQueue::Renumber()
{
    // After 2^40 insertions: number the pending events afresh, keeping their order.
    std::sort(m_keys.begin(), m_keys.end(), Before);
    m_seq = 0;
    for (Key& k : m_keys) k.order = (m_seq++ << kSlotBits) | (k.order & kSlotMask);
}

void CEventQueue::SiftUp(size_t i, Key k)
{
    while (i > 0) {
        const size_t parent = (i - 1) / 4;
        if (!Before(k, m_keys[parent])) break;
        m_keys[i] = m_keys[parent];
        i = parent;
    }
    m_keys[i] = k;
}

void CEventQueue::SiftDown(size_t i, Key k)
{
    const size_t n = m_keys.size();
    for (;;) {
        const size_t c = 4 * i + 1;
        if (c >= n) break;
        size_t best = c;
        const size_t end = c + 4 < n ? c + 4 : n;
        for (size_t j = c + 1; j < end; ++j) best = Before(m_keys[j], m_keys[best]) ? j : best;
        if (!Before(m_keys[best], k)) break;
        m_keys[i] = m_keys[best];
        i = best;
    }
    m_keys[i] = k;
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
    m_keys.clear();
    m_keys.shrink_to_fit();
    m_sorted.clear();
    m_sorted.shrink_to_fit();
    m_next.clear();
    m_next.shrink_to_fit();
    m_head = m_tail = 0;
    m_sortedcount = 0;
    m_heapmode = false;
    m_pool.clear();
    m_pool.shrink_to_fit();
    m_free.clear();
    m_free.shrink_to_fit();
    m_history.clear();
    m_history.shrink_to_fit();
}

std::vector<CSimEvent> CEventQueue::PendingInOrder() const
{
    std::vector<CSimEvent> out;
    if (!m_heapmode) {
        for (size_t i = m_head; i < m_tail; ++i) {
            for (uint32_t slot = m_sorted[i].first;; slot = m_next[slot]) {
                out.push_back(m_pool[slot]);
                if (slot == m_sorted[i].last) break;
            }
        }
        return out;
    }
    std::vector<Key> keys = m_keys;
    std::sort(keys.begin(), keys.end(), Before);
    for (const Key& k : keys) out.push_back(m_pool[k.order & kSlotMask]);
    return out;
}
