#pragma once
// Where the time displays put each packet's mark: the one rule the drawing
// follows and a click on a mark is found by.
#include <cstddef>
#include <cstdint>

#include "pictures/run.h"

namespace pictures {

// The timeline's rows, one per source.
constexpr int kTimelineRowHeight = 30;

// A mark's box, right and bottom just past it.
struct MarkBox {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    // A box narrower than a pixel is still one pixel to aim at.
    bool Contains(int64_t x, int64_t y) const
    {
        const int64_t r = right > left ? right : left + 1;
        return x >= left && x < r && y >= top && y < bottom;
    }
};

namespace detail {
// A pixel position, truncated toward zero; far off the canvas either way it
// stays far off, with room to add a width without overflowing.
inline int64_t Trunc(double v)
{
    if (!(v > -4e18)) return INT64_MIN / 2;
    if (!(v < 4e18)) return INT64_MAX / 2;
    return static_cast<int64_t>(v);
}
}  // namespace detail

// An arrival on the timeline: from its age in pixels right of x = 35,
// on for its transmission time, in its source's row. False for any other
// event, which the timeline does not draw.
inline bool TimelineMarkBox(const CSimEvent& e, double now, int32_t dsusec, MarkBox& box)
{
    if (e.m_type != kEventArrival || dsusec <= 0) return false;
    box.left = detail::Trunc((now - e.m_time) / dsusec + 35.0);
    box.top = int64_t(kTimelineRowHeight) * e.m_source + 18;
    box.right = detail::Trunc(e.m_duration / dsusec + static_cast<double>(box.left));
    box.bottom = box.top + 10;
    return true;
}

// A delivery on the bandwidth display: over its band, from its age right
// of x = 32 back in time for its transmission. False for any other event
// and for a delivery still to come, which the display does not draw.
inline bool BandwidthMarkBox(const CSimEvent& e, double now, int32_t bwusec, MarkBox& box)
{
    if (e.m_type != kEventDelivery || bwusec <= 0) return false;
    const double xd = (now - e.m_time) / bwusec + 32.0;
    if (xd < 32.0) return false;
    box.top = e.m_bwlow / 4 + 30;
    box.left = detail::Trunc(xd);
    box.right = detail::Trunc(e.m_duration / bwusec + xd);
    box.bottom = box.top + (int64_t(e.m_bwhigh) - e.m_bwlow) / 4;
    return true;
}

// What a hit names: the event's index in the history, or -1 for none.
struct MarkHit {
    ptrdiff_t index = -1;
    explicit operator bool() const { return index >= 0; }
};

// The mark drawn last (on top) at canvas point (x, y).
MarkHit TimelineMarkAt(const History& history, double now, int32_t dsusec, int64_t x, int64_t y);
MarkHit BandwidthMarkAt(const History& history, double now, int32_t bwusec, int64_t x, int64_t y);

}  // namespace pictures
