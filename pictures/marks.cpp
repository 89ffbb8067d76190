#include "pictures/marks.h"

namespace pictures {

namespace {

template <typename Box>
MarkHit Topmost(const History& history, int64_t x, int64_t y, Box box)
{
    // Later events are drawn over earlier ones: the last one there is on top.
    MarkHit hit;
    // Counts undrawn events too, so that a hit is an index into the whole history: with marks 2
    // and 5 under the point, 5 is returned.
    ptrdiff_t i = 0;
    history.ForEach([&](const CSimEvent& e) {
        MarkBox b;
        if (box(e, b) && b.Contains(x, y)) hit.index = i;
        ++i;
    });
    return hit;
}

template <typename Box>
std::vector<MarkSpot> Meeting(const History& history, int64_t l, int64_t t, int64_t r, int64_t b, Box box)
{
    std::vector<MarkSpot> spots;
    ptrdiff_t i = 0;
    history.ForEach([&](const CSimEvent& e) {
        MarkBox m;
        if (box(e, m) && m.Meets(l, t, r, b)) spots.push_back({i, m});
        ++i;
    });
    return spots;
}

}  // namespace

std::vector<MarkSpot> TimelineMarksIn(const History& history, double now, int32_t dsusec, int64_t left, int64_t top,
                                      int64_t right, int64_t bottom, const TimelineLayout& layout)
{
    return Meeting(history, left, top, right, bottom,
                   [&](const CSimEvent& e, MarkBox& b) { return TimelineMarkBox(e, now, dsusec, b, layout); });
}

std::vector<MarkSpot> BandwidthMarksIn(const History& history, double now, int32_t bwusec, int64_t left, int64_t top,
                                       int64_t right, int64_t bottom, int plotTop)
{
    return Meeting(history, left, top, right, bottom,
                   [&](const CSimEvent& e, MarkBox& b) { return BandwidthMarkBox(e, now, bwusec, b, plotTop); });
}

MarkHit TimelineMarkAt(const History& history, double now, int32_t dsusec, int64_t x, int64_t y,
                       const TimelineLayout& layout)
{
    return Topmost(history, x, y,
                   [&](const CSimEvent& e, MarkBox& b) { return TimelineMarkBox(e, now, dsusec, b, layout); });
}

MarkHit BandwidthMarkAt(const History& history, double now, int32_t bwusec, int64_t x, int64_t y, int plotTop)
{
    return Topmost(history, x, y,
                   [&](const CSimEvent& e, MarkBox& b) { return BandwidthMarkBox(e, now, bwusec, b, plotTop); });
}

}  // namespace pictures
