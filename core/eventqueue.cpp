#include "eventqueue.h"

#include <algorithm>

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
    m_heap.push_back(Key{event.m_time, m_seq++, slot});
    SiftUp(m_heap.size() - 1);
    return static_cast<int32_t>(m_heap.size());
}

void CEventQueue::SiftUp(size_t i)
{
    Key k = m_heap[i];
    while (i > 0) {
        size_t parent = (i - 1) / 2;
        if (!Before(k, m_heap[parent])) break;
        m_heap[i] = m_heap[parent];
        i = parent;
    }
    m_heap[i] = k;
}

void CEventQueue::SiftDown(size_t i)
{
    const size_t n = m_heap.size();
    Key k = m_heap[i];
    for (;;) {
        size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && Before(m_heap[child + 1], m_heap[child])) ++child;
        if (!Before(m_heap[child], k)) break;
        m_heap[i] = m_heap[child];
        i = child;
    }
    m_heap[i] = k;
}

CSimEvent* CEventQueue::PopNext()
{
    const Key top = m_heap.front();
    m_heap.front() = m_heap.back();
    m_heap.pop_back();
    if (!m_heap.empty()) SiftDown(0);

    theCurrentEvent = m_pool[top.slot];
    m_free.push_back(top.slot);
    m_history.push_back(theCurrentEvent);

    // The clock still holds the previous event's time here.
    const double limit = theSim.m_time - static_cast<double>(static_cast<int64_t>(theSim.m_dsusec) * 500);
    while (!m_history.empty() && m_history.front().m_time < limit) m_history.pop_front();
    return &theCurrentEvent;
}

void CEventQueue::Clear()
{
    m_heap.clear();
    m_heap.shrink_to_fit();
    m_pool.clear();
    m_pool.shrink_to_fit();
    m_free.clear();
    m_free.shrink_to_fit();
    m_history.clear();
    m_history.shrink_to_fit();
}

std::vector<CSimEvent> CEventQueue::PendingInOrder() const
{
    std::vector<Key> keys = m_heap;
    std::sort(keys.begin(), keys.end(), Before);
    std::vector<CSimEvent> out;
    out.reserve(keys.size());
    for (const Key& k : keys) out.push_back(m_pool[k.slot]);
    return out;
}
