#pragma once
#include "hopping.h"

// Frequency hopping with channel reservation: a delivered reservation request
// reserves its channel for the stream that follows and moves the other
// members off it.
class CVcfhop : public CHopping<CVcfhop> {
public:
    bool Init(double now) override;
    const char* Kind() const override { return "vcfhop"; }

    // A random channel that is not reserved. When every channel is reserved
    // it draws nothing and returns current, the channel of the member moved.
    int32_t PickChannel(int32_t current);
    bool IsReserved(int32_t channel);
    void ReleaseChannel(int32_t channel, int32_t slot);

    ChannelMap<int32_t> m_chanwidth;
    std::vector<int32_t> m_numberwidth;
    ChannelMap<double> m_reserveduntil;

private:
    friend class CHopping<CVcfhop>;
    double ArrivalDuration(CDataSource* src)
    {
        return CSimulation::TransmitTime(src->m_allocation, src->m_packetlength);
    }
    void Hop(int32_t slot, int32_t channel, CDataSource* src);
    void Mark(CSimEvent& n, const CSimEvent& e, int32_t channel)
    {
        n.m_flags = e.m_flags;
        if ((e.m_flags & 1u) || IsReserved(channel)) n.m_colour = theEventQueue.ReservationColour();
    }
    void Delivered(const CSimEvent& e, CDataSource* src, int32_t channel);
};
