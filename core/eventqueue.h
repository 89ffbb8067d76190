#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "simevent.h"

// The processed events the displays read, oldest first: a ring whose room
// doubles when full. A run adds one at the back and drops some at the front
// every few events, which a ring does without allocating.
class CEventRing {
public:
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    bool full() const { return m_count == m_room; }
    const CSimEvent& operator[](size_t i) const { return m_slots[(m_head + i) & m_mask]; }
    // Room for one more, so that the next push_back_in_room needs no check.
    void reserve_one()
    {
        if (full()) Grow();
    }
    // For a caller that has made sure it is not full.
    void push_back_in_room(const CSimEvent& e)
    {
        m_slots[(m_head + m_count) & m_mask] = e;
        ++m_count;
    }
    // Drops the events at the front earlier than limit. The loop works on
    // copies: stores to the members would be kept on every pass.
    void drop_before(double limit)
    {
        const CSimEvent* ring = m_slots.data();
        size_t head = m_head;
        size_t count = m_count;
        while (count != 0 && ring[head].m_time < limit) {
            head = (head + 1) & m_mask;
            --count;
        }
        m_head = head;
        m_count = count;
    }
    // Empties it and gives its room back.
    void clear()
    {
        std::vector<CSimEvent>().swap(m_slots);
        m_room = 0;
        m_head = 0;
        m_count = 0;
        m_mask = 0;
    }

    class const_iterator {
    public:
        // (Not "slots": Qt's headers make that word a macro.)
        const_iterator(const CSimEvent* ring, size_t mask, size_t at)
            : m_slots(ring),
              m_mask(mask),
              m_at(at)
        {}
        const CSimEvent& operator*() const { return m_slots[m_at & m_mask]; }
        const CSimEvent* operator->() const { return &m_slots[m_at & m_mask]; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_at == o.m_at; }
        bool operator!=(const const_iterator& o) const { return m_at != o.m_at; }

    private:
        const CSimEvent* m_slots;
        size_t m_mask;
        size_t m_at;
    };
    const_iterator begin() const { return {m_slots.data(), m_mask, m_head}; }
    const_iterator end() const { return {m_slots.data(), m_mask, m_head + m_count}; }

private:
    void Grow()
    {
        std::vector<CSimEvent> room(m_slots.empty() ? 64 : 2 * m_slots.size());
        for (size_t i = 0; i < m_count; ++i) room[i] = (*this)[i];
        m_slots.swap(room);
        m_room = m_slots.size();
        m_head = 0;
        m_mask = m_room - 1;
    }

    std::vector<CSimEvent> m_slots;  // a power of two of them
    size_t m_room = 0;               // their number, kept to spare a division
    size_t m_head = 0;
    size_t m_count = 0;
    size_t m_mask = 0;
};

class CEventQueue;
extern CEventQueue theEventQueue;
extern CSimEvent theCurrentEvent;

// The pending events and the history of processed ones.
//
// Pending events come out earliest first and, among equal times, in insertion
// order: exactly the order of a linear scan over an insertion-ordered list that
// only replaces its candidate on a strictly smaller time. Every event has the
// key (time, insertion number), and each structure below keeps that order.
//
// A run has about one pending event per source, due within a few seconds. Most
// of them sit on a wheel of 16-ms buckets covering the next 65.5 s (narrower
// when events crowd together), each bucket a list in key order: inserting is
// usually an append, and taking the earliest is reading the first bucket. Events beyond the wheel, or at
// times it cannot index, wait in a 4-ary heap, and move onto the wheel as soon
// as its reach covers them, ahead of any later insertion there. So every event
// on the wheel comes before every event in the heap.
class CEventQueue {
public:
    // Takes a copy of the event; returns the new pending count.
    int32_t Insert(const CSimEvent& event)
    {
        NewEvent() = event;
        return InsertNew();
    }

    // Insert in two steps, without a copy: NewEvent gives a default event to
    // fill in, and InsertNew queues it by its time. Nothing else may be
    // inserted in between.
    CSimEvent& NewEvent()
    {
        m_newslot = m_freehead != kNone ? m_freehead : Grow();
        Node& node = m_nodes[m_newslot];
        m_freehead = node.next;
        node.event = CSimEvent{};
        return node.event;
    }
    int32_t InsertNew()
    {
        const double t = m_nodes[m_newslot].event.m_time;
        if (m_wheelcount == 0) StartWheel(t);
        Place(m_newslot, t);
        return PendingCount();
    }

