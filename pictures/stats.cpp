#include "pictures/stats.h"

#include <algorithm>

namespace pictures {

namespace {

const auto Int = [](int64_t v) { return CSimulation::IntToText(v); };

// The lines, each with y the number of lines of the font it stands below
// the first; StatsLines makes that a height.
using Lines = std::vector<StatsLine>;

Lines DefaultLines(const RunView& run)
{
    const CRunStats& s = run.stats;
    const int32_t a = run.allocated;
    // An allocation of 1344 has four digits, so the throughput gets five significant ones, as in
    // 672.51.
    const double thr = s.ThroughputKbps(a);
    // One significant digit more than the allocation has.
    const int digits = static_cast<int>(Int(a).size()) + 1;
    // With nothing allocated yet there is no share to speak of: 0.
    const std::string percentage = CSimulation::RealToText(CRunStats::PercentOfAllocation(thr, a), 4);
    Lines lines{
        {0, "Current time : " + Int(TruncToInt(run.now))},
        {2, "Packets Attempted : " + Int(TruncToInt(s.m_attempted))},
        {3, "Packets Sent : " + Int(TruncToInt(s.m_sent))},
        {4, "Max packets possible: " + Int(TruncToInt(s.m_maxpackets))},
        {5, "BW Allocated : " + Int(a) + "  Av.Thoroughput(kbps): " + CSimulation::RealToText(thr, digits)},
        {6, "Percentage: " + percentage},
    };
    if (run.automation) {
        lines.push_back({8, "Automation Progress: " + Int(run.trial) + "/" + Int(run.trials)});
        lines.push_back({9, "Trial Duration: " + Int(TruncToInt(run.trialduration))});
    }
    return lines;
}

Lines PresentationLines(const RunView& run)
{
    const CRunStats& s = run.stats;
    const int32_t a = run.allocated;
    const double thr = s.ThroughputKbps(a);
    const int digits = static_cast<int>(Int(a).size()) + 1;
    // Packets a second of simulated time; none before the clock has moved.
    const double rate = run.now > 0 ? s.m_sent * 1000 / run.now : 0;
    // The clock is in ms, hence the factor 1000: 50 packets sent by 2000 ms make a rate of 25.
    Lines lines{
        {0, "Simulated time: " + Int(TruncToInt(run.now)) + " ms"},
        {2, "Packets attempted: " + Int(TruncToInt(s.m_attempted)) + " packets"},
        {3, "Packets sent: " + Int(TruncToInt(s.m_sent)) + " packets"},
        {4, "Sending rate: " + CSimulation::RealToText(rate, 4) + " packets/s"},
        {5, "Most packets possible: " + Int(TruncToInt(s.m_maxpackets)) + " packets"},
        {6, "Bandwidth allocated: " + Int(a) + " kbps"},
        {7, "Average throughput: " + CSimulation::RealToText(thr, digits) + " kbps"},
        {8, "Share of allocation: " + CSimulation::RealToText(CRunStats::PercentOfAllocation(thr, a), 4) + " %"},
    };
    if (run.automation) {
        lines.push_back({10, "Automation: trial " + Int(run.trial) + " of " + Int(run.trials)});
        lines.push_back({11, "Trial duration: " + Int(TruncToInt(run.trialduration)) + " ms"});
    }
    return lines;
}

}  // namespace

std::vector<StatsLine> StatsLines(const RunView& run, const Style& style)
{
    Lines lines = style.presentation ? PresentationLines(run) : DefaultLines(run);
    for (StatsLine& line : lines) line.y = 2 + line.y * style.font->height;
    return lines;
}

void Stats::Draw(Canvas& canvas, const RunView& run, const Rect&)
{
    // The canvas is kept between paints, so the whole of it is filled, whatever part is shown;
    // otherwise new figures would be drawn over the old ones.
    canvas.ClearClip();
    canvas.Box(0, 0, m_size.width, m_size.height, m_style.field);
    for (const StatsLine& line : StatsLines(run, m_style)) canvas.Lay(m_texts.Get(line.text), 2, line.y);
}

Size Stats::Needed(const RunView& run) const
{
    Size size;
    for (const StatsLine& line : StatsLines(run, m_style)) {
        const TextImage text = TextOf(*m_style.font, line.text, m_style.text);
        // The first 2 is the x at which Draw lays the text, the second the right margin.
        size.width = std::max(size.width, 2 + text.right + 2);
        size.height = std::max(size.height, line.y + m_style.font->height + 2);
    }
    return size;
}

Size Stats::Room() const
{
    RunView wide;
    wide.now = 99999999999;
    wide.allocated = 99999;
    wide.stats.m_attempted = wide.stats.m_sent = wide.stats.m_maxpackets = 9999999999;
    wide.automation = true;
    wide.trial = wide.trials = 999;
    wide.trialduration = 99999999999;
    return Needed(wide);
}

}  // namespace pictures
