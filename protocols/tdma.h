#pragma once
#include "macprotocol.h"

// Repeating frames, one time slot per member over the whole band.
class CTdma : public CMacProtocol {
public:
    int32_t RequiredBandwidth() override { return 64 * m_count; }
    bool Init(double now) override;
    void OnEvent(double now) override;
    const char* Kind() const override { return "tdma"; }

    double m_framestart = 0;
    int32_t m_slots = 0;
    // Start of each member's slot within a frame, by table slot.
    double m_slotoffset[kTableSize] = {};

    double SlotLength() const;
};
