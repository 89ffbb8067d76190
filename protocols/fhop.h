#pragma once
#include "hopping.h"

// Random access with frequency hopping over 64-kbps channels, two members per
// channel at the start.
class CFhop : public CHopping<CFhop> {
public:
    bool Init(double now) override;
    const char* Kind() const override { return "fhop"; }

private:
    friend class CHopping<CFhop>;
    double ArrivalDuration(CDataSource* src) { return src->PacketTime(); }
    void Hop(int32_t slot, int32_t, CDataSource*)
    {
        // Only the arriving member hops; the first number is drawn and not
        // used, so the member in progress keeps its channel.
        DrawChannelNumber(m_maxchan);
        const int32_t h = DrawChannelNumber(m_maxchan);
        m_sourcechan[slot] = m_chanoffset[static_cast<size_t>(h)];
    }
    void Mark(CSimEvent&, const CSimEvent&, int32_t) {}
    void Delivered(const CSimEvent&, CDataSource*, int32_t) {}
};
