#pragma once
#include <cstdint>
#include <vector>

class CDataSource;
struct CSimEvent;

inline constexpr int32_t kTableSize = 100;

// What an event came to that the sources' counters do not tell, for the
// event logs: set by the carrier-sense kinds for each event they handle.
enum class EventNote : uint8_t { kNone, kDeferred, kDetected, kSent };

// The interface every protocol kind implements. An instance serves the
// sources of its members over its band of the channel.
class CMacProtocol {
public:
    virtual ~CMacProtocol() = default;

    virtual int32_t RequiredBandwidth() { return 0; }
    virtual void SetBandwidth(int32_t kbps) { m_bandwidth = kbps; }
    virtual bool AddMember(int32_t slot)
    {
        m_member[slot] = true;
        ++m_count;
        m_members.push_back(slot);
        return true;
    }
    virtual void SetBand(int32_t low) { m_bandlow = low; }
    virtual void OnEvent(double now) = 0;
    virtual bool Init(double now) = 0;

    // The name by which sources ask for this kind.
    virtual const char* Kind() const = 0;

    int32_t m_bandwidth = 0;
    int32_t m_bandlow = 0;
    CDataSource* const* m_table = nullptr;
    bool m_member[kTableSize] = {};
    int32_t m_count = 0;
    // Without a value of their own, FHOP and VCFHOP slotted alpha sources retry
    // with ALOHA's probability; 0 would never end the retry loop.
    double m_retryprob = 0.1;
    EventNote m_note = EventNote::kNone;

protected:
    CDataSource* Member(int32_t slot) const { return m_table[slot]; }
    // The end of a transmission (a protocol event): lost when its channel saw
    // a collision, else delivered at once as a copy of the event.
    static void EndTransmission(const CSimEvent& e, bool collided);
    // The member slots in increasing order (members are added that way).
    std::vector<int32_t> m_members;
};
