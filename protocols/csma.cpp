#include "csma.h"

#include <algorithm>

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "core/transmittime.h"
#include "sources/datasource.h"
#include "sources/random.h"

namespace {

bool Same(const CCsma::Attempt& a, const CCsma::Attempt& b) { return a.slot == b.slot && a.created == b.created; }

// A CSMA/CD backoff is this many slots at most, whatever the collisions.
constexpr int32_t kMaxBackoffExponent = 10;

}  // namespace

bool CCsma::Init(double)
{
    m_propagation = theSim.m_propagation;
    m_persist = theSim.m_persistence;
    m_retryprob = 0.1;
    m_note = EventNote::kNone;
    m_signals.clear();
    m_waiting.clear();
    m_sensing.clear();
    for (int32_t s : m_members) {
        CDataSource* src = Member(s);
        src->m_packettime = CSimulation::TransmitTime(m_bandwidth, src->m_packetlength);
    }
    return true;
}

bool CCsmaCd::Init(double now)
{
    // With no delay a detected collision would be retried at the same
    // instant for ever: every backoff slot would be 0 ms long.
    if (!(theSim.m_propagation > 0)) return false;
    return CCsma::Init(now);
}

bool CCsma::HeardBusy(const Attempt& a, double now) const
{
    // A signal that starts at this very instant is not heard yet, even
    // without delay: stations deciding at one instant decide alike.
    for (const Signal& s : m_signals) {
        if (Same(s.attempt, a)) continue;
        if (s.start + m_propagation <= now && s.start < now && now < s.stop + m_propagation) return true;
    }
    return false;
}

bool CCsma::AnyOnBand() const
{
    return std::any_of(m_signals.begin(), m_signals.end(), [](const Signal& s) { return s.onband; });
}

void CCsma::Forget(double now)
{
    // A signal off the band that nobody hears any more can matter no longer.
    m_signals.erase(std::remove_if(m_signals.begin(), m_signals.end(),
                                   [&](const Signal& s) { return !s.onband && s.stop + m_propagation <= now; }),
                    m_signals.end());
}

CCsma::Signal* CCsma::SignalOf(int32_t slot, double created)
{
    // On the band: an attempt's earlier signal may still be heard.
    for (Signal& s : m_signals)
        if (s.onband && s.attempt.slot == slot && s.attempt.created == created) return &s;
    return nullptr;
}

void CCsma::Schedule(int32_t type, const Attempt& a, double time)
{
    CSimEvent n;
    n.m_type = type;
    n.m_time = time;
    n.m_source = a.slot;
    n.m_bwlow = m_bandlow;
    n.m_bwhigh = m_bandlow + m_bandwidth;
    n.m_created = a.created;
    n.m_duration = a.duration;
    theEventQueue.Insert(n);
    if (type == kEventSense) m_sensing.push_back(a);
}

bool CCsma::Holds(int32_t slot) const
{
    const auto of = [&](const Attempt& a) { return a.slot == slot; };
    return std::any_of(m_waiting.begin(), m_waiting.end(), of) || std::any_of(m_sensing.begin(), m_sensing.end(), of) ||
           std::any_of(m_signals.begin(), m_signals.end(), [&](const Signal& s) { return s.onband && of(s.attempt); });
}

void CCsma::GiveBack(const Attempt& a)
{
    // The source tries again by its own retry rule.
    m_note = EventNote::kDeferred;
    Member(a.slot)->OnDropped(a.created);
}

void CCsma::Defer(const Attempt& a, double now)
{
    m_note = EventNote::kDeferred;
    // Non-persistent gives up at once; p-persistent once it has let a slot
    // pass and someone else took the band.
    if (m_persistence == Persistence::kNone || a.drew) {
        GiveBack(a);
        return;
    }
    if (AnyOnBand()) {
        m_waiting.push_back(a);
        return;
    }
    // Only the tails of signals already off the band are heard: the station
    // listens again when the last of them has passed.
    double quiet = now;
    for (const Signal& s : m_signals)
        if (!Same(s.attempt, a)) quiet = std::max(quiet, s.stop + m_propagation);
    Schedule(kEventSense, a, quiet);
}

