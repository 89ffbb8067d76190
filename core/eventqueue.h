#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "simevent.h"

// The pending events and the history of processed ones.
//
// Pending events come out earliest first and, among equal times, in insertion
// order: exactly the order of a linear scan over an insertion-ordered list that
// only replaces its candidate on a strictly smaller time. A binary heap keyed
// by (time, insertion number) gives that order in logarithmic time.
class CEventQueue {
public:
    // Takes a copy of the event; returns the new pending count.
    int32_t Insert(const CSimEvent& event);

    // Takes the earliest pending event into theCurrentEvent, moves it to the
    // history, trims the history, and returns &theCurrentEvent.
    // The pending list must not be empty.
    CSimEvent* PopNext();

    void Clear();

    int32_t PendingCount() const { return static_cast<int32_t>(m_heap.size()); }
    int32_t HistoryCount() const { return static_cast<int32_t>(m_history.size()); }
    const CSimEvent& HistoryAt(int32_t index) const { return m_history[static_cast<size_t>(index)]; }

    uint32_t DefaultColour() const { return kDefaultEventColour; }
    uint32_t ReservationColour() const { return kReservationColour; }

    // Snapshot of the pending events in the order PopNext would take them
    // (for tests and diagnostics; not used by a run).
    std::vector<CSimEvent> PendingInOrder() const;

private:
    struct Key {
        double time;
        uint64_t seq;
        uint32_t slot;
    };
    static bool Before(const Key& a, const Key& b)
    {
        if (a.time < b.time) return true;
        if (b.time < a.time) return false;
        return a.seq < b.seq;
    }
    void SiftUp(size_t i);
    void SiftDown(size_t i);

    std::vector<Key> m_heap;
    std::vector<CSimEvent> m_pool;
    std::vector<uint32_t> m_free;
    uint64_t m_seq = 0;
    std::deque<CSimEvent> m_history;
};

extern CEventQueue theEventQueue;
extern CSimEvent theCurrentEvent;
