#include "fhop.h"

#include <cmath>

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "sources/datasource.h"
#include "sources/random.h"

int32_t DrawChannelNumber(int32_t maxchan) { return ChannelNumberOf(theRandom.Draw(), maxchan); }

int32_t ChannelNumberOf(int32_t draw, int32_t maxchan)
{
    // 1/32767 rounded to single precision, slightly below 1/32767.
    const double factor = static_cast<double>(1.0f / 32767.0f);
    const double x = static_cast<double>(draw) * factor * static_cast<double>(maxchan + 1);
    const int32_t h = static_cast<int32_t>(std::trunc(x));
    return h > maxchan ? maxchan : h;
}

bool CFhop::Init(double)
{
    if (m_count == 0) return false;
    const size_t channels = static_cast<size_t>(m_bandwidth / 64 + 1);
    m_chanbusy.Clear(channels);
    m_chancollided.Clear(channels);
    m_chanbusyuntil.Clear(channels);
    m_chanoffset.assign(channels, 0);
    int32_t c = 0;
    int32_t j = 0;
    for (int32_t s : m_members) {
        CDataSource* src = Member(s);
        src->m_packettime = CSimulation::TransmitTime(64, 8192);
        src->m_allocation = 64;
        m_sourcechan[s] = c;
        m_chanbusy[c] = false;
        m_chancollided[c] = false;
        m_chanbusyuntil[c] = 0.0;
        if (static_cast<size_t>(j) >= m_chanoffset.size()) m_chanoffset.resize(static_cast<size_t>(j) + 1);
        m_chanoffset[static_cast<size_t>(j)] = c;
        c += 64;
        j += 1;
        if (c >= m_bandwidth) {
            c = 0;
            j = 0;
        }
    }
    m_maxchan = (m_count + m_pergroup - 1) / m_pergroup - 1;
    return true;
}

void CFhop::OnEvent(double now)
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
        const double d = src->PacketTime();
        CSimEvent n;
        n.m_duration = d;
        n.m_time = now + d - 1;
        m_chanbusyuntil[c] = now + d - 1;
        if (m_chanbusy[c]) {
            m_chancollided[c] = true;
            // Only the arriving member hops; the first number is drawn and
            // not used, so the member in progress keeps its channel.
            DrawChannelNumber(m_maxchan);
            const int32_t h = DrawChannelNumber(m_maxchan);
            m_sourcechan[s] = m_chanoffset[static_cast<size_t>(h)];
            src->OnDropped(e.m_created);
            return;
        }
        n.m_type = kEventProtocol;
        n.m_source = s;
        n.m_bwlow = m_bandlow + c;
        n.m_bwhigh = n.m_bwlow + src->m_allocation;
        n.m_created = e.m_created;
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
        Member(e.m_source)->OnDelivered();
        const int32_t c = e.m_bwlow - m_bandlow;
        m_chanbusy[c] = false;
        m_chancollided[c] = false;
        break;
    }
    default:
        break;
    }
}
