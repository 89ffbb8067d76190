/*
 * Keeps the books of the traffic sources: when the next packet comes, how many are queued, and
 * what was delivered, dropped or delayed. After a reset, ScheduleNext sets the next time and
 * raises the queue count, OnDelivered lowers it and adds to the delay sum, and OnDropped counts a
 * retry. That retry count decides how the next gap is drawn and from which moment the delay runs.
 * The draws share one process-wide generator, so adding, removing or reordering one changes the
 * numbers that follow.
 */
#include "datasource.h"

#include <cmath>
#include <cstring>

#include "core/simulation.h"
#include "protocols/macprotocol.h"
#include "random.h"

double theNegLogOfDraw[32768];

namespace {
void FillNegLogTable()
{
    static const bool filled = [] {
        for (int32_t d = 0; d < 32768; ++d) {
            const double u = CRandomGenerator::UniformOf(d);
            // Negating log(1) would give -0.0, so a plain zero is stored.
            theNegLogOfDraw[d] = u == 1.0 ? 0.0 : -std::log(u);
        }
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
