/*
 * Gives each member one slot of 8192 bits per frame and turns an arrival straight into a delivery
 * at the end of that member's next slot. Init has to run first, since OnEvent works from the frame
 * start, slot count and offsets it stores.
 */
#include "tdma.h"

#include <cmath>

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "sources/datasource.h"

double CTdma::SlotLength() const { return CSimulation::TransmitTime(m_bandwidth, 8192); }

bool CTdma::Init(double now)
{
    if (m_count > 10) return false;
    m_framestart = now;
    m_slots = m_count;
    const double length = SlotLength();
    double offset = 0.0;
    for (int32_t s : m_members) {
        Member(s)->m_allocation = m_bandwidth;
        m_slotoffset[s] = offset;
        offset += length;
    }
    return true;
}

void CTdma::OnEvent(double now)
{
    const CSimEvent& e = *theSim.m_curevent;
    if (e.m_type == kEventArrival) {
        const int32_t s = theSim.Source(e.m_source)->m_slot;
        const double length = SlotLength();
        const double frame = length * m_slots;
        const double o = m_slotoffset[s];
        // Truncated in double so that no clock value leaves an integer range.
        const double k = std::trunc((now - m_framestart) / frame);
        // With slots of length 10, three members, a frame start of 0 and o = 10, an arrival at 35
        // gives k = 1 and t = 40, so delivery at 50. At 45 that slot has already begun, and t
        // moves on to 70.
        double t = m_framestart + k * frame + o;
        while (t < now) t = t + frame;
        CSimEvent n;
        n.m_type = kEventDelivery;
        n.m_source = s;
        n.m_bwlow = m_bandlow;
        n.m_bwhigh = m_bandlow + m_bandwidth - 1;
        n.m_duration = length;
        n.m_created = e.m_created;
        n.m_time = t + length;
        theEventQueue.Insert(n);
    } else if (e.m_type == kEventDelivery) {
        Member(e.m_source)->OnDelivered();
    }
}
