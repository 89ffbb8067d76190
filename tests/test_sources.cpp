#include <cmath>

#include "fixture.h"
#include "protocols/aloha.h"

using Sources = CoreTest;

TEST_F(Sources, GeneratorSequenceAndFirstGap)
{
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int d : expected) EXPECT_EQ(theRandom.Draw(), d);

    theRandom.SetState(1);
    CPoissonSource s;  // the constructor's Reset takes the first draw
    EXPECT_NEAR(s.m_starttime, 66.595, 0.001);
    EXPECT_DOUBLE_EQ(s.m_starttime, -std::log(42 * (1.0 / 32767)) / 0.1);
    EXPECT_DOUBLE_EQ(s.m_nexttime, 125 + s.m_starttime);
    EXPECT_EQ(s.m_packettime, 125.0);
    EXPECT_EQ(s.m_queued, 1);
    EXPECT_EQ(s.m_allocation, 64);
    EXPECT_EQ(s.m_slot, -1);
    EXPECT_EQ(s.m_protocolindex, -1);
}

TEST_F(Sources, UniformOfTopDrawIsOneAndGivesZeroGap)
{
    EXPECT_EQ(CRandomGenerator::UniformOf(32767), 1.0);
    EXPECT_DOUBLE_EQ(CRandomGenerator::UniformOf(0), 1.0 / 32767);
    // Find a state whose next draw is 32767: the gap is 0, then floored to a packet time.
    CPoissonSource s;
    uint32_t state = 0;
    for (;; ++state) {
        theRandom.SetState(state);
        if (theRandom.Draw() == 32767) break;
    }
    theRandom.SetState(state);
    EXPECT_EQ(s.InterArrival(), 0.0);
    theRandom.SetState(state);
    s.ScheduleNext(1000);
    EXPECT_EQ(s.m_nexttime, 1125.0);
}

// The gaps' table is the program's own, so that the WebAssembly build's libm
// cannot move a gap by an ulp; it holds exactly the values glibc's log gave
// it, so that no trace of a native build changes.
TEST_F(Sources, GapTableHoldsGlibcsLogOfEveryDraw)
{
    CPoissonSource fills;
    int differ = 0;
    for (int32_t d = 0; d < 32767; ++d) differ += theNegLogOfDraw[d] != -std::log(CRandomGenerator::UniformOf(d));
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(theNegLogOfDraw[32767], 0.0);
}

TEST_F(Sources, SlottedGapRoundsToWholeSlots)
{
    CPoissonSource s;
    s.m_slotted = true;
    s.SetLambda(1000);  // gaps far below half a slot round to 0
    EXPECT_EQ(s.InterArrival(), 0.0);
    s.ScheduleNext(250);
    EXPECT_EQ(s.m_nexttime, 375.0);
    s.SetLambda(0.001);
    const double t = s.InterArrival();
    EXPECT_EQ(std::fmod(t, 125.0), 0.0);
    // A gap far beyond any integer range still rounds, without overflow.
    s.SetLambda(1e-300);
    const double huge = s.InterArrival();
    EXPECT_TRUE(std::isfinite(huge));
    EXPECT_GT(huge, 1e299);
}

TEST_F(Sources, DeliveryAfterTwoLossesCountsFromFirstAttempt)
{
    CPoissonSource s;
    CSimEvent e;
    e.m_created = 300;
    theSim.m_curevent = &e;
    s.OnDropped(100);
    s.OnDropped(200);
    theSim.m_time = 1000;
    s.OnDelivered();
    EXPECT_EQ(s.m_dropped, 2);
    EXPECT_EQ(s.m_retransmitted, 1);
    EXPECT_EQ(s.m_retries, 0);
    EXPECT_EQ(s.m_avgdelay, 900.0);
    // A fresh packet counts from its own creation.
    theSim.m_time = 1500;
    e.m_created = 1400;
    s.OnDelivered();
    EXPECT_EQ(s.m_avgdelay, 500.0);
    EXPECT_EQ(s.m_queued, -1);
}

TEST_F(Sources, AlphaRetryWithCertainSuccessIsOneSlotAfterTwoDraws)
{
    CPoissonSource* s = AddPoisson("aloha", true);
    s->m_noalpha = 0;
    ASSERT_TRUE(Assign());
    theSim.m_protocols.Instance(s->m_protocolindex)->m_retryprob = 1.0;
    theRandom.SetState(1);
    EXPECT_EQ(s->RetryDelay(0), 125.0);
    EXPECT_EQ(theRandom.Draw(), 6334);  // two draws were taken
    // With the policy off, the retry is an ordinary slot-rounded gap.
    theRandom.SetState(1);
    const double plain = s->RetryDelay(1);
    theRandom.SetState(1);
    EXPECT_EQ(plain, s->InterArrival());
}

TEST_F(Sources, EffectiveProtocolFollowsDefault)
{
    CPoissonSource s;
    theSim.m_defaultprotocol = "fhop";
    EXPECT_EQ(s.EffectiveProtocol(), "fhop");
    theSim.m_defaultprotocol = "tdma";
    EXPECT_EQ(s.EffectiveProtocol(), "tdma");
    s.m_protocol = "aloha";
    EXPECT_EQ(s.EffectiveProtocol(), "aloha");
    EXPECT_EQ(s.Describe(), "Lambda :0.1");
}

TEST_F(Sources, ReservationRequestsAndStreams)
{
    CReservePoissonSource r;
    EXPECT_STREQ(r.m_typename, "reserve_poisson");

    // Probability 0: like a Poisson source, but one more draw per fresh packet.
    theRandom.SetState(1);
    r.ScheduleNext(0);
    EXPECT_EQ(r.m_flags, 0);
    EXPECT_EQ(theRandom.Draw(), 6334);

    // Probability 1: the request bit is set.
    r.m_reserveprob = 1.0;
    r.ScheduleNext(1000);
    EXPECT_EQ(r.m_flags & 1, 1);

    // The granting delivery starts a stream: 4 packet times, then 9 at one
    // packet time, then Poisson gaps again at the 11th schedule.
    CSimEvent e;
    theSim.m_curevent = &e;
    r.OnDelivered();
    EXPECT_EQ(r.m_flags & 1, 0);
    EXPECT_TRUE(r.m_instream);
    const uint32_t before = theRandom.State();
    double now = 2000;
    r.ScheduleNext(now);
    EXPECT_EQ(r.m_nexttime, now + 500);
    for (int i = 0; i < 9; ++i) {
        now = r.m_nexttime;
        r.ScheduleNext(now);
        EXPECT_EQ(r.m_nexttime, now + 125);
    }
    EXPECT_EQ(theRandom.State(), before);  // no draws inside a stream
    r.ScheduleNext(r.m_nexttime);
    EXPECT_FALSE(r.m_instream);
    EXPECT_NE(theRandom.State(), before);
}

TEST_F(Sources, StreamOfLengthZeroEndsAtOnce)
{
    CReservePoissonSource r;
    r.m_streamlength = 0;
    r.m_flags = 1;
    CSimEvent e;
    theSim.m_curevent = &e;
    r.OnDelivered();
    ASSERT_TRUE(r.m_instream);
    const uint32_t before = theRandom.State();
    r.ScheduleNext(0);
    EXPECT_FALSE(r.m_instream);
    EXPECT_NE(theRandom.State(), before);  // a normal packet, drawn
}
