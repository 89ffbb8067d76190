#pragma once
#include "channels.h"
#include "macprotocol.h"

// Random access with frequency hopping over 64-kbps channels, two members per
// channel at the start.
class CFhop : public CMacProtocol {
public:
    int32_t RequiredBandwidth() override { return 64 * ((m_count + m_pergroup - 1) / m_pergroup); }
    bool Init(double now) override;
    void OnEvent(double now) override;
    const char* Kind() const override { return "fhop"; }

    ChannelMap<bool> m_chanbusy;
    ChannelMap<bool> m_chancollided;
    int32_t m_sourcechan[kTableSize] = {};
    ChannelMap<double> m_chanbusyuntil;
    std::vector<int32_t> m_chanoffset;
    int16_t m_pergroup = 2;
    int32_t m_maxchan = 0;
};
