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

CAloha::DueCheck CAloha::s_duecheck = nullptr;

bool CAloha::AskEveryMember(int32_t except, double now) const
{
    // IsDue only reads the member's next packet time, so stopping at the
    // first member due gives the same answer as asking all of them.
    for (int32_t i : m_members) {
        if (i != except && Member(i)->IsDue(now)) return true;
    }
    return false;
}

inline bool CAloha::AnotherMemberDue(int32_t except, double now) const
{
    // During a run every source's next packet time is the time of its one
    // pending arrival event, so "another member is due now" is "a pending
    // arrival of another member lies at now". Those sit at the front of the
    // queue, which makes this far cheaper than asking all members.
    const bool due = theEventQueue.AnyPendingArrivalAt(now, [&](int32_t source) {
        return source != except && source >= 0 && source < kTableSize && m_member[source];
    });
    if (s_duecheck) s_duecheck(*this, except, now, due);
    return due;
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
        const double d = Duration(src->m_packetlength);
        m_busyuntil = now + d - 1;
        // The question has no side effects: on a busy channel its answer
        // changes nothing, so it is asked only of an idle one.
        if (!m_busy && AnotherMemberDue(s, now)) m_busy = true;
        if (m_busy) {
            m_collided = true;
            src->OnDropped(e.m_created);
            return;
        }
        CSimEvent n;
        n.m_duration = d;
        n.m_time = now + d - 1;
        n.m_type = kEventProtocol;
        n.m_source = s;
        n.m_bwlow = m_bandlow;
        n.m_bwhigh = m_bandlow + m_bandwidth;
        n.m_created = now;
        theEventQueue.Insert(n);
        m_busy = true;
        break;
    }
    case kEventProtocol: EndTransmission(e, m_collided); break;
    case kEventDelivery:
        Member(e.m_source)->OnDelivered();
        m_busy = false;
        m_collided = false;
        break;
    default: break;
    }
}
