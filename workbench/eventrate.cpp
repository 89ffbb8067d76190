#include "workbench/eventrate.h"

double CEventRate::Sample(uint64_t events, double nowMs)
{
    const double seconds = (nowMs - m_time) / 1000;
    if (seconds >= 0.2 || events < m_events) {
        m_rate = events >= m_events && seconds > 0 ? double(events - m_events) / seconds : 0;
        m_events = events;
        m_time = nowMs;
    }
    return m_rate;
}
