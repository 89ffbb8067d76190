#pragma once
#include <vector>

#include "channels.h"
#include "core/eventqueue.h"
#include "core/simulation.h"
#include "macprotocol.h"
#include "sources/datasource.h"

// What the frequency-hopping protocols share: members start two to a 64-kbps
// channel; a packet that arrives on a channel already busy collides with the
// transmission in progress, and its member hops elsewhere and loses it.
//
// Derived (a static hook, so the event path stays inline) says
//   double ArrivalDuration(CDataSource* src): how long the packet takes;
//   void Hop(int32_t slot, int32_t channel, CDataSource* src): where a
//     collided member goes;
//   void Mark(CSimEvent& n, const CSimEvent& e, int32_t channel): what the
//     transmission carries besides its band;
//   void Delivered(const CSimEvent& e, CDataSource* src, int32_t channel):
//     what a delivery does once the channel is free.
template <class Derived>
class CHopping : public CMacProtocol {
public:
    int32_t RequiredBandwidth() override { return 64 * ((m_count + m_pergroup - 1) / m_pergroup); }
    void OnEvent(double now) override;

    ChannelMap<bool> m_chanbusy;
    ChannelMap<bool> m_chancollided;
    int32_t m_sourcechan[kTableSize] = {};
    ChannelMap<double> m_chanbusyuntil;
    std::vector<int32_t> m_chanoffset;
    int16_t m_pergroup = 2;
    int32_t m_maxchan = 0;
};

template <class Derived>
void CHopping<Derived>::OnEvent(double now)
{
    Derived& self = static_cast<Derived&>(*this);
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
        const double d = self.ArrivalDuration(src);
        CSimEvent n;
        n.m_duration = d;
        n.m_time = now + d - 1;
        m_chanbusyuntil[c] = now + d - 1;
        if (m_chanbusy[c]) {
            m_chancollided[c] = true;
            self.Hop(s, c, src);
            src->OnDropped(e.m_created);
            return;
        }
        n.m_type = kEventProtocol;
        n.m_source = s;
        n.m_bwlow = m_bandlow + c;
        n.m_bwhigh = n.m_bwlow + src->m_allocation;
        n.m_created = e.m_created;
        self.Mark(n, e, c);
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
        self.Delivered(e, src, c);
        break;
    }
    default: break;
    }
}
