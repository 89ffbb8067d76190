#pragma once
// The densest history a run can leave, shared by the paint tests and the
// paint benchmark so that both draw the same picture.
#include <vector>

#include "core/simevent.h"

// 100 sources sending every 125 ms (their transmission time, the shortest gap
// there is) over the 500 x usec ms the history keeps; the channel delivers all
// it can carry, 32 packets of 64 kbps at a time; protocol events between.
inline std::vector<CSimEvent> DenseHistory(int usec)
{
    std::vector<CSimEvent> events;
    for (double t = 0; t < 500.0 * usec; t += 125.0) {
        for (int s = 0; s < 100; ++s) {
            CSimEvent e;
            e.m_type = kEventArrival;
            e.m_source = s;
            e.m_time = t + s * 1.25;
            e.m_duration = 125;
            if (s % 10 == 0) e.m_colour = kReservationColour;
            events.push_back(e);
            if (s < 32) {
                CSimEvent d = e;
                d.m_type = kEventDelivery;
                d.m_bwlow = 64 * s;
                d.m_bwhigh = 64 * s + 63;
                d.m_colour = s % 7 ? kDefaultEventColour : kReservationColour;
                events.push_back(d);
            }
            if (s % 2 == 0) {
                CSimEvent p = e;
                p.m_type = kEventProtocol;
                events.push_back(p);
            }
        }
    }
    return events;
}