void CCsma::Transmit(const Attempt& a, double now)
{
    m_note = EventNote::kSent;
    Signal x{a, now, now + a.duration, -1.0, true, false, false};
    double firstheard = -1.0;  // the earliest start among the signals it overlaps
    for (Signal& k : m_signals) {
        if (!k.onband || !(k.stop > now)) continue;
        k.collided = true;
        x.collided = true;
        if (k.firstcollider < 0) k.firstcollider = now;
        if (firstheard < 0 || k.start < firstheard) firstheard = k.start;
    }
    if (!m_detects) {
        Schedule(kEventProtocol, a, x.stop);
    } else if (firstheard >= 0) {
        // It hears the earliest of them a propagation delay after that one began.
        const double detect = firstheard + m_propagation;
        if (detect < x.stop) {
            x.stop = detect;
            x.detects = true;
        }
        Schedule(kEventProtocol, a, x.stop);
    } else if (now + m_propagation < x.stop) {
        // Until every station hears it, another may still start.
        Schedule(kEventAcquired, a, now + m_propagation);
    } else {
        Schedule(kEventProtocol, a, x.stop);
    }
    m_signals.push_back(x);
}

void CCsma::Sense(const CSimEvent& e, double now)
{
    const Attempt key{e.m_source, e.m_created, e.m_duration, 0};
    const auto it = std::find_if(m_sensing.begin(), m_sensing.end(), [&](const Attempt& a) { return Same(a, key); });
    if (it == m_sensing.end()) return;
    const Attempt a = *it;
    m_sensing.erase(it);
    if (HeardBusy(a, now)) {
        Defer(a, now);
    } else if (m_persistence == Persistence::kP && !(theRandom.Uniform() <= m_persist)) {
        Attempt later = a;
        later.drew = true;
        Schedule(kEventSense, later, now + m_propagation);
    } else {
        Transmit(a, now);
    }
}

void CCsma::Acquired(const CSimEvent& e)
{
    Signal* x = SignalOf(e.m_source, e.m_created);
    if (!x) return;
    if (x->firstcollider >= 0 && x->firstcollider + m_propagation < x->stop) {
        x->stop = x->firstcollider + m_propagation;
        x->detects = true;
    }
    Schedule(kEventProtocol, x->attempt, x->stop);
}

void CCsma::Stop(const CSimEvent& e, double now)
{
    Signal* x = SignalOf(e.m_source, e.m_created);
    if (!x) return;
    x->onband = false;
    Attempt a = x->attempt;
    if (x->detects) {
        m_note = EventNote::kDetected;
        ++a.collisions;
        const int32_t exponent = std::min(a.collisions, kMaxBackoffExponent);
        const int32_t k = theRandom.Draw() & ((int32_t{1} << exponent) - 1);
        Schedule(kEventSense, a, now + k * (2 * m_propagation));
    } else {
        EndTransmission(e, x->collided);
    }
    if (m_waiting.empty() || AnyOnBand()) return;
    // The band has emptied: the waiting stations hear it idle once the last
    // signal has passed them.
    std::vector<Attempt> waiting;
    waiting.swap(m_waiting);
    for (const Attempt& w : waiting) Schedule(kEventSense, w, now + m_propagation);
}

void CCsma::OnEvent(double now)
{
    const CSimEvent& e = *theSim.m_curevent;
    m_note = EventNote::kNone;
    Forget(now);
    switch (e.m_type) {
    case kEventArrival: {
        const int32_t s = theSim.Source(e.m_source)->m_slot;
        const Attempt a{s, e.m_created, TransmitTime(m_bandwidth, Member(s)->m_packetlength), 0};
        // A CSMA/CD station backs off with its one packet: another that
        // arrives meanwhile goes back to its source.
        if (m_detects && Holds(s))
            GiveBack(a);
        else if (HeardBusy(a, now))
            Defer(a, now);
        else
            Transmit(a, now);
        break;
    }
    case kEventSense: Sense(e, now); break;
    case kEventAcquired: Acquired(e); break;
    case kEventProtocol: Stop(e, now); break;
    case kEventDelivery: Member(e.m_source)->OnDelivered(); break;
    default: break;
    }
}
