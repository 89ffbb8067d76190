#pragma once
#include "core/transmittime.h"
#include "macprotocol.h"

// Random access on one shared 64-kbps channel.
class CAloha : public CMacProtocol {
public:
    int32_t RequiredBandwidth() override { return 64; }
    bool Init(double now) override;
    void OnEvent(double now) override;
    const char* Kind() const override { return "aloha"; }

    double m_busyuntil = 0;
    bool m_busy = false;
    bool m_collided = false;

    // Called, when set, with every fast answer to "is another member due":
    // a test installs one to compare it with AskEveryMember.
    using DueCheck = void (*)(const CAloha& aloha, int32_t except, double now, bool due);
    static DueCheck s_duecheck;
    // The slow answer: asks every member but except.
    bool AskEveryMember(int32_t except, double now) const;

private:
    // A member's transmission time, remembered for the last length asked.
    double Duration(int32_t bits)
    {
        if (bits != m_lastbits || m_bandwidth != m_lastbandwidth) {
            m_lastbits = bits;
            m_lastbandwidth = m_bandwidth;
            m_lastduration = TransmitTime(m_bandwidth, bits);
        }
        return m_lastduration;
    }
    int32_t m_lastbits = -1;
    int32_t m_lastbandwidth = -1;
    double m_lastduration = 0;

    bool AnotherMemberDue(int32_t except, double now) const;
};
