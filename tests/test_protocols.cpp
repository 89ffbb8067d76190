#include "fixture.h"
#include "protocols/aloha.h"
#include "protocols/channels.h"
#include "protocols/fdma.h"
#include "protocols/fhop.h"
#include "protocols/tdma.h"
#include "protocols/vcfhop.h"

using Protocols = CoreTest;

TEST_F(Protocols, BuiltInModeSharesOutTdmaFdmaAloha)
{
    // With 25 sources, ten go to TDMA and ten to FDMA at 64 each, and the remaining five share one
    // 64-wide ALOHA band: 640 + 640 + 64 = 1344. With 7, TDMA takes them all; the ALOHA instance
    // still reports width 64, but without sources it is not counted, so the total is 448 and not
    // 512.
    struct Case {
        int sources;
        int allocated;
        int tdma, fdma, aloha;  // widths
        int fdmalow, alohalow;
    } cases[] = {
        {25, 1344, 640, 640, 64, 640, 1280},
        {7, 448, 448, 0, 64, 448, 448},
    };
    for (const Case& c : cases) {
        // Set up again for each row, or the previous row's sources would add to this one's count.
        SetUp();
        for (int i = 0; i < c.sources; ++i) AddPoisson("ignored");
        ASSERT_TRUE(Assign(true));
        const CProtocolManager& pm = theSim.m_protocols;
        EXPECT_EQ(pm.m_allocated, c.allocated);
        ASSERT_EQ(pm.m_numinstances, 3);
        EXPECT_EQ(pm.Instance(0)->m_bandwidth, c.tdma);
        EXPECT_EQ(pm.Instance(1)->m_bandwidth, c.fdma);
        EXPECT_EQ(pm.Instance(1)->m_bandlow, c.fdmalow);
        EXPECT_EQ(pm.Instance(2)->m_bandwidth, c.aloha);
        EXPECT_EQ(pm.Instance(2)->m_bandlow, c.alohalow);
        EXPECT_EQ(theSim.Source(0)->m_protocolindex, 0);
        EXPECT_EQ(theSim.Source(c.sources - 1)->m_protocolindex, c.sources > 20 ? 2 : 0);
    }
}

TEST_F(Protocols, NamedModeOutcomes)
{
    struct Case {
        std::vector<std::string> protocols;
        std::string defaultprotocol;
        bool ok;
        std::string message;
        int allocated;
    } cases[] = {
        {std::vector<std::string>(11, "tdma"), "none", false, "TDMA Init Failed", 0},
        {std::vector<std::string>(5, "fhop"), "none", true, "", 192},
        {{"aloha", "Aloha"}, "none", false, "All sources could not be assigned !", 64},
        {{"default", "default"}, "none", false, "All sources could not be assigned !", 0},
        {{"default", "fdma"}, "fdma", true, "", 128},
        {std::vector<std::string>(40, "fdma"), "none", true, "", 2560},
        {{"tdma", "fdma", "aloha", "fhop", "vcfhop", "vcfhop", "vcfhop"}, "none", true, "", 64 + 64 + 64 + 64 + 128},
        {{"csma-cd", "csma", "csma-p", "csma-1p", "csma", "aloha"}, "none", true, "", 5 * 64},
    };
    for (const Case& c : cases) {
        SetUp();
        theInitError.SetText("");
        theSim.m_defaultprotocol = c.defaultprotocol;
        for (const std::string& p : c.protocols) AddPoisson(p);
        EXPECT_EQ(Assign(), c.ok) << c.protocols[0];
        EXPECT_EQ(theInitError.Text(), c.message);
        EXPECT_EQ(theSim.m_protocols.m_allocated, c.allocated) << c.protocols[0];
    }
    // Five "fhop" sources go to instance 3, whatever else exists.
    SetUp();
    for (int i = 0; i < 5; ++i) AddPoisson("fhop");
    ASSERT_TRUE(Assign());
    EXPECT_EQ(theSim.m_protocols.m_numinstances, 5);
    EXPECT_EQ(theSim.Source(4)->m_protocolindex, 3);
    EXPECT_EQ(theSim.m_protocols.Instance(3)->m_bandlow, 0);
    // The carrier-sense kinds come after them, 64 kbps each, in their order.
    SetUp();
    for (const char* p : {"csma-cd", "csma-p", "aloha", "csma-1p", "csma"}) AddPoisson(p);
    ASSERT_TRUE(Assign());
    EXPECT_EQ(theSim.m_protocols.m_numinstances, 9);
    const int index[] = {8, 7, 2, 6, 5}, low[] = {256, 192, 0, 128, 64};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(theSim.Source(i)->m_protocolindex, index[i]);
        EXPECT_EQ(theSim.m_protocols.Instance(index[i])->m_bandlow, low[i]);
        EXPECT_EQ(theSim.m_protocols.Instance(index[i])->m_bandwidth, 64);
    }
    // Collision detection cannot work without a delay; the others can.
    SetUp();
    theSim.m_propagation = 0;
    AddPoisson("csma");
    AddPoisson("csma-cd");
    EXPECT_FALSE(Assign());
    EXPECT_EQ(theInitError.Text(), "CSMA-CD Init Failed: collision detection needs a propagation_ms above 0");
}

