/*
 * Builds a log row in two halves: the trace hook stores an event's time, source, type and
 * protocol, and the outcome is filled in later, when the next event arrives, the rows are taken or
 * recording stops. At most one row is therefore pending at a time. Answers cached per source and
 * per protocol instance are dropped by Clear, while the protocol names stay, so indices already
 * handed out keep their meaning.
 */
#include "eventrecorder.h"

#include <cstring>

#include "core/runcontrol.h"
#include "core/simevent.h"
#include "core/simulation.h"
#include "sources/datasource.h"

CEventRecorder theEventRecorder;

void CEventRecorder::SetRecording(bool on)
{
    if (on == m_recording) return;
    // The last event's outcome is read now, because the counters it depends on may have moved on
    // by a later call.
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
    // The pending row is dropped unsettled, since After() would measure it against the new run.
    m_rule.Forget();
    m_instances.clear();
    m_haspending = false;
    m_fresh.Clear();
}

const CReservePoissonSource* CEventRecorder::Rule::Reserving(int32_t index, const CDataSource* s)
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
    // Both vectors grow together, so one index serves key and name. Only the pointer is kept, so
    // the string must outlive the recorder.
    m_protocolkeys.push_back(kind);
    m_protocols.push_back(ProtocolName(kind));
    return static_cast<int32_t>(m_protocols.size() - 1);
}

void CEventRecorder::Record(const CSimEvent& e)
{
    // The previous event must be closed with After() before Before() starts on this one.
    Settle();
    Row& r = m_pending;
    r = Row();
    r.time = e.m_time;
    r.source = e.m_source;
    r.type = e.m_type;
    const int32_t instance = m_rule.Before(e);
    if (instance >= 0) r.protocol = InstanceKind(instance);
    m_haspending = true;
}

void CEventRecorder::Settle()
{
    if (!m_haspending) return;
    m_haspending = false;
    m_pending.outcome = static_cast<int32_t>(m_rule.After());
    m_fresh.Push(m_pending);
}

size_t CEventRecorder::Take()
{
    // Whatever was recorded last has been handled by now: the page asks
    // between two events.
    Settle();
    m_outtimes.clear();
    m_outfields.clear();
    for (const Row& r : m_fresh.InOrder()) {
        m_outtimes.push_back(r.time);
        // Four fields per row: row 2 lies at indices 8 to 11.
        m_outfields.insert(m_outfields.end(), {r.source, r.type, r.outcome, r.protocol});
    }
    m_fresh.Clear();
    return m_outtimes.size();
}
