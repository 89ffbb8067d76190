#pragma once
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

    // Tests set this to check the fast answer against asking every member.
    static bool s_verifydue;

private:
    bool AnotherMemberDue(int32_t except, double now) const;
    bool AskEveryMember(int32_t except, double now) const;
};