// The protocols under test get sources 0 .. 9 in slots 0 .. 9.
class Mac : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        for (int i = 0; i < 10; ++i) {
            AddPoisson();
            theSim.Source(i)->SetSlot(theSim.m_protocols.Register(theSim.Source(i)));
            // Puts the next arrival far beyond the times used here, so ALOHA finds no other member
            // due unless a test says so.
            theSim.Source(i)->m_nexttime = 1e9;
        }
    }
    // Members and band must be in place before Init, which checks that they fit together. Returns
    // the concrete type so that tests can read its own fields.
    template <typename P>
    P Make(std::initializer_list<int> members, int bandwidth, int bandlow = 0)
    {
        P p;
        p.m_table = theSim.m_protocols.m_table;
        for (int s : members) {
            p.AddMember(s);
            theSim.Source(s)->m_protocolindex = 0;
        }
        p.SetBandwidth(bandwidth);
        p.SetBand(bandlow);
        EXPECT_TRUE(p.Init(0));
        return p;
    }
    // Stands in for the run loop: current event and clock are set before the protocol sees the
    // event. It does not take the event out of the queue, so tests clear or count leftovers
    // themselves.
    void Handle(CMacProtocol& p, const CSimEvent& e)
    {
        theCurrentEvent = e;
        theSim.m_curevent = &theCurrentEvent;
        theSim.m_time = e.m_time;
        p.OnEvent(e.m_time);
    }
    std::vector<CSimEvent> Pending() { return theEventQueue.PendingInOrder(); }
};

TEST_F(Mac, TdmaSlots)
{
    // Four members divide the 125 ms frame into slots of 31.25 ms, in the order they were added;
    // source 9 is fourth, at 3 * 31.25 = 93.75.
    CTdma p = Make<CTdma>({2, 5, 7, 9}, 256);
    EXPECT_EQ(p.m_slotoffset[2], 0.0);
    EXPECT_EQ(p.m_slotoffset[9], 93.75);
    EXPECT_EQ(theSim.Source(7)->m_allocation, 256);
    // Source 7's slots start at 62.5 + 125k, so an arrival at 130 waits for 187.5 and ends at
    // 218.75. An arrival exactly at a slot start, 125, still uses it; at 125.1 it waits for 250.
    struct Case {
        int source;
        double arrival, delivery;
    } cases[] = {{7, 130, 218.75}, {2, 125, 156.25}, {2, 125.1, 281.25}};
    for (const Case& c : cases) {
        theEventQueue.Clear();
        Handle(p, Event(kEventArrival, c.arrival, c.source));
        auto pending = Pending();
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0].m_time, c.delivery);
        EXPECT_EQ(pending[0].m_type, kEventDelivery);
        EXPECT_EQ(pending[0].m_duration, 31.25);
        EXPECT_EQ(pending[0].m_bwhigh, 255);
    }
    CTdma one = Make<CTdma>({3}, 64);
    theEventQueue.Clear();
    Handle(one, Event(kEventArrival, 10, 3));
    EXPECT_EQ(Pending()[0].m_time, 250.0);
}

TEST_F(Mac, FdmaSubBands)
{
    CFdma p = Make<CFdma>({4, 6, 8}, 192, 640);
    Handle(p, Event(kEventArrival, 100, 6));
    auto pending = Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].m_bwlow, 704);
    EXPECT_EQ(pending[0].m_bwhigh, 767);
    EXPECT_EQ(pending[0].m_time, 225.0);
    // Allocations beyond the band fail; exactly filling it succeeds.
    CFdma tight;
    // Built without Make, which expects Init to succeed.
    tight.m_table = theSim.m_protocols.m_table;
    tight.AddMember(1);
    tight.AddMember(2);
    // Source 2 keeps its 64, so the sum is 129 in a band of 128.
    theSim.Source(1)->m_allocation = 65;
    tight.SetBandwidth(128);
    EXPECT_FALSE(tight.Init(0));
    theSim.Source(1)->m_allocation = 64;
    EXPECT_TRUE(tight.Init(0));
}

