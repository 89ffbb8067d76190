#include "vcfhop.h"

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "sources/datasource.h"

bool CVcfhop::Init(double)
{
    m_maxchan = 0;
    if (m_count == 0) return false;
    const size_t numbers = static_cast<size_t>(m_bandwidth / 64 + 1);
    m_numberwidth.assign(numbers, 64);
    m_chanoffset.assign(numbers, 0);
    m_chanbusy.Clear(numbers);
    m_chancollided.Clear(numbers);
    m_chanbusyuntil.Clear(numbers);
    m_chanwidth.Clear(numbers);
    m_reserveduntil.Clear(numbers);
    int32_t c = 0;
    int32_t j = 0;
    for (int32_t s : m_members) {
        CDataSource* src = Member(s);
        m_sourcechan[s] = c;
        m_chanbusy[c] = false;
        m_chancollided[c] = false;
        m_chanbusyuntil[c] = 0.0;
        m_chanoffset[static_cast<size_t>(j)] = c;
        const int32_t w = m_numberwidth[static_cast<size_t>(j)];
        m_chanwidth[c] = w;
        m_reserveduntil[c] = 0.0;
        c += w;
        src->m_packettime = CSimulation::TransmitTime(w, src->m_packetlength);
        src->m_allocation = w;
        j += 1;
        if (c >= m_bandwidth) {
            m_maxchan = j;
            c = 0;
            j = 0;
        }
    }
    m_maxchan = m_maxchan - 1;
    return true;
}

bool CVcfhop::IsReserved(int32_t channel) { return m_reserveduntil[channel] > theSim.m_time; }

int32_t CVcfhop::PickChannel(int32_t current)
{
    bool anyFree = false;
    for (int32_t h = 0; h <= m_maxchan; ++h) {
        if (!(m_reserveduntil[m_chanoffset[static_cast<size_t>(h)]] > theSim.m_time)) {
            anyFree = true;
            break;
        }
    }
    if (!anyFree) return current;
    for (;;) {
        const int32_t h = DrawChannelNumber(m_maxchan);
        const int32_t c = m_chanoffset[static_cast<size_t>(h)];
        if (m_reserveduntil[c] <= theSim.m_time) return c;
    }
}

void CVcfhop::ReleaseChannel(int32_t channel, int32_t slot)
{
    for (int32_t i : m_members) {
        if (i != slot && m_sourcechan[i] == channel) m_sourcechan[i] = PickChannel(m_sourcechan[i]);
    }
}

void CVcfhop::OnEvent(double now)
{
    const CSimEvent& e = *theSim.m_curevent;
    switch (e.m_type) {
    case kEventArrival: {
        const int32_t s = theSim.Source(e.m_source)->m_slot;
        CDataSource* src = Member(s);
        const int32_t c = m_sourcechan[s];
        if (now > m_chanbusyuntil[c]) {
            m_chanbusy[c] = false;
            m_chancollided[c] = false;
        }
        const double d = CSimulation::TransmitTime(src->m_allocation, src->m_packetlength);
        CSimEvent n;
        n.m_duration = d;
        n.m_time = now + d - 1;
        m_chanbusyuntil[c] = now + d - 1;
        if (m_chanbusy[c]) {
            m_chancollided[c] = true;
            const int32_t c2 = PickChannel(c);
            m_sourcechan[s] = c2;
            const int32_t w = m_chanwidth[c2];
            src->m_packettime = CSimulation::TransmitTime(w, src->m_packetlength);
            src->m_allocation = w;
            src->OnDropped(e.m_created);
            return;
        }
        n.m_type = kEventProtocol;
        n.m_source = s;
        n.m_bwlow = m_bandlow + c;
        n.m_bwhigh = n.m_bwlow + src->m_allocation;
        n.m_created = e.m_created;
        n.m_flags = e.m_flags;
        if ((e.m_flags & 1u) || IsReserved(c)) n.m_colour = theEventQueue.ReservationColour();
        theEventQueue.Insert(n);
        m_chanbusy[c] = true;
        break;
    }
    case kEventProtocol: {
        const int32_t c = e.m_bwlow - m_bandlow;
        EndTransmission(e, m_chancollided[c]);
        break;
    }
    case kEventDelivery: {
        CDataSource* src = Member(e.m_source);
        src->OnDelivered();
        const int32_t c = e.m_bwlow - m_bandlow;
        m_chanbusy[c] = false;
        m_chancollided[c] = false;
        if (e.m_flags & 1u) {
            // Only reservation sources send requests.
            auto* rs = dynamic_cast<CReservePoissonSource*>(src);
            const int32_t streamlength = rs ? rs->m_streamlength : 0;
            const double streamdelay = rs ? rs->m_streamdelay : 0.0;
            m_reserveduntil[c] = e.m_time + (streamlength + streamdelay + 1) * src->m_packettime;
            ReleaseChannel(c, e.m_source);
        }
        break;
    }
    default:
        break;
    }
}
