/*
 * Reports a sweep's progress on standard error, as a bar redrawn in place on a terminal and as
 * plain lines elsewhere.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

Progress::Progress(uint64_t total)
    : m_total(total),
      m_tty(::isatty(2) != 0)
{}

void Progress::Update(SweepProgressState s, bool last)
{
    s.total = m_total;
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - m_start).count();
    const double gap = std::chrono::duration<double>(now - m_shown).count();
    // At most ten updates a second on a terminal and one elsewhere, and none in the first second
    // until a task is written. The last update always passes.
    if (!last && (gap < (m_tty ? 0.1 : 1.0) || (s.written == 0 && elapsed < 1.0))) return;
    m_shown = now;
    const double left = last ? 0 : EstimateSecondsLeft(s);
    if (m_tty) {
        const int width = 30;
        // Rounded down: 7 of 20 tasks fill 10 of the 30 places. An empty sweep shows a full bar.
        const int fill = m_total ? static_cast<int>(width * s.written / m_total) : width;
        std::string bar(static_cast<size_t>(fill), '#');
        bar.append(static_cast<size_t>(width - fill), '.');
        const std::string leftText = left < 0 ? "?" : std::to_string(static_cast<long>(left + 0.5)) + "s";
        std::fprintf(stderr, "\r[%s] %llu/%llu tasks  %zu running  elapsed %lds  left %s ", bar.c_str(),
                     static_cast<unsigned long long>(s.written), static_cast<unsigned long long>(m_total),
                     s.underway.size(), static_cast<long>(elapsed), leftText.c_str());
        if (last) std::fputc('\n', stderr);
    } else {
        std::fprintf(stderr, "%s\n", SweepProgressLine(s, elapsed, left).c_str());
    }
    std::fflush(stderr);
}
