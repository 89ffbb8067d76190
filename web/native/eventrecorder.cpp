#include "eventrecorder.h"

#include <cstring>

#include "core/runcontrol.h"
#include "core/simevent.h"
#include "core/simulation.h"
#include "sources/datasource.h"

// The outcomes' texts and their rule are the desktop log's (ui/displays/eventlog.cpp,
// which keeps them with its Qt model); this copy must say what it says.

CEventRecorder theEventRecorder;

namespace {

const CDataSource* SourceAt(int32_t index)
{
    if (index < 0 || index >= theSim.m_numsources || index >= static_cast<int32_t>(theSim.m_sources.size()))
        return nullptr;
    return theSim.Source(index);
}

}  // namespace

const char* CEventRecorder::OutcomeText(int32_t o)
{
    switch (o) {
    case kSent: return "sent";
    case kRetried: return "retried";
    case kCollided: return "lost in a collision";
    case kTransmitted: return "transmitted";
    case kDelivered: return "delivered";
    case kGranted: return "delivered: reservation granted";
    case kReleased: return "sent: reservation released";
    default: return "";
    }
}

void CEventRecorder::SetRecording(bool on)
{
    if (on == m_recording) return;
    if (!on) Settle();
    m_recording = on;
    Rehook();
}

void CEventRecorder::Rehook()
{
    if (m_recording)
        theRunControl.SetTraceHook(&CEventRecorder::Hook, this);
    else
        theRunControl.SetTraceHook(nullptr, nullptr);
}

void CEventRecorder::Clear()
{
    m_reserving.clear();
    m_instances.clear();
    m_fresh.reserve(kCapacity);
    m_haspending = false;
    m_fresh.clear();
    m_freshstart = 0;
}

const CReservePoissonSource* CEventRecorder::Reserving(int32_t index, const CDataSource* s)
{
    const size_t i = static_cast<size_t>(index);
    if (i >= m_reserving.size()) m_reserving.resize(i + 1, 0);
    if (m_reserving[i] == 0) m_reserving[i] = dynamic_cast<const CReservePoissonSource*>(s) ? 2 : 1;
    return m_reserving[i] == 2 ? static_cast<const CReservePoissonSource*>(s) : nullptr;
}

int32_t CEventRecorder::InstanceKind(int32_t instance)
{
    const size_t i = static_cast<size_t>(instance);
    if (i >= m_instances.size()) m_instances.resize(i + 1, -2);
    if (m_instances[i] == -2) m_instances[i] = ProtocolIndex(theSim.m_protocols.Instance(instance)->Kind());
    return m_instances[i];
}

void CEventRecorder::Hook(void* context, const CSimEvent& e) { static_cast<CEventRecorder*>(context)->Record(e); }

int32_t CEventRecorder::ProtocolIndex(const char* kind)
{
    for (size_t i = 0; i < m_protocolkeys.size(); ++i)
        if (std::strcmp(m_protocolkeys[i], kind) == 0) return static_cast<int32_t>(i);
    m_protocolkeys.push_back(kind);
    std::string upper(kind);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    m_protocols.push_back(upper);
    return static_cast<int32_t>(m_protocols.size() - 1);
}

void CEventRecorder::Record(const CSimEvent& e)
{
    Settle();
    Row& r = m_pending;
    r = Row();
    r.time = e.m_time;
    r.source = e.m_source;
    r.type = e.m_type;
    m_before = Before();
    if (const CDataSource* s = SourceAt(e.m_source)) {
        const CProtocolManager& pm = theSim.m_protocols;
        if (s->m_protocolindex >= 0 && s->m_protocolindex < pm.m_numinstances)
            r.protocol = InstanceKind(s->m_protocolindex);
        m_before.dropped = s->m_dropped;
        m_before.delivered = s->m_delivered;
        m_before.retries = s->m_retries;
        m_before.flags = e.m_flags;
        if (e.m_type == kEventArrival)
            if (const CReservePoissonSource* rs = Reserving(e.m_source, s)) m_before.instream = rs->m_instream;
    }
    m_haspending = true;
}

void CEventRecorder::Settle()
{
    if (!m_haspending) return;
    m_haspending = false;
    Row& r = m_pending;
    if (const CDataSource* s = SourceAt(r.source)) {
        const bool dropped = s->m_dropped > m_before.dropped;
        switch (r.type) {
        case kEventArrival: {
            const CReservePoissonSource* rs = m_before.instream ? Reserving(r.source, s) : nullptr;
            if (dropped)
                r.outcome = kCollided;
            else if (rs && !rs->m_instream)
                r.outcome = kReleased;
            else
                r.outcome = m_before.retries > 0 ? kRetried : kSent;
            break;
        }
        case kEventProtocol: r.outcome = dropped ? kCollided : kTransmitted; break;
        case kEventDelivery:
            if (s->m_delivered > m_before.delivered)
                r.outcome = (m_before.flags & 1u) && Reserving(r.source, s) ? kGranted : kDelivered;
            break;
        default: break;
        }
    }
    if (m_fresh.size() < kCapacity) {
        m_fresh.push_back(r);
    } else {
        m_fresh[m_freshstart] = r;
        m_freshstart = (m_freshstart + 1) % kCapacity;
    }
}

size_t CEventRecorder::Take()
{
    // Whatever was recorded last has been handled by now: the page asks
    // between two events.
    Settle();
    m_outtimes.clear();
    m_outfields.clear();
    const size_t n = m_fresh.size();
    for (size_t k = 0; k < n; ++k) {
        const Row& r = m_fresh[(m_freshstart + k) % n];
        m_outtimes.push_back(r.time);
        m_outfields.insert(m_outfields.end(), {r.source, r.type, r.outcome, r.protocol});
    }
    m_fresh.clear();
    m_freshstart = 0;
    return n;
}
