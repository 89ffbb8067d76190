#include "workbench/eventoutcome.h"

#include "core/simevent.h"
#include "core/simulation.h"
#include "sources/datasource.h"

const char* LogOutcomeText(LogOutcome o)
{
    switch (o) {
    case LogOutcome::kSent: return "sent";
    case LogOutcome::kRetried: return "retried";
    case LogOutcome::kCollided: return "lost in a collision";
    case LogOutcome::kTransmitted: return "transmitted";
    case LogOutcome::kDelivered: return "delivered";
    case LogOutcome::kGranted: return "delivered: reservation granted";
    case LogOutcome::kReleased: return "sent: reservation released";
    case LogOutcome::kDeferred: return "deferred: channel busy";
    case LogOutcome::kDetected: return "collision detected";
    case LogOutcome::kNone: break;
    }
    return "";
}

const CDataSource* LoggedSource(int32_t index)
{
    if (index < 0 || index >= theSim.m_numsources || index >= static_cast<int32_t>(theSim.m_sources.size()))
        return nullptr;
    return theSim.Source(index);
}

int32_t ServingInstance(const CDataSource& source)
{
    const int32_t i = source.m_protocolindex;
    return i >= 0 && i < theSim.m_protocols.m_numinstances ? i : -1;
}

std::string ProtocolName(std::string_view kind)
{
    std::string name(kind);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

const CReservePoissonSource* CEventOutcomeRule::Reserving(int32_t, const CDataSource* s)
{
    return dynamic_cast<const CReservePoissonSource*>(s);
}

int32_t CEventOutcomeRule::Before(const CSimEvent& e)
{
    m_source = e.m_source;
    m_type = e.m_type;
    m_instance = -1;
    m_dropped = m_delivered = m_retries = 0;
    m_flags = 0;
    m_instream = false;
    const CDataSource* s = LoggedSource(e.m_source);
    if (!s) return -1;
    m_dropped = s->m_dropped;
    m_delivered = s->m_delivered;
    m_retries = s->m_retries;
    m_flags = e.m_flags;
    // After looks at it for an arrival alone.
    if (e.m_type == kEventArrival)
        if (const CReservePoissonSource* rs = Reserving(e.m_source, s)) m_instream = rs->m_instream;
    m_instance = ServingInstance(*s);
    return m_instance;
}

LogOutcome CEventOutcomeRule::After()
{
    const CDataSource* s = LoggedSource(m_source);
    if (!s) return LogOutcome::kNone;
    const bool dropped = s->m_dropped > m_dropped;
    // What the counters cannot tell (a non-persistent station's deferral
    // counts as a loss), the protocol says.
    const CMacProtocol* p = m_instance >= 0 ? theSim.m_protocols.Instance(m_instance) : nullptr;
    if (p && m_type != kEventDelivery) {
        if (p->m_note == EventNote::kDeferred) return LogOutcome::kDeferred;
        if (p->m_note == EventNote::kDetected) return LogOutcome::kDetected;
    }
    switch (m_type) {
    case kEventArrival: {
        // Only a reserving source can have been in a stream: no other is asked.
        const CReservePoissonSource* rs = m_instream ? Reserving(m_source, s) : nullptr;
        if (dropped) return LogOutcome::kCollided;
        if (rs && !rs->m_instream) return LogOutcome::kReleased;
        return m_retries > 0 ? LogOutcome::kRetried : LogOutcome::kSent;
    }
    case kEventProtocol: return dropped ? LogOutcome::kCollided : LogOutcome::kTransmitted;
    case kEventSense: return p && p->m_note == EventNote::kSent ? LogOutcome::kSent : LogOutcome::kNone;
    case kEventDelivery:
        if (s->m_delivered <= m_delivered) return LogOutcome::kNone;
        return (m_flags & 1u) && Reserving(m_source, s) ? LogOutcome::kGranted : LogOutcome::kDelivered;
    default: return LogOutcome::kNone;
    }
}
