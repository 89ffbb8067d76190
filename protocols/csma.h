#pragma once
#include <cstdint>
#include <vector>

#include "macprotocol.h"

// The names by which sources ask for the four kinds, in their order.
inline constexpr const char* kCarrierSenseKinds[] = {"csma", "csma-1p", "csma-p", "csma-cd"};

// Carrier sense on one shared 64-kbps band: a station listens before it
// transmits and hears another's signal a propagation delay late. The four
// kinds differ in what a station does with a busy band and whether it
// listens while it transmits; doc/protocols.md has the event rules.
class CCsma : public CMacProtocol {
public:
    enum class Persistence : uint8_t { kNone, kOne, kP };

    CCsma(Persistence persistence, bool detects)
        : m_persistence(persistence),
          m_detects(detects)
    {}

    int32_t RequiredBandwidth() override { return 64; }
    bool Init(double now) override;
    void OnEvent(double now) override;

    // The run's propagation delay and p, read from theSim by Init.
    double m_propagation = 0;
    double m_persist = 0;

    // A packet in the station's hands, from its arrival to its delivery or loss.
    struct Attempt {
        int32_t slot;
        double created;
        double duration;
        int32_t collisions;  // detected, for the backoff
        bool drew = false;   // p-persistent: it has let a slot pass
    };
    // A signal on the band, kept while any station can still hear it.
    struct Signal {
        Attempt attempt;
        double start;
        double stop;           // its end as now known; final once it is off the band
        double firstcollider;  // the earliest start of a signal it overlaps, or -1
        bool onband;
        bool collided;
        bool detects;  // its stop is a detection
    };
    const std::vector<Signal>& Signals() const { return m_signals; }
    const std::vector<Attempt>& Waiting() const { return m_waiting; }

private:
    bool HeardBusy(const Attempt& a, double now) const;
    bool AnyOnBand() const;
    // Whether the protocol still holds a packet of the source in that slot.
    bool Holds(int32_t slot) const;
    void GiveBack(const Attempt& a);
    // The station of a busy band: non-persistent gives up, the others wait.
    void Defer(const Attempt& a, double now);
    void Transmit(const Attempt& a, double now);
    void Schedule(int32_t type, const Attempt& a, double time);
    void Sense(const CSimEvent& e, double now);
    void Acquired(const CSimEvent& e);
    void Stop(const CSimEvent& e, double now);
    // The attempt's signal on the band, or null.
    Signal* SignalOf(int32_t slot, double created);
    void Forget(double now);

    Persistence m_persistence;
    bool m_detects;
    std::vector<Signal> m_signals;
    std::vector<Attempt> m_waiting;  // for the band to empty, in the order they came
    std::vector<Attempt> m_sensing;  // each with its carrier-sense event pending
};

class CCsmaNonPersistent : public CCsma {
public:
    CCsmaNonPersistent()
        : CCsma(Persistence::kNone, false)
    {}
    const char* Kind() const override { return kCarrierSenseKinds[0]; }
};

class CCsmaOnePersistent : public CCsma {
public:
    CCsmaOnePersistent()
        : CCsma(Persistence::kOne, false)
    {}
    const char* Kind() const override { return kCarrierSenseKinds[1]; }
};

class CCsmaPPersistent : public CCsma {
public:
    CCsmaPPersistent()
        : CCsma(Persistence::kP, false)
    {}
    const char* Kind() const override { return kCarrierSenseKinds[2]; }
};

class CCsmaCd : public CCsma {
public:
    CCsmaCd()
        : CCsma(Persistence::kOne, true)
    {}
    const char* Kind() const override { return kCarrierSenseKinds[3]; }
    bool Init(double now) override;
};