    // Takes the earliest pending event into theCurrentEvent, moves it to the
    // history, trims the history, and returns &theCurrentEvent.
    // The pending list must not be empty.
    CSimEvent* PopNext();
    // The same, given the clock and the timeline's resolution that the
    // history's trim reads (the run loop has them at hand, and the history's
    // common path then inlines).
    CSimEvent* PopNext(double clock, int32_t dsusec)
    {
        const uint32_t slot = PopSlot();
        Node& node = m_nodes[slot];
        theCurrentEvent = node.event;
        node.next = m_freehead;
        m_freehead = slot;
        // Copied from the node, not from theCurrentEvent just written: a
        // read of fresh stores of other widths would wait for them.
        if (m_keephistory) KeepInHistory(node.event, clock, dsusec);
        return &theCurrentEvent;
    }

    void Clear();
    // Clear, and the history kept again, as a fresh process has it.
    void Reset()
    {
        Clear();
        m_keephistory = true;
    }

    // The history exists for the displays; a front end without any can turn
    // it off, which changes no event and saves the work of keeping it.
    void SetKeepHistory(bool keep) { m_keephistory = keep; }
    bool KeepsHistory() const { return m_keephistory; }

    int32_t PendingCount() const { return static_cast<int32_t>(m_wheelcount + m_far.size()); }
    int32_t HistoryCount() const
    {
        TrimHistory();
        return static_cast<int32_t>(m_history.size());
    }
    const CSimEvent& HistoryAt(int32_t index) const
    {
        TrimHistory();
        return m_history[static_cast<size_t>(index)];
    }
    // The whole history, oldest first: walking it costs less than indexing.
    const CEventRing& History() const
    {
        TrimHistory();
        return m_history;
    }

    uint32_t DefaultColour() const { return kDefaultEventColour; }
    uint32_t ReservationColour() const { return kReservationColour; }

    // Whether a pending arrival (type 1) at exactly time t has a source for
    // which accept(source) is true. Looks only at the events at or before t.
    template <typename Accept>
    bool AnyPendingArrivalAt(double t, Accept accept) const
    {
        if (m_wheelcount != 0) {
            int64_t index = -1;
            if (t < m_basetime)
                index = m_base;  // earlier times all wait in the first bucket
            else if (t < m_limittime)
                index = IndexOf(t);
            const uint32_t b = static_cast<uint32_t>(index) & kWheelMask;
            if (index >= 0 && IsSet(b)) {
                for (uint32_t slot = m_buckets[b].head;; slot = m_nodes[slot].next) {
                    const CSimEvent& e = m_nodes[slot].event;
                    if (e.m_time > t) break;
                    if (e.m_time == t && e.m_type == kEventArrival && accept(e.m_source)) return true;
                    if (slot == m_buckets[b].tail) break;
                }
            }
        }
        // The heap holds only times beyond the wheel's reach.
        if (m_far.empty() || t < m_limittime) return false;
        return AnyFarArrivalAt(t, accept);
    }

    // Snapshot of the pending events in the order PopNext would take them
    // (for tests and diagnostics; not used by a run).
    std::vector<CSimEvent> PendingInOrder() const;
    // The first n of them, read without disturbing the queue: what a view
    // of the events to come shows while a run stands still.
    std::vector<CSimEvent> PendingFirst(size_t n) const;

private:
    // 2^kWheelBits buckets, of 16 ms at the start of a run. Their width is a
    // power of two, so that scaling a time by it is exact and keeps order.
    static constexpr int kWheelBits = 12;
    static constexpr double kStartBucketMs = 16.0;
    // Events crowded into a bucket (a walk this long to insert one) make the
    // buckets this many times narrower, down to the smallest width.
    static constexpr int kCrowdedWalk = 32;
    static constexpr double kRefineBy = 16.0;
    static constexpr double kFinestBucketMs = 1.0 / 1048576.0;  // 2^-20
    static constexpr uint32_t kWheelSize = uint32_t{1} << kWheelBits;
    static constexpr uint32_t kWheelMask = kWheelSize - 1;
    static constexpr uint32_t kWords = kWheelSize / 64;
    static_assert(kWords <= 64, "one summary word covers the wheel");
    static constexpr uint32_t kNone = ~uint32_t{0};
    // Bucket indices stay below this, where doubles still hold every integer.
    static constexpr double kMaxIndex = 4503599627370496.0;  // 2^52

