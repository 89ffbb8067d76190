/*
 * Spreads the members over the channels and lets a delivered reservation request hold its channel
 * for a while. The state that ties the methods together is m_reserveduntil, indexed by channel
 * offset: Delivered sets it, and PickChannel compares it with the simulation time whenever a
 * member hops or is moved away.
 */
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
            // Holds the number of channels for now and becomes the highest channel number after
            // the loop: at 128 kbps j reaches 2, so m_maxchan ends at 1.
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
    // This scan has to come before the drawing loop, which would never end if every channel were
    // reserved.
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
        // Reserved channels are drawn again, so the number of draws taken from the shared
        // generator depends on the reservations in force.
        if (m_reserveduntil[c] <= theSim.m_time) return c;
    }
}

void CVcfhop::ReleaseChannel(int32_t channel, int32_t slot)
{
    for (int32_t i : m_members) {
        // The channel must already be marked as reserved here, or PickChannel could hand the same
        // one back.
        if (i != slot && m_sourcechan[i] == channel) m_sourcechan[i] = PickChannel(m_sourcechan[i]);
    }
}

void CVcfhop::Hop(int32_t slot, int32_t channel, CDataSource* src)
{
    const int32_t c2 = PickChannel(channel);
    m_sourcechan[slot] = c2;
    const int32_t w = m_chanwidth[c2];
    // Packet time and allocation follow the width of the new channel together, because
    // ArrivalDuration works from the allocation and Delivered from the packet time.
    src->m_packettime = CSimulation::TransmitTime(w, src->m_packetlength);
    src->m_allocation = w;
}

void CVcfhop::Delivered(const CSimEvent& e, CDataSource* src, int32_t channel)
{
    if (e.m_flags & 1u) {
        // Only reservation sources send requests.
        auto* rs = dynamic_cast<CReservePoissonSource*>(src);
        const int32_t streamlength = rs ? rs->m_streamlength : 0;
        const double streamdelay = rs ? rs->m_streamdelay : 0.0;
        // A stream length of 10, a delay of 2 and a packet time of 5 reserve the channel for (10 +
        // 2 + 1) * 5 = 65 after the delivery.
        m_reserveduntil[channel] = e.m_time + (streamlength + streamdelay + 1) * src->m_packettime;
        ReleaseChannel(channel, e.m_source);
    }
}
