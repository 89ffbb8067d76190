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
// only replaces its candidate on a strictly smaller time. Keys are (time,
// insertion number), so any ordered structure gives that order. A run usually
// has about one pending event per source: then a sorted array is fastest (new
// events land near its end, the earliest leaves from its front). Should the
// pending events pile up into the thousands, a 4-ary heap takes over.
class CEventQueue {
public:
    // Takes a copy of the event; returns the new pending count.
    int32_t Insert(const CSimEvent& event);

    // Takes the earliest pending event into theCurrentEvent, moves it to the
    // history, trims the history, and returns &theCurrentEvent.
    // The pending list must not be empty.
    CSimEvent* PopNext();

    void Clear();

    // The history exists for the displays; a front end without any can turn
    // it off, which changes no event and saves the work of keeping it.
    void SetKeepHistory(bool keep) { m_keephistory = keep; }

    int32_t PendingCount() const { return static_cast<int32_t>(Size()); }
    int32_t HistoryCount() const { return static_cast<int32_t>(m_history.size()); }
    const CSimEvent& HistoryAt(int32_t index) const { return m_history[static_cast<size_t>(index)]; }

    uint32_t DefaultColour() const { return kDefaultEventColour; }
    uint32_t ReservationColour() const { return kReservationColour; }

    // Whether a pending arrival (type 1) at exactly time t has a source for
    // which accept(source) is true. Looks only at the events at or before t.
    template <typename Accept>
    bool AnyPendingArrivalAt(double t, Accept accept) const
    {
        const uint64_t target = TimeKey(t);
        if (!m_heapmode) {
            for (size_t i = m_head; i < m_tail && m_sorted[i].time <= target; ++i) {
                if (m_sorted[i].time != target) continue;
                for (uint32_t slot = m_sorted[i].first;; slot = m_next[slot]) {
                    if (Accepts(slot, accept)) return true;
                    if (slot == m_sorted[i].last) break;
                }
            }
            return false;
        }
        const size_t n = m_keys.size();
        if (n == 0) return false;
        size_t stack[4 * 40];  // depth-first; each level leaves at most three siblings
        size_t top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const size_t i = stack[--top];
            const Key& k = m_keys[i];
            if (k.time > target) continue;
            if (k.time == target && Accepts(static_cast<uint32_t>(k.order & kSlotMask), accept)) return true;
            const size_t c = 4 * i + 1;
            for (size_t j = c; j < c + 4 && j < n; ++j) stack[top++] = j;
        }
        return false;
    }

    // Snapshot of the pending events in the order PopNext would take them
    // (for tests and diagnostics; not used by a run).
    std::vector<CSimEvent> PendingInOrder() const;

private:
    // time: the double's bits mapped so that unsigned order is numeric order;
    // order: insertion number above the pool slot.
    struct Key {
        uint64_t time;
        uint64_t order;
    };
    static constexpr int kSlotBits = 24;
    static constexpr uint64_t kSlotMask = (uint64_t{1} << kSlotBits) - 1;
    static constexpr uint64_t kMaxSeq = (uint64_t{1} << (64 - kSlotBits)) - 1;
    static constexpr size_t kToHeap = 4096;
    static constexpr size_t kToSorted = 512;

    static uint64_t TimeKey(double t)
    {
        t += 0.0;  // -0 and +0 are equal times
        if (t != t) return ~uint64_t{0};  // never happens; keeps such an event last
        uint64_t b;
        static_assert(sizeof b == sizeof t, "64-bit doubles");
        __builtin_memcpy(&b, &t, sizeof b);
        return (b >> 63) ? ~b : (b | (uint64_t{1} << 63));
    }
    static bool Before(const Key& a, const Key& b)
    {
        // One 128-bit comparison: no branch for the searches to mispredict.
        const unsigned __int128 ka = (static_cast<unsigned __int128>(a.time) << 64) | a.order;
        const unsigned __int128 kb = (static_cast<unsigned __int128>(b.time) << 64) | b.order;
        return ka < kb;
    }
    template <typename Accept>
    bool Accepts(uint32_t slot, Accept& accept) const
    {
        const CSimEvent& e = m_pool[slot];
        return e.m_type == 1 && accept(e.m_source);
    }
    size_t Size() const { return m_heapmode ? m_keys.size() : m_sortedcount; }
    void PushSorted(uint64_t time, uint32_t slot);
    uint32_t PopSlot();
    void SiftUp(size_t i, Key k);
    void SiftDown(size_t i, Key k);
    void ToHeap();
    void ToSorted();
    void Renumber();

    // Sorted mode: one bucket per distinct pending time at [m_head, m_tail),
    // earliest first, each a list of pool slots in insertion order (linked
    // through m_next). Slotted sources tie on a grid of slot times, so most
    // new events join a bucket instead of moving the array.
    struct Bucket {
        uint64_t time;
        uint32_t first;
        uint32_t last;
    };
    std::vector<Bucket> m_sorted;
    std::vector<uint32_t> m_next;
    size_t m_head = 0;
    size_t m_tail = 0;
    size_t m_sortedcount = 0;
    // Heap mode: a 4-ary min-heap of (time, insertion number, slot).
    std::vector<Key> m_keys;
    bool m_heapmode = false;
    std::vector<CSimEvent> m_pool;
    std::vector<uint32_t> m_free;
    uint64_t m_seq = 0;
    std::deque<CSimEvent> m_history;
    bool m_keephistory = true;
};

extern CEventQueue theEventQueue;
extern CSimEvent theCurrentEvent;