    // A double's bits mapped so that unsigned order is numeric order, with
    // -0 equal to +0 and NaN (which never happens) last.
    static uint64_t TimeKey(double t)
    {
        t += 0.0;
        if (t != t) return ~uint64_t{0};
        uint64_t b;
        static_assert(sizeof b == sizeof t, "64-bit doubles");
        __builtin_memcpy(&b, &t, sizeof b);
        const uint64_t negative = static_cast<uint64_t>(static_cast<int64_t>(b) >> 63);
        return b ^ (negative | (uint64_t{1} << 63));
    }

    // Wheel buckets compare times as doubles: NaN never reaches the wheel,
    // and -0 and +0 compare equal there as they should. The order of a bucket
    // is the order of insertion among equal times.
    struct Node {
        CSimEvent event;
        uint32_t next;  // the next slot in the same bucket, or in the free list
    };
    struct Bucket {
        uint32_t head;
        uint32_t tail;
    };
    struct Far {
        uint64_t time;  // TimeKey
        uint64_t seq;   // insertion number
        uint32_t slot;
    };
    static bool Before(const Far& a, const Far& b) { return a.time != b.time ? a.time < b.time : a.seq < b.seq; }

    // Scaling by a power of two is exact and keeps the order of times.
    int64_t IndexOf(double t) const { return static_cast<int64_t>(t * m_perbucket); }
    bool IsSet(uint32_t b) const { return (m_bits[b >> 6] >> (b & 63)) & 1u; }
    void SetBase(int64_t base)
    {
        m_base = base;
        m_basetime = static_cast<double>(base) * m_bucketms;
        m_limittime = static_cast<double>(base + kWheelSize) * m_bucketms;
    }

    void PushWheel(uint32_t b, uint32_t slot, double t)
    {
        ++m_wheelcount;
        Bucket& bucket = m_buckets[b];
        uint64_t& word = m_bits[b >> 6];
        const uint64_t bit = uint64_t{1} << (b & 63);
        // Whether the bucket is empty depends on the time just worked out, too
        // late to guess well: an empty bucket is treated as holding the new
        // slot alone, so both cases take the same path (the slot's link to
        // itself is never read: lists end at their tail).
        const uint32_t empty = static_cast<uint32_t>((word & bit) == 0) - 1u;  // 0 when empty, else all ones
        const uint32_t tail = (bucket.tail & empty) | (slot & ~empty);
        const uint32_t head = (bucket.head & empty) | (slot & ~empty);
        Node* nodes = m_nodes.data();
        // Its insertion number is the largest, so it goes after every equal time.
        if (nodes[tail].event.m_time <= t) {
            nodes[tail].next = slot;
            bucket.head = head;
            bucket.tail = slot;
            word |= bit;
            m_summary |= uint64_t{1} << (b >> 6);
            return;
        }
        InsertInBucket(bucket, slot, t);
    }

    uint32_t PopSlot()
    {
        if (m_wheelcount != 0) {
            const uint32_t b = static_cast<uint32_t>(m_first) & kWheelMask;
            Bucket& bucket = m_buckets[b];
            const uint32_t slot = bucket.head;
            --m_wheelcount;
            if (slot != bucket.tail)
                bucket.head = m_nodes[slot].next;
            else
                BucketEmptied(b);
            return slot;
        }
        return PopFar();
    }

