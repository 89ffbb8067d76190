#include "pictures/timeline.h"

#include <algorithm>
#include <cstring>

#include "sources/datasource.h"

namespace pictures {

void Timeline::Reset(int n) { m_height = static_cast<int>(std::clamp<int64_t>(int64_t(kRowHeight) * n, 0, 1 << 30)); }

void Timeline::Draw(Canvas& canvas, const RunView& run, const Rect& shown)
{
    const Rect whole{0, 0, kWidth, m_height};
    const Rect drawn = shown.Empty() ? whole : shown & whole;
    if (drawn.Empty()) return;
    canvas.SetClip(drawn);
    canvas.Box(0, 0, kWidth, m_height, m_style.ground);

    // The rows that reach into the drawn block; a row's separator lies on
    // its bottom edge, the first line of the row below.
    const int n = static_cast<int>(run.avgdelays.size());
    const int firstRow = std::max(0, drawn.top / kRowHeight - 1);
    const int endRow = std::min(n, (drawn.bottom - 1) / kRowHeight + 1);
    for (int i = firstRow; i < endRow; ++i) {
        const int y = kRowHeight * (i + 1);
        canvas.Box(0, y, kWidth, y + 1, m_style.field);
        canvas.Lay(m_numbers.Get(i + 1), 1, y - 28);
        canvas.Lay(m_numbers.Get(TruncToInt(run.avgdelays[size_t(i)])), 1, y - 18);
    }
    canvas.Box(30, 0, 31, m_height, m_style.field);
    DrawEvents(canvas, run, firstRow, endRow, (drawn.bottom - 1) / kRowHeight + 1);
    canvas.ClearClip();
}

void Timeline::DrawEvents(Canvas& canvas, const RunView& run, int firstRow, int endRow, int endMarkRow) const
{
    for (int i = firstRow; i < endRow; ++i)
        canvas.Box(35, 18 + kRowHeight * i, 535, 28 + kRowHeight * i, m_style.field);

    // Every arrival the history still holds: it keeps exactly what the bar
    // can show, so nothing needs filtering by age. Marks of sources without
    // a row any more still land on the canvas.
    const double now = run.now;
    const double usec = run.dsusec;
    uint32_t lastColour = 0;
    Pixel colour = FromColourValue(0);
    run.history.ForEach([&](const CSimEvent& e) {
        if (e.m_type != kEventArrival || e.m_source < firstRow || e.m_source >= endMarkRow) return;
        const int64_t x = TruncToInt((now - e.m_time) / usec + 35.0);
        const int64_t y = int64_t(kRowHeight) * e.m_source + 18;
        const int64_t r = TruncToInt(e.m_duration / usec + static_cast<double>(x));
        if (e.m_colour != lastColour) {
            lastColour = e.m_colour;
            colour = FromColourValue(lastColour);
        }
        canvas.Box(x, y, r, y + 10, colour);
    });
}

std::string SourceInfo(int number, const CDataSource& s)
{
    const std::string type(s.m_typename, strnlen(s.m_typename, sizeof s.m_typename));
    return "My No. = " + CSimulation::IntToText(number) +                        //
           "\nAverage Delay = " + CSimulation::RealToText(s.m_avgdelay, 5) +     //
           "\nBandwidth = " + CSimulation::IntToText(s.m_bandwidth) +            //
           "\nPackets Sent = " + CSimulation::IntToText(s.m_delivered) +         //
           "\nId = " + type +                                                    //
           "\n" + s.Describe() +                                                 //
           "\nRetransmissions : " + CSimulation::IntToText(s.m_retransmitted) +  //
           "\nDropped : " + CSimulation::IntToText(s.m_dropped);
}

}  // namespace pictures
