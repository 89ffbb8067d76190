#include "aloha.h"

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "sources/datasource.h"

bool CAloha::Init(double)
{
    m_busyuntil = 0.0;
    m_retryprob = 0.1;
    m_busy = false;
    m_collided = false;
    for (int32_t s : m_members) {
        CDataSource* src = Member(s);
        src->m_packettime = CSimulation::TransmitTime(m_bandwidth, src->m_packetlength);
    }
    return true;
}

bool CAloha::AnotherMemberDue(int32_t except, double now) const
{
    // Asking every member gives the same answer as stopping at the first:
    // IsDue only reads the member's next packet time.
    for (int32_t i : m_members) {
        if (i != except && Member(i)->IsDue(now)) return true;
    }
    return false;
}

void CAloha::OnEvent(double now)
{
    const CSimEvent& e = *theSim.m_curevent;
    switch (e.m_type) {
    case kEventArrival: {
        if (now > m_busyuntil) {
            m_busy = false;
            m_collided = false;
        }
        const int32_t s = theSim.Source(e.m_source)->m_slot;
        CDataSource* src = Member(s);
        const double d = CSimulation::TransmitTime(m_bandwidth, src->m_packetlength);
        CSimEvent n;
        n.m_duration = d;
        n.m_time = now + d - 1;
        m_busyuntil = now + d - 1;
        if (AnotherMemberDue(s, now)) m_busy = true;
        if (m_busy) {
            m_collided = true;
            src->OnDropped(e.m_created);
            return;
        }
        n.m_type = kEventProtocol;
        n.m_source = s;
        n.m_bwlow = m_bandlow;
        n.m_bwhigh = m_bandlow + m_bandwidth;
        n.m_created = now;
        theEventQueue.Insert(n);
        m_busy = true;
        break;
    }
    case kEventProtocol:
        if (m_collided) {
            theSim.Source(e.m_source)->OnDropped(e.m_created);
        } else {
            CSimEvent copy = e;
            copy.m_type = kEventDelivery;
            theEventQueue.Insert(copy);
        }
        break;
    case kEventDelivery:
        Member(e.m_source)->OnDelivered();
        m_busy = false;
        m_collided = false;
        break;
    default:
        break;
    }
}