    uint32_t Grow();
    void StartWheel(double t);
    void InsertInBucket(Bucket& bucket, uint32_t slot, double t);
    void BucketEmptied(uint32_t b);
    template <typename Accept>
    __attribute__((noinline)) bool AnyFarArrivalAt(double t, Accept& accept) const
    {
        const uint64_t target = TimeKey(t);
        if (m_far[0].time > target) return false;
        const size_t n = m_far.size();
        size_t stack[4 * 40];  // depth-first; each level leaves at most three siblings
        size_t top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const size_t i = stack[--top];
            const Far& f = m_far[i];
            if (f.time > target) continue;
            if (f.time == target) {
                const CSimEvent& e = m_nodes[f.slot].event;
                if (e.m_type == kEventArrival && accept(e.m_source)) return true;
            }
            const size_t c = 4 * i + 1;
            for (size_t j = c; j < c + 4 && j < n; ++j) stack[top++] = j;
        }
        return false;
    }

    // Onto the wheel, or into the heap when beyond its reach.
    void Place(uint32_t slot, double t)
    {
        int64_t index;
        if (t < m_basetime)
            index = m_base;
        else if (t < m_limittime)
            index = IndexOf(t);
        else {
            PushFar(slot);
            return;
        }
        if (index < m_first) m_first = index;
        PushWheel(static_cast<uint32_t>(index) & kWheelMask, slot, t);
    }
    void MoveReachable();
    void Refine();
    void EmptyWheel();
    // Calls f(slot) for each event on the wheel, in order, while f returns
    // true (or for all, when f returns nothing).
    template <typename F>
    void ForEachOnWheel(F f) const
    {
        for (uint32_t k = 0; k < kWheelSize && m_wheelcount != 0; ++k) {
            const uint32_t b = (static_cast<uint32_t>(m_first) + k) & kWheelMask;
            if (!IsSet(b)) continue;
            for (uint32_t slot = m_buckets[b].head;; slot = m_nodes[slot].next) {
                if constexpr (std::is_same_v<decltype(f(slot)), bool>) {
                    if (!f(slot)) return;
                } else {
                    f(slot);
                }
                if (slot == m_buckets[b].tail) break;
            }
        }
    }
    void PushFar(uint32_t slot);
    uint32_t PopFar();
    uint32_t NextBucket(uint32_t from) const;
    // The clock still holds the previous event's time here.
    void KeepInHistory(const CSimEvent& event, double clock, int32_t dsusec)
    {
        const double limit = clock - static_cast<double>(static_cast<int64_t>(dsusec) * 500);
        // A lower limit (or NaN) than the waiting one: the events so far are
        // trimmed by theirs first. A full ring is trimmed before it grows.
        if (__builtin_expect(!(limit >= m_trimlimit) || m_history.full(), 0)) TrimOrGrowHistory();
        m_history.push_back_in_room(event);
        m_trimlimit = limit;
        if (++m_untrimmed >= kTrimEvery) TrimHistory();
    }

    std::vector<Node> m_nodes;
    uint32_t m_freehead = kNone;
    uint32_t m_newslot = 0;
    uint64_t m_farseq = 0;

    // The wheel: bucket i holds the events whose time t has floor(t / m_bucketms) = i, for
    // i in [m_base, m_base + kWheelSize), at index i mod kWheelSize; events
    // earlier than m_base wait in bucket m_base. m_first is the first bucket
    // holding any. A bucket's head and tail mean something only while its bit
    // is set.
    std::vector<Bucket> m_buckets;
    std::vector<uint64_t> m_bits;  // a bit per bucket
    uint64_t m_summary = 0;        // a bit per nonzero word of m_bits
    size_t m_wheelcount = 0;
    int64_t m_base = 0;
    int64_t m_first = 0;
    double m_basetime = 0.0;
    double m_limittime = kWheelSize * kStartBucketMs;
    double m_bucketms = kStartBucketMs;
    double m_perbucket = 1.0 / kStartBucketMs;

    std::vector<Far> m_far;  // a 4-ary min-heap

    // Trimming the history waits, a few events at a time or until someone
    // reads it: each event's trim is a loop of unforeseeable length, and its
    // exit is a branch guessed wrong about as often as not. While the limits
    // do not fall, trimming once by the last gives what trimming after each
    // event would have; a limit that falls first has the waiting trim done.
    void TrimHistory() const
    {
        if (m_untrimmed == 0) return;
        m_untrimmed = 0;
        m_history.drop_before(m_trimlimit);
    }
    void TrimOrGrowHistory();
    static constexpr int kTrimEvery = 32;
    mutable CEventRing m_history;
    mutable double m_trimlimit = -std::numeric_limits<double>::infinity();
    mutable int m_untrimmed = 0;
    bool m_keephistory = true;
};
