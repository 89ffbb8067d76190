/*
 * Finds the packet mark under a canvas point by computing each event's box afresh from its time,
 * the present time and the display's scale, then testing the point against it. No boxes are
 * stored, so the scale and time passed in must be those of the picture shown.
 */
#include "markhit.h"

namespace {

constexpr int64_t kRowHeight = 30;

// Converting a double outside the int64_t range is undefined, so such values are replaced first;
// NaN fails the first test and goes left. Halved limits leave room for the +1 in
// MarkBox::Contains.
int64_t Trunc(double v)
{
    // Far off the canvas either way: no pixel of it shows.
    if (!(v > -4e18)) return INT64_MIN / 2;
    if (!(v < 4e18)) return INT64_MAX / 2;
    return static_cast<int64_t>(v);
}

template <typename Box>
MarkHit Topmost(const CEventRing& history, int64_t x, int64_t y, Box box)
{
    // Later events are drawn over earlier ones.
    for (size_t i = history.size(); i-- > 0;) {
        MarkBox b;
        if (box(history[i], b) && b.Contains(x, y)) return MarkHit{static_cast<ptrdiff_t>(i)};
    }
    return MarkHit{};
}

}  // namespace

// With now 5000, time 4000, duration 200, scale 10 and source 2, the box spans x 135 to 155 and y
// 78 to 88.
bool TimelineMarkBox(const CSimEvent& e, double now, int32_t dsusec, MarkBox& box)
{
    if (e.m_type != kEventArrival || dsusec <= 0) return false;
    box.left = Trunc((now - e.m_time) / dsusec + 35.0);
    box.top = kRowHeight * e.m_source + 18;
    box.right = Trunc(e.m_duration / dsusec + static_cast<double>(box.left));
    box.bottom = box.top + 10;
    return true;
}

bool BandwidthMarkBox(const CSimEvent& e, double now, int32_t bwusec, MarkBox& box)
{
    if (e.m_type != kEventDelivery || bwusec <= 0) return false;
    const double xd = (now - e.m_time) / bwusec + 32.0;
    if (xd < 32.0) return false;  // not yet happened: not drawn
    box.top = e.m_bwlow / 4 + 30;
    box.left = Trunc(xd);
    // Uses the untruncated xd, where the timeline adds the duration to its truncated left edge;
    // the two can differ by a pixel.
    box.right = Trunc(e.m_duration / bwusec + xd);
    box.bottom = box.top + (int64_t(e.m_bwhigh) - e.m_bwlow) / 4;
    return true;
}

MarkHit TimelineMarkAt(const CEventRing& history, double now, int32_t dsusec, int64_t x, int64_t y)
{
    return Topmost(history, x, y, [&](const CSimEvent& e, MarkBox& b) { return TimelineMarkBox(e, now, dsusec, b); });
}

MarkHit BandwidthMarkAt(const CEventRing& history, double now, int32_t bwusec, int64_t x, int64_t y)
{
    return Topmost(history, x, y, [&](const CSimEvent& e, MarkBox& b) { return BandwidthMarkBox(e, now, bwusec, b); });
}