TEST_F(Mac, AlohaSimultaneousSlottedPacketsBothLost)
{
    CAloha p = Make<CAloha>({0, 1}, 64);
    theSim.Source(0)->m_nexttime = 250;
    theSim.Source(1)->m_nexttime = 250;
    theEventQueue.Insert(Event(kEventArrival, 250, 1));  // member 1's pending arrival, as in a run
    Handle(p, Event(kEventArrival, 250, 0));
    EXPECT_EQ(theSim.Source(0)->m_dropped, 1);
    // A packet occupies the channel for 124 ms, one less than the 125 ms slot.
    EXPECT_EQ(p.m_busyuntil, 374.0);
    theSim.Source(0)->m_nexttime = 375;
    theEventQueue.Clear();
    theEventQueue.Insert(Event(kEventArrival, 375, 0));
    // No other member is due at 250 any more; this packet is lost because the channel is busy
    // until 374.
    Handle(p, Event(kEventArrival, 250, 1));
    EXPECT_EQ(theSim.Source(1)->m_dropped, 1);
    EXPECT_EQ(Pending().size(), 1u);  // nothing inserted for either
}

TEST_F(Mac, AlohaLoneSlottedMemberDelivers)
{
    CAloha p = Make<CAloha>({0}, 64);
    theSim.Source(0)->m_nexttime = 375;
    Handle(p, Event(kEventArrival, 375, 0));
    auto pending = Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].m_type, kEventProtocol);
    // Ending at 499 leaves the channel free for the slot at 500. An end at 500 would collide,
    // since an arrival exactly at the busy time is lost.
    EXPECT_EQ(pending[0].m_time, 499.0);
    // The upper edge is low plus width here, not one less as with TDMA and FDMA.
    EXPECT_EQ(pending[0].m_bwhigh, 64);
    theEventQueue.Clear();
    // The end of transmission is a protocol event first; handling it queues the delivery at the
    // same time, and only the delivery counts the packet as delivered.
    Handle(p, pending[0]);
    pending = Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].m_type, kEventDelivery);
    EXPECT_EQ(pending[0].m_time, 499.0);
    theEventQueue.Clear();
    Handle(p, pending[0]);
    EXPECT_EQ(theSim.Source(0)->m_delivered, 1);
    theSim.Source(0)->m_nexttime = 500;
    Handle(p, Event(kEventArrival, 500, 0));
    EXPECT_EQ(theSim.Source(0)->m_dropped, 0);
}

TEST_F(Mac, AlohaPureCollisionChain)
{
    CAloha p = Make<CAloha>({0, 1, 2, 3}, 64);
    Handle(p, Event(kEventArrival, 100, 0));  // A until 224
    // Kept now, because A's fate is settled only when its end is handled, after B has collided
    // with it.
    const CSimEvent a = Pending()[0];
    Handle(p, Event(kEventArrival, 200, 1));  // B lost
    EXPECT_EQ(theSim.Source(1)->m_dropped, 1);
    EXPECT_EQ(p.m_busyuntil, 324.0);
    Handle(p, a);  // A's end: lost too
    EXPECT_EQ(theSim.Source(0)->m_dropped, 1);
    Handle(p, Event(kEventArrival, 300, 2));  // C lost, until 424
    EXPECT_EQ(theSim.Source(2)->m_dropped, 1);
    EXPECT_EQ(p.m_busyuntil, 424.0);
    theEventQueue.Clear();
    // Even a lost packet extends the busy time, here to 424 + 124 = 548, which is why 550 is free.
    Handle(p, Event(kEventArrival, 424, 3));  // at busyuntil: still taken
    EXPECT_EQ(theSim.Source(3)->m_dropped, 1);
    Handle(p, Event(kEventArrival, 550, 3));  // after it: free
    EXPECT_EQ(theSim.Source(3)->m_dropped, 1);
    EXPECT_EQ(Pending().size(), 1u);
}

TEST_F(Mac, AlohaDeliveryFreesChannelEvenIfBusyUntilLater)
{
    CAloha p = Make<CAloha>({0, 1}, 64);
    // Forces a busy time far past the delivery, to show that the delivery alone releases the
    // channel.
    p.m_busyuntil = 1000;
    p.m_busy = true;
    Handle(p, Event(kEventDelivery, 400, 0));
    Handle(p, Event(kEventArrival, 500, 1));
    EXPECT_EQ(theSim.Source(1)->m_dropped, 0);
}

