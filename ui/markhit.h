#pragma once
// Which packet mark lies under a point of a display's canvas: the timeline's
// arrivals and the bandwidth display's deliveries, placed exactly as they
// are drawn. Plain integers and the core's events only, so that these can
// go with the drawing code wherever it lives.
#include <cstddef>
#include <cstdint>

#include "core/eventqueue.h"

// What a hit names: the event's index in the history, or -1 for none.
struct MarkHit {
    ptrdiff_t index = -1;
    explicit operator bool() const { return index >= 0; }
};

// The box of an arrival on the timeline, right and bottom just past it;
// false when the event is no arrival.
struct MarkBox {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int64_t x, int64_t y) const
    {
        // A box narrower than a pixel is still one pixel to aim at.
        const int64_t r = right > left ? right : left + 1;
        return x >= left && x < r && y >= top && y < bottom;
    }
};
bool TimelineMarkBox(const CSimEvent& e, double now, int32_t dsusec, MarkBox& box);
bool BandwidthMarkBox(const CSimEvent& e, double now, int32_t bwusec, MarkBox& box);

// The mark drawn last (on top) at canvas point (x, y).
MarkHit TimelineMarkAt(const CEventRing& history, double now, int32_t dsusec, int64_t x, int64_t y);
MarkHit BandwidthMarkAt(const CEventRing& history, double now, int32_t bwusec, int64_t x, int64_t y);
