#pragma once
#include "channels.h"
#include "macprotocol.h"

// Frequency hopping with channel reservation: a delivered reservation request
// reserves its channel for the stream that follows and moves the other
// members off it.
class CVcfhop : public CMacProtocol {
public:
    int32_t RequiredBandwidth() override { return 64 * ((m_count + m_pergroup - 1) / m_pergroup); }
    bool Init(double now) override;
    void OnEvent(double now) override;
    const char* Kind() const override { return "vcfhop"; }

    // A random channel that is not reserved. When every channel is reserved
    // it draws nothing and returns current, the channel of the member moved.
    int32_t PickChannel(int32_t current);
    bool IsReserved(int32_t channel);
    void ReleaseChannel(int32_t channel, int32_t slot);

    ChannelMap<bool> m_chanbusy;
    ChannelMap<bool> m_chancollided;
    int32_t m_sourcechan[kTableSize] = {};
    ChannelMap<double> m_chanbusyuntil;
    std::vector<int32_t> m_chanoffset;
    ChannelMap<int32_t> m_chanwidth;
    std::vector<int32_t> m_numberwidth;
    ChannelMap<double> m_reserveduntil;
    int16_t m_pergroup = 2;
    int32_t m_maxchan = 0;
};
