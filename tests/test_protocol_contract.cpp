// What every protocol kind must do, whatever it does in particular; the
// particulars are in test_protocols.cpp.
#include <cmath>

#include "fixture.h"

namespace {

struct Kind {
    const char* name;
    bool canLose;  // random access: overlapping packets collide
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

const Kind kKinds[] = {
    {"tdma", false}, {"fdma", false}, {"aloha", true}, {"fhop", true}, {"vcfhop", true},
};

// A source that remembers the creation time of each packet it loses.
class LossRecorder : public CPoissonSource {
public:
    void OnDropped(double origin) override
    {
        origins.push_back(origin);
        CPoissonSource::OnDropped(origin);
    }
    std::vector<double> origins;
};

}  // namespace

class ProtocolContract : public CoreTest, public ::testing::WithParamInterface<Kind> {
protected:
    const char* Name() const { return GetParam().name; }

    CMacProtocol* InstanceOfKind() const
    {
        const CProtocolManager& pm = theSim.m_protocols;
        for (int32_t i = 0; i < pm.m_numinstances; ++i) {
            if (std::string(pm.Instance(i)->Kind()) == Name()) return pm.Instance(i);
        }
        return nullptr;
    }

    // Handles the pending events in time order until none is left; returns
    // them as handled.
    std::vector<CSimEvent> Drain()
    {
        std::vector<CSimEvent> handled;
        for (int n = 0; n < 100 && theEventQueue.PendingCount() > 0; ++n) {
            handled.push_back(*theEventQueue.PopNext());
            Deliver(handled.back());
        }
        EXPECT_EQ(theEventQueue.PendingCount(), 0) << "events keep coming";
        return handled;
    }
};

TEST_P(ProtocolContract, LoneMembersPacketIsDeliveredAndCountedOnce)
{
    CPoissonSource* s = AddPoisson(Name());
    ASSERT_TRUE(Assign()) << theInitError.Text();
    Deliver(Event(kEventArrival, 100, 0));
    int deliveries = 0;
    for (const CSimEvent& e : Drain()) {
        EXPECT_GE(e.m_time, 100.0);
        if (e.m_type != kEventDelivery) continue;
        ++deliveries;
        EXPECT_EQ(e.m_source, 0);
        EXPECT_EQ(e.m_created, 100.0);
    }
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(s->m_delivered, 1);
    EXPECT_EQ(s->m_dropped, 0);

    // Over a whole run, every delivery the run counts is one the source counts.
    SetUp();
    s = AddPoisson(Name(), false, 0.002);
    theRunControl.SetStopTime(50000);
    theRunControl.OnStart();
    EXPECT_TRUE(shell.messages.empty()) << shell.messages.front();
    EXPECT_GT(s->m_delivered, 0);
    EXPECT_EQ(theSim.m_stats.m_sent, s->m_delivered);
    EXPECT_EQ(s->m_dropped, 0);
}

TEST_P(ProtocolContract, EveryMemberHasAPacketTimeAfterInit)
{
    const int lengths[] = {8192, 300, 1, 16384};
    for (bool slotted : {false, true}) {
        SetUp();
        for (int length : lengths) {
            CPoissonSource* s = AddPoisson(Name(), slotted);
            s->m_packetlength = length;
            s->Reset();  // as a run start does, before the assignment
        }
        ASSERT_TRUE(Assign()) << theInitError.Text();
        for (int32_t i = 0; i < theSim.m_numsources; ++i) {
            const double t = theSim.Source(i)->PacketTime();
            EXPECT_TRUE(std::isfinite(t) && t > 0) << "member " << i << (slotted ? " slotted" : "") << ": " << t;
        }
    }
}

TEST_P(ProtocolContract, BandsLieSideBySideWithinTheChannel)
{
    // Every kind present, this one with more members than the others.
    for (const Kind& k : kKinds) {
        const int members = std::string(k.name) == Name() ? 3 : 2;
        for (int i = 0; i < members; ++i) AddPoisson(k.name);
    }
    ASSERT_TRUE(Assign()) << theInitError.Text();
    const CProtocolManager& pm = theSim.m_protocols;
    int32_t offset = 0;
    for (int32_t i = 0; i < pm.m_numinstances; ++i) {
        const CMacProtocol* p = pm.Instance(i);
        if (p->m_count == 0) continue;
        EXPECT_EQ(p->m_bandlow, offset) << p->Kind();
        EXPECT_GT(p->m_bandwidth, 0) << p->Kind();
        offset += p->m_bandwidth;
    }
    EXPECT_EQ(pm.m_allocated, offset);
    EXPECT_LE(offset, pm.m_totalbandwidth);

    // What this kind puts on the channel stays within its band.
    const CMacProtocol* p = InstanceOfKind();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m_count, 3);
    for (int32_t i = 0; i < theSim.m_numsources; ++i) {
        if (theSim.Source(i)->m_protocol != Name()) continue;
        theEventQueue.Clear();
        // Far apart, so that none collides with another.
        Deliver(Event(kEventArrival, 1000.0 * (i + 1), i));
        const std::vector<CSimEvent> pending = theEventQueue.PendingInOrder();
        ASSERT_EQ(pending.size(), 1u) << "source " << i;
        EXPECT_GE(pending[0].m_bwlow, p->m_bandlow) << "source " << i;
        EXPECT_LT(pending[0].m_bwlow, pending[0].m_bwhigh) << "source " << i;
        EXPECT_LE(pending[0].m_bwhigh, p->m_bandlow + p->m_bandwidth) << "source " << i;
    }
}

TEST_P(ProtocolContract, LossesGoThroughTheSourceWithTheCreationTime)
{
    LossRecorder* r[2];
    for (LossRecorder*& s : r) {
        auto owned = std::make_unique<LossRecorder>();
        owned->m_protocol = Name();
        s = owned.get();
        theSim.AddSource(std::move(owned));
    }
    ASSERT_TRUE(Assign()) << theInitError.Text();
    // The second packet, a retry made at 40, arrives during the first on the
    // same channel: both are lost where packets can collide.
    Deliver(Event(kEventArrival, 100, 0));
    Deliver(Event(kEventArrival, 150, 1, 40));
    Drain();
    if (GetParam().canLose) {
        EXPECT_EQ(r[0]->origins, std::vector<double>{100});
        EXPECT_EQ(r[1]->origins, std::vector<double>{40});
        EXPECT_EQ(r[0]->m_dropped + r[1]->m_dropped, 2);
        EXPECT_EQ(r[0]->m_delivered + r[1]->m_delivered, 0);
    } else {
        EXPECT_TRUE(r[0]->origins.empty() && r[1]->origins.empty());
        EXPECT_EQ(r[0]->m_delivered, 1);
        EXPECT_EQ(r[1]->m_delivered, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(AllProtocols, ProtocolContract, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });
