#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include "core/transmittime.h"
#include "random.h"

// What a source's parameters may be. Every place that takes them from a user
// (the properties dialogs, scenario files) refuses the rest, since values
// outside would break simulated time.

// Packets per ms: a gap is a draw divided by lambda, so 0, a negative value,
// an infinity or NaN would give gaps that are infinite, negative or NaN.
inline bool IsValidLambda(double lambda) { return lambda > 0 && std::isfinite(lambda); }

// Bits: TransmitTime multiplies the length by 1000 in 32 bits.
inline constexpr int32_t kMinPacketLength = 1;
inline constexpr int32_t kMaxPacketLength = 2147483;
static_assert(int64_t{kMaxPacketLength} * 1000 <= INT32_MAX, "bits x 1000 must fit 32 bits");
inline bool IsValidPacketLength(int32_t bits) { return bits >= kMinPacketLength && bits <= kMaxPacketLength; }

// Packets of a reservation stream: a stream position counts up to it, and a
// reservation lasts (length + delay + 1) packet times. The upper bound is
// the scenario files' own, so that every population the dialogs accept can
// be saved.
inline constexpr int32_t kMinStreamLength = 0;
inline constexpr int32_t kMaxStreamLength = 1000000;
inline bool IsValidStreamLength(int32_t packets) { return packets >= kMinStreamLength && packets <= kMaxStreamLength; }

// Packet times between a stream's packets: a negative or unbounded delay
// would reserve a channel until before now, or for ever.
inline bool IsValidStreamDelay(double packets) { return packets >= 0 && std::isfinite(packets); }

// One traffic generator. It always has exactly one next packet scheduled, at
// m_nexttime.
class CDataSource {
public:
    virtual ~CDataSource() = default;

    virtual std::string Describe() const = 0;
    virtual void OnDropped(double origin);
    virtual double PacketTime() const;
    virtual void Reset() = 0;
    virtual void SetSlot(int32_t slot) { m_slot = slot; }
    virtual bool IsType(const char* name) const;
    virtual bool HasPacket(double t) const = 0;
    virtual bool IsDue(double t) const = 0;
    virtual int32_t ScheduleNext(double now) = 0;
    virtual int32_t QueuedAt(double t) const = 0;
    virtual void OnDelivered() = 0;

    // m_protocol, with "default" meaning the simulation's default protocol.
    std::string EffectiveProtocol() const;

    char m_typename[20] = {};
    std::string m_protocol = "default";
    int32_t m_slot = -1;
    int16_t m_protocolindex = -1;
    int32_t m_packetlength = 8192;
    double m_packettime = 0;
    int32_t m_bandwidth = 64;
    int16_t m_noalpha = 1;
    int32_t m_queued = 0;
    int32_t m_delivered = 0;
    double m_avgdelay = 0;
    int32_t m_dropped = 0;
    int32_t m_retransmitted = 0;
    int32_t m_retries = 0;
    double m_nexttime = 0;
    double m_starttime = 0;
    double m_firsttime = 0;
    int32_t m_flags = 0;
    int32_t m_allocation = 0;

protected:
    void SetTypeName(const char* name);
};

// Poisson arrivals, optionally slotted, with an optional alpha retry policy.
class CPoissonSource : public CDataSource {
public:
    CPoissonSource();

    std::string Describe() const override;
    // final: a Poisson source's own calls need no virtual dispatch.
    double PacketTime() const final;
    void Reset() override;
    bool HasPacket(double t) const override;
    bool IsDue(double t) const override { return m_nexttime == t; }
    int32_t ScheduleNext(double now) override;
    int32_t QueuedAt(double t) const override;
    void OnDelivered() override;

    virtual double RetryDelay(int16_t noalpha) final;
    // The retry delay of the alpha policy: slotted, alpha, after a collision.
    double AlphaRetryDelay();
    virtual void SetLambda(double lambda) { m_lambda = lambda; }

    // One exponential gap, slot-rounded when slotted.
    double InterArrival();

    double m_lambda = 0.1;
    bool m_slotted = false;
    double m_delaysum = 0;

protected:
    // Constructs without the first Reset, for a derived kind that resets itself.
    struct NoReset {};
    explicit CPoissonSource(NoReset);
    void ResetPoisson();
    void DeliveredPoisson();
};

// -ln(u) for every u the generator can give (the draws take 32768 values
// only), computed by the program itself: two libms' logs round a few of
// these apart, and every build must give the same gaps. Filled when the
// first Poisson source is made, before any of them can draw a gap, so the
// draws read it with no check.
extern double theNegLogOfDraw[32768];

// Defined here so that a caller that knows the kind can have them inlined.
inline double CDataSource::PacketTime() const { return TransmitTime(m_bandwidth, m_packetlength); }

inline double CPoissonSource::PacketTime() const
{
    if (m_slotted) return m_packettime;
    return CDataSource::PacketTime();
}

inline double CPoissonSource::InterArrival()
{
    const double* const table = theNegLogOfDraw;
    double t = table[theRandom.Draw()] / m_lambda;
    // The table is larger than the first-level cache; the next gap's entry
    // is fetched while this event is still being handled.
    __builtin_prefetch(table + theRandom.PeekDraw());
    if (m_slotted) {
        // Truncation toward zero in double: a gap of any length rounds
        // without leaving the range of an integer type.
        const double n = std::trunc((t + m_packettime / 2) / m_packettime);
        t = n * m_packettime;
    }
    return t;
}

// Every source sends at 64 kbps (a protocol sets its channel's bandwidth,
// never a source's), so its packet time lies between these two.
inline double ShortestPacketTime() { return TransmitTime(64, kMinPacketLength); }
inline double LongestPacketTime() { return TransmitTime(64, kMaxPacketLength); }

// The times a source derives from its parameters must be finite, or the next
// packet lands at an infinite time and every statistic after it is void. A
// lambda that passes IsValidLambda can still be so small that the longest gap
// a draw gives (the smallest uniform over lambda) overflows, in ms or, as
// the slotted rounding above counts it, in packet times.
inline double LongestGap(double lambda) { return -std::log(CRandomGenerator::UniformOf(0)) / lambda; }
inline bool GapsAreFinite(double lambda)
{
    const double gap = LongestGap(lambda);
    return std::isfinite(gap) && std::isfinite(gap / ShortestPacketTime());
}
// A stream's first packet waits this many packet times (ScheduleNext of a
// reservation source); in ms that must be finite for any packet length.
inline bool StreamDelayIsFinite(double packets) { return std::isfinite(packets * LongestPacketTime()); }

// A Poisson source whose fresh packets ask for a channel reservation with a
// set probability, and which sends a stream after a granted request.
// It shares the Poisson behaviour by inheritance; its own members follow.
class CReservePoissonSource : public CPoissonSource {
public:
    CReservePoissonSource();

    void Reset() override;
    int32_t ScheduleNext(double now) override;
    void OnDelivered() override;

    bool m_instream = false;
    int32_t m_streampos = 0;
    int32_t m_streamlength = 10;
    double m_reserveprob = 0.0;
    double m_streamdelay = 4.0;
};

inline double CPoissonSource::RetryDelay(int16_t noalpha)
{
    if (noalpha != 0 || !m_slotted) return InterArrival();
    return AlphaRetryDelay();
}

inline int32_t CPoissonSource::ScheduleNext(double now)
{
    double a = m_retries == 0 ? InterArrival() : RetryDelay(m_noalpha);
    const double pt = PacketTime();
    if (pt > a) a = pt;
    m_nexttime = now + a;
    m_starttime = m_nexttime - pt;
    return ++m_queued;
}
