#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/eventqueue.h"
#include "core/simevent.h"
#include "core/simulation.h"

namespace pictures {

// The processed events a display draws, oldest first: the queue's own
// history in the process that runs the simulation, or a copy of it in one
// that only draws (a browser page, whose simulation runs in a worker).
class History {
public:
    History() = default;
    History(const CSimEvent* events, size_t count)
        : m_events(events),
          m_count(count)
    {}
    // The queue's own history, as a display draws from it.
    History(const CEventRing& ring)  // NOLINT: converting on purpose
        : m_ring(&ring)
    {}

    size_t Count() const { return m_ring ? m_ring->size() : m_count; }
    template <class F>
    void ForEach(F&& f) const
    {
        if (m_ring) {
            for (const CSimEvent& e : *m_ring) f(e);
        } else {
            for (size_t i = 0; i < m_count; ++i) f(m_events[i]);
        }
    }

private:
    const CEventRing* m_ring = nullptr;
    const CSimEvent* m_events = nullptr;
    size_t m_count = 0;
};

// The run state the displays show, taken between two events.
struct RunView {
    double now = 0;       // the simulation clock, ms
    int32_t dsusec = 10;  // ms per pixel of the timeline
    int32_t bwusec = 10;  // ms per pixel of the bandwidth display
    // One per source the timeline has a row for, in source order.
    std::vector<double> avgdelays;
    History history;
    int32_t totalbandwidth = 2048;  // kbps
    int32_t allocated = 0;          // kbps
    CRunStats stats;
    bool automation = false;  // the automation is at work
    int32_t trial = 0;
    int32_t trials = 0;
    double trialduration = 0;  // ms
};

// The state of this process's simulation: theSim, the queue's history,
// theAutomation. The history is borrowed, valid until the next event.
RunView CurrentRun();

}  // namespace pictures
