#include "datasource.h"

#include <array>
#include <cmath>
#include <cstring>

#include "core/simulation.h"
#include "protocols/macprotocol.h"
#include "random.h"

double theNegLogOfDraw[32768];

namespace {
// Double-double arithmetic (a value is hi + lo, |lo| <= half an ulp of hi)
// on IEEE operations alone, which every build rounds alike: a libm's log is
// not, each being off by one in the last place in cases of its own.
struct Dd {
    double hi, lo;
};

Dd TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

Dd FastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

Dd TwoProd(double a, double b)
{
    const auto split = [](double x, double& h, double& l) {
        const double t = 134217729.0 * x;  // 2^27 + 1
        h = t - (t - x);
        l = x - h;
    };
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    const double p = a * b;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

Dd Add(Dd a, Dd b)
{
    Dd s = TwoSum(a.hi, b.hi);
    const Dd t = TwoSum(a.lo, b.lo);
    s = FastTwoSum(s.hi, s.lo + t.hi);
    return FastTwoSum(s.hi, s.lo + t.lo);
}

Dd Mul(Dd a, Dd b)
{
    const Dd p = TwoProd(a.hi, b.hi);
    return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

Dd Div(Dd a, Dd b)
{
    const double q1 = a.hi / b.hi;
    Dd r = Add(a, Mul(b, {-q1, 0}));
    const double q2 = r.hi / b.hi;
    r = Add(r, Mul(b, {-q2, 0}));
    const double q3 = r.hi / b.hi;
    return Add(FastTwoSum(q1, q2), {q3, 0});
}

// ln(u) for 0 < u < 1, correctly rounded but for cases within about 2^-30
// of an ulp of a midpoint: u = m 2^e with m in [sqrt(1/2), sqrt(2)), and
// ln(m) = 2 atanh(s) = 2 s (1 + s^2/3 + s^4/5 + ...) with s = (m-1)/(m+1),
// the first terms in double-double, the small tail in double.
double Ln(double u)
{
    int e = 0;
    double m = std::frexp(u, &e);
    if (m < 0.70710678118654752) {
        m *= 2;
        --e;
    }
    const Dd s = Div({m - 1, 0}, TwoSum(m, 1));  // m - 1 is exact
    const Dd z = Mul(s, s);
    double tail = 0;
    for (int k = 22; k >= 6; --k) tail = tail * z.hi + 1.0 / (2 * k + 1);
    static const auto inverses = [] {
        std::array<Dd, 6> c;
        for (int k = 0; k < 6; ++k) c[k] = Div({1, 0}, {2.0 * k + 1, 0});
        return c;
    }();
    Dd p = {tail, 0};
    for (int k = 5; k >= 0; --k) p = Add(Mul(p, z), inverses[k]);
    const Dd lnm = Mul(Mul(s, p), {2, 0});
    const Dd ln2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
    const Dd eln2 = Mul(ln2, {static_cast<double>(e), 0});
    const Dd sum = Add(eln2, lnm);
    return sum.hi + sum.lo;
}

// The draws whose value this program has always had (glibc's log) is one
// ulp from the correctly rounded one: index and direction.
const int16_t kGlibcRounding[][2] = {
    {8508, -1},  {12221, -1}, {14334, 1},  {15728, -1}, {17287, 1},  {19349, -1}, {19990, 1},
    {21747, 1},  {22255, 1},  {22663, -1}, {23115, 1},  {24217, -1}, {25358, 1},  {25448, 1},
    {25472, -1}, {25842, -1}, {25976, 1},  {26116, -1}, {29222, 1},  {29313, -1}, {29324, -1},
    {29356, 1},  {29792, -1}, {30045, -1}, {30346, -1}, {30708, -1}, {31586, -1}, {31842, -1},
};

void FillNegLogTable()
{
    static const bool filled = [] {
        for (int32_t d = 0; d < 32768; ++d) {
            const double u = CRandomGenerator::UniformOf(d);
            theNegLogOfDraw[d] = u == 1.0 ? 0.0 : -Ln(u);
        }
        for (const auto& r : kGlibcRounding)
            theNegLogOfDraw[r[0]] = std::nextafter(theNegLogOfDraw[r[0]], r[1] * HUGE_VAL);
        return true;
    }();
    (void)filled;
}
}  // namespace

void CDataSource::SetTypeName(const char* name)
{
    std::strncpy(m_typename, name, sizeof m_typename - 1);
    m_typename[sizeof m_typename - 1] = '\0';
}

void CDataSource::OnDropped(double origin)
{
    ++m_dropped;
    ++m_retries;
    // Later drops of the same packet keep the first origin: first dropped with origin 100 and
    // delivered at 350, it counts a delay of 250.
    if (m_retries == 1) m_firsttime = origin;
}

bool CDataSource::IsType(const char* name) const { return std::strcmp(m_typename, name) == 0; }

std::string CDataSource::EffectiveProtocol() const
{
    if (m_protocol == "default") return theSim.m_defaultprotocol;
    return m_protocol;
}

// Each reset draws a gap, so a derived kind that went through the public constructor would draw
// one too many.
CPoissonSource::CPoissonSource(NoReset)
{
    FillNegLogTable();
    SetTypeName("poisson");
    m_lambda = 0.1;
    m_slotted = false;
    m_bandwidth = 64;
}

CPoissonSource::CPoissonSource()
    : CPoissonSource(NoReset{})
{
    Reset();
}

std::string CPoissonSource::Describe() const { return "Lambda :" + CSimulation::RealToText(m_lambda, 7); }

void CPoissonSource::ResetPoisson()
{
    m_starttime = InterArrival();
    m_nexttime = PacketTime() + m_starttime;
    m_packettime = CSimulation::TransmitTime(m_bandwidth, m_packetlength);
    m_firsttime = m_nexttime;
    m_avgdelay = 0;
    m_delaysum = 0;
    // The packet scheduled at m_nexttime counts as queued before it is due.
    m_queued = 1;
    m_delivered = 0;
    m_retransmitted = 0;
    m_dropped = 0;
    m_retries = 0;
    // What an FDMA member is allotted; TDMA, FHOP and VCFHOP overwrite it.
    m_allocation = m_bandwidth;
}

void CPoissonSource::Reset() { ResetPoisson(); }

bool CPoissonSource::HasPacket(double t) const { return m_queued > 1 || m_nexttime == t; }

// Leaves out the packet that is still to come: with 3 queued and the next at 500, 2 are waiting at
// 400.
int32_t CPoissonSource::QueuedAt(double t) const { return m_nexttime > t ? m_queued - 1 : m_queued; }

__attribute__((noinline)) double CPoissonSource::AlphaRetryDelay()
{
    const double q = theSim.m_protocols.InstanceOf(this)->m_retryprob;
    // The value is thrown away, but the draw moves the generator on, so the numbers after it
    // depend on it.
    theRandom.Draw();
    // Counts packet times until a uniform is at most q: with q 0.5, the values 0.8, 0.6 and 0.3
    // give k = 3. The smallest uniform is 1/32767, and q must not be below it or the loop cannot
    // end.
    int32_t k = 1;
    while (theRandom.Uniform() > q) ++k;
    return k * m_packettime;
}

void CPoissonSource::DeliveredPoisson()
{
    --m_queued;
    ++m_delivered;
    if (m_retries == 0) {
        m_delaysum += theSim.m_time - theSim.m_curevent->m_created;
    } else {
        ++m_retransmitted;
        m_delaysum += theSim.m_time - m_firsttime;
    }
    m_retries = 0;
    m_avgdelay = m_delaysum / m_delivered;
}

void CPoissonSource::OnDelivered() { DeliveredPoisson(); }

CReservePoissonSource::CReservePoissonSource()
    : CPoissonSource(NoReset{})
{
    // Lambda, slotting and bandwidth are the plain source's; the stream's own
    // defaults follow.
    SetTypeName("reserve_poisson");
    m_reserveprob = 0.0;
    m_streamdelay = 4.0;
    m_streamlength = 10;
    Reset();
}

void CReservePoissonSource::Reset()
{
    ResetPoisson();
    m_instream = false;
    m_streampos = 0;
}

int32_t CReservePoissonSource::ScheduleNext(double now)
{
    // The position counts the packets scheduled in the stream. With a length of 0 the stream ends
    // here before its first packet.
    if (m_streampos == m_streamlength) {
        m_instream = false;
        m_streampos = 0;
    }
    // Nothing below changes the packet time.
    const double pt = PacketTime();
    double a;
    if (m_instream) {
        a = m_streampos == 0 ? pt * m_streamdelay : pt;
        ++m_streampos;
    } else if (m_retries != 0) {
        a = RetryDelay(m_noalpha);
        // A gap shorter than the packet would put m_starttime before now.
        if (pt > a) a = pt;
    } else {
        a = InterArrival();
        if (pt > a) a = pt;
        // The draw is taken even at probability 0, where it never sets the flag because a uniform
        // is above 0.
        if (theRandom.Uniform() < m_reserveprob) m_flags |= 1;
    }
    m_nexttime = now + a;
    m_starttime = m_nexttime - pt;
    return ++m_queued;
}

void CReservePoissonSource::OnDelivered()
{
    DeliveredPoisson();
    // OnDropped leaves the flag alone, so a request that needed retries still opens its stream
    // once delivered. Clearing it lets one request open only one stream.
    if (!m_instream && (m_flags & 1)) {
        m_flags &= ~1;
        m_instream = true;
        m_streampos = 0;
    }
}