TEST_F(Mac, ChannelDraw)
{
    // The second argument is the highest channel number, so 6 means seven channels of 32767 / 7 =
    // 4681 draws each. A draw on the upper edge stays in the lower channel, and 0 gives channel 0.
    EXPECT_EQ(ChannelNumberOf(32767, 1), 1);
    EXPECT_EQ(ChannelNumberOf(4681, 6), 0);
    EXPECT_EQ(ChannelNumberOf(32767, 0), 0);
    EXPECT_EQ(ChannelNumberOf(0, 6), 0);
}

TEST_F(Mac, FhopLayoutAndCollision)
{
    CFhop p = Make<CFhop>({0, 1, 2, 3, 4}, 192, 1280);
    EXPECT_EQ(p.RequiredBandwidth(), 192);
    EXPECT_EQ(p.m_maxchan, 2);
    // Offsets within the band, dealt out in turn; the band's low edge, 1280, is added only in the
    // events.
    const int chans[] = {0, 64, 128, 0, 64};
    for (int s = 0; s < 5; ++s) EXPECT_EQ(p.m_sourcechan[s], chans[s]);

    Handle(p, Event(kEventArrival, 100, 0));
    const CSimEvent first = Pending()[0];
    EXPECT_EQ(first.m_time, 224.0);
    EXPECT_EQ(first.m_bwlow, 1280);
    EXPECT_EQ(first.m_bwhigh, 1344);
    // Seeded just before the collision so that the draws it makes are known; the next draw being
    // 6334 proves that it made exactly two.
    theRandom.SetState(1);
    Handle(p, Event(kEventArrival, 150, 3));
    EXPECT_EQ(theSim.Source(3)->m_dropped, 1);
    // Two numbers drawn (41, 18467); the second, 18467 -> channel number 1.
    EXPECT_EQ(theRandom.Draw(), 6334);
    EXPECT_EQ(p.m_sourcechan[3], 64);
    Handle(p, first);
    EXPECT_EQ(theSim.Source(0)->m_dropped, 1);
}

TEST_F(Mac, VcfhopReservationMovesOthersAway)
{
    CVcfhop p = Make<CVcfhop>({0, 1, 2, 3}, 128);
    const int chans[] = {0, 64, 0, 64};
    for (int s = 0; s < 4; ++s) EXPECT_EQ(p.m_sourcechan[s], chans[s]);
    EXPECT_EQ(p.m_maxchan, 1);

    auto reserve = std::make_unique<CReservePoissonSource>();
    reserve->SetSlot(1);
    reserve->m_protocolindex = 0;
    reserve->m_flags = 1;
    CReservePoissonSource* r = reserve.get();
    // Replacing the owner releases the old source 1, so the table's raw pointer must be changed
    // too before any event is handled.
    theSim.m_sources[1] = std::move(reserve);
    theSim.m_protocols.m_table[1] = r;
    r->m_packettime = 125;

    CSimEvent d = Event(kEventDelivery, 1000, 1);
    d.m_bwlow = 64;
    d.m_flags = 1;
    Handle(p, d);
    // Indexed by channel offset, not number. The reservation lasts 1875 ms from the delivery at
    // 1000, 15 packet times of 125. Source 3 shared this channel and has to leave it; the holder
    // stays.
    EXPECT_EQ(p.m_reserveduntil[64], 2875.0);
    EXPECT_EQ(p.m_sourcechan[3], 0);
    EXPECT_EQ(p.m_sourcechan[1], 64);
    EXPECT_TRUE(r->m_instream);

    // A collision on channel 0 during the reservation hops back to 0.
    Handle(p, Event(kEventArrival, 1100, 0));
    // Source 0 is still sending, and 64 is reserved until 2875, so 0 is the only channel left to
    // hop to.
    Handle(p, Event(kEventArrival, 1150, 2));
    EXPECT_EQ(p.m_sourcechan[2], 0);
    // The stream's events on the reserved channel carry the reservation colour.
    theEventQueue.Clear();
    Handle(p, Event(kEventArrival, 1500, 1));
    EXPECT_EQ(Pending()[0].m_colour, kReservationColour);
    theEventQueue.Clear();
    theSim.m_time = 3000;
    // Past 2875 the reservation has run out, so the same source gets the default colour again.
    Handle(p, Event(kEventArrival, 3000, 1));
    EXPECT_EQ(Pending()[0].m_colour, kDefaultEventColour);
}

TEST_F(Mac, VcfhopPickChannelWithEveryChannelReservedDrawsNothing)
{
    CVcfhop p = Make<CVcfhop>({0, 1}, 64);
    p.m_reserveduntil[0] = 5000;
    theSim.m_time = 100;
    const uint32_t before = theRandom.State();
    EXPECT_EQ(p.PickChannel(0), 0);
    // A needless draw would shift every later random number of a seeded run.
    EXPECT_EQ(theRandom.State(), before);
}
