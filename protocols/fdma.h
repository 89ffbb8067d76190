#pragma once
#include "macprotocol.h"

// Fixed sub-bands side by side, one per member.
class CFdma : public CMacProtocol {
public:
    int32_t RequiredBandwidth() override { return 64 * m_count; }
    bool Init(double now) override;
    void OnEvent(double now) override;
    const char* Kind() const override { return "fdma"; }

    // Start of each member's sub-band from the low end of the band, by slot.
    int32_t m_bandstart[kTableSize] = {};
};
