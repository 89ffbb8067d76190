/*
 * Gives each member a fixed sub-band of its own, so an arrival becomes a delivery one packet time
 * later with no check for collisions.
 */
#include "fdma.h"

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "sources/datasource.h"

bool CFdma::Init(double)
{
    int64_t sum = 0;
    for (int32_t s : m_members) {
        m_bandstart[s] = static_cast<int32_t>(sum);
        sum += Member(s)->m_allocation;
    }
    // Allocations that add up to exactly the bandwidth still fit; one kbps more makes the start
    // fail.
    return !(m_bandwidth < sum);
}

void CFdma::OnEvent(double now)
{
    const CSimEvent& e = *theSim.m_curevent;
    if (e.m_type == kEventDelivery) {
        Member(e.m_source)->OnDelivered();
        return;
    }
    const int32_t s = theSim.Source(e.m_source)->m_slot;
    CDataSource* src = Member(s);
    const double d = src->PacketTime();
    CSimEvent n;
    n.m_type = kEventDelivery;
    n.m_source = s;
    n.m_bwlow = m_bandlow + m_bandstart[s];
    n.m_bwhigh = n.m_bwlow + src->m_allocation - 1;
    n.m_duration = d;
    n.m_created = e.m_created;
    n.m_time = now + d;
    theEventQueue.Insert(n);
}
