#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "scenario/sweepprogress.h"

Progress::Progress(uint64_t total)
    : m_total(total),
      m_tty(::isatty(2) != 0)
{}

void Progress::Update(uint64_t done, bool last)
{
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - m_start).count();
    const double gap = std::chrono::duration<double>(now - m_shown).count();
    if (!last && (done == 0 || gap < (m_tty ? 0.1 : 1.0))) return;
    m_shown = now;
    const double left = done ? elapsed / static_cast<double>(done) * static_cast<double>(m_total - done) : 0;
    const SweepProgress p{static_cast<int64_t>(done), static_cast<int64_t>(m_total), static_cast<int64_t>(elapsed),
                          static_cast<int64_t>(left + 0.5)};
    if (m_tty) {
        const int width = 30;
        const int fill = m_total ? static_cast<int>(width * done / m_total) : width;
        std::string bar(static_cast<size_t>(fill), '#');
        bar.append(static_cast<size_t>(width - fill), '.');
        std::fprintf(stderr, "\r[%s] %lld/%lld tasks  elapsed %llds  left %llds ", bar.c_str(),
                     static_cast<long long>(p.done), static_cast<long long>(p.total),
                     static_cast<long long>(p.elapsed), static_cast<long long>(p.left));
        if (last) std::fputc('\n', stderr);
    } else {
        std::fprintf(stderr, "%s\n", SweepProgressLine(p).c_str());
    }
    std::fflush(stderr);
}
