#include "pictures/stats.h"

namespace pictures {

std::vector<StatsLine> StatsLines(const RunView& run)
{
    const auto Int = [](int64_t v) { return CSimulation::IntToText(v); };
    const CRunStats& s = run.stats;
    const int32_t a = run.allocated;
    const double thr = s.ThroughputKbps(a);
    // One significant digit more than the allocation has.
    const int digits = static_cast<int>(Int(a).size()) + 1;
    // With nothing allocated yet there is no share to speak of: 0.
    const std::string percentage = CSimulation::RealToText(CRunStats::PercentOfAllocation(thr, a), 4);

    std::vector<StatsLine> lines{
        {2, "Current time : " + Int(TruncToInt(run.now))},
        {22, "Packets Attempted : " + Int(TruncToInt(s.m_attempted))},
        {32, "Packets Sent : " + Int(TruncToInt(s.m_sent))},
        {42, "Max packets possible: " + Int(TruncToInt(s.m_maxpackets))},
        {52, "BW Allocated : " + Int(a) + "  Av.Thoroughput(kbps): " + CSimulation::RealToText(thr, digits)},
        {62, "Percentage: " + percentage},
    };
    if (run.automation) {
        lines.push_back({82, "Automation Progress: " + Int(run.trial) + "/" + Int(run.trials)});
        lines.push_back({92, "Trial Duration: " + Int(TruncToInt(run.trialduration))});
    }
    return lines;
}

void Stats::Draw(Canvas& canvas, const RunView& run, const Rect&)
{
    canvas.ClearClip();
    canvas.Box(0, 0, m_size.width, m_size.height, m_style.field);
    for (const StatsLine& line : StatsLines(run)) canvas.Lay(TextOf(*m_style.font, line.text, m_style.text), 2, line.y);
}

}  // namespace pictures
