#pragma once
// Where the time displays put each packet's mark: the one rule the drawing
// follows and a click on a mark is found by.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pictures/run.h"

namespace pictures {

// The timeline's rows, one per source.
constexpr int kTimelineRowHeight = 30;

// Where the timeline puts its rows and bars: the default's fixed one, or
// one made for a font (TimelineLayoutFor).
struct TimelineLayout {
    int rowHeight = kTimelineRowHeight;
    int barLeft = 35;  // where an arrival of age 0 stands
    int barTop = 18;   // from the row's top
    int barHeight = 10;
};

// A mark's box, right and bottom just past it.
struct MarkBox {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    // A box narrower than a pixel is still one pixel to aim at.
    bool Contains(int64_t x, int64_t y) const
    {
        const int64_t r = right > left ? right : left + 1;
        return x >= left && x < r && y >= top && y < bottom;
    }
    // Whether any of it lies in the rectangle [l, r) x [t, b).
    bool Meets(int64_t l, int64_t t, int64_t r, int64_t b) const
    {
        const int64_t rr = right > left ? right : left + 1;
        return left < r && rr > l && top < b && bottom > t;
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

// An arrival on the timeline: from its age in pixels right of the bar's
// left end (x = 35), on for its transmission time, over its source's bar.
// False for any other event, which the timeline does not draw.
inline bool TimelineMarkBox(const CSimEvent& e, double now, int32_t dsusec, MarkBox& box,
                            const TimelineLayout& layout = {})
{
    if (e.m_type != kEventArrival || dsusec <= 0) return false;
    box.left = detail::Trunc((now - e.m_time) / dsusec + layout.barLeft);
    box.top = int64_t(layout.rowHeight) * e.m_source + layout.barTop;
    box.right = detail::Trunc(e.m_duration / dsusec + static_cast<double>(box.left));
    box.bottom = box.top + layout.barHeight;
    return true;
}

// The bandwidth display's plot starts this far down, below its top margin.
constexpr int kBandwidthPlotTop = 30;

// A delivery on the bandwidth display: over its band (from the plot's top,
// plotTop), from its age right of x = 32 back in time for its
// transmission. False for any other event and for a delivery still to
// come, which the display does not draw.
inline bool BandwidthMarkBox(const CSimEvent& e, double now, int32_t bwusec, MarkBox& box,
                             int plotTop = kBandwidthPlotTop)
{
    if (e.m_type != kEventDelivery || bwusec <= 0) return false;
    const double xd = (now - e.m_time) / bwusec + 32.0;
    if (xd < 32.0) return false;
    box.top = e.m_bwlow / 4 + plotTop;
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

// A mark in a part of the picture: its event's index in the history and its box.
struct MarkSpot {
    ptrdiff_t index = -1;
    MarkBox box;
};

// The mark drawn last (on top) at canvas point (x, y).
MarkHit TimelineMarkAt(const History& history, double now, int32_t dsusec, int64_t x, int64_t y,
                       const TimelineLayout& layout = {});
MarkHit BandwidthMarkAt(const History& history, double now, int32_t bwusec, int64_t x, int64_t y,
                        int plotTop = kBandwidthPlotTop);
// Every mark that meets the canvas rectangle [left, right) x [top, bottom),
// in the order they are drawn: what a reader without the picture is told of
// the part shown.
std::vector<MarkSpot> TimelineMarksIn(const History& history, double now, int32_t dsusec, int64_t left, int64_t top,
                                      int64_t right, int64_t bottom, const TimelineLayout& layout = {});
std::vector<MarkSpot> BandwidthMarksIn(const History& history, double now, int32_t bwusec, int64_t left, int64_t top,
                                       int64_t right, int64_t bottom, int plotTop = kBandwidthPlotTop);

}  // namespace pictures
