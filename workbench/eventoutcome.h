#pragma once
// What became of a handled event, read off its source's counters before and
// after the event: the one rule of the desktop's event log and the page's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CDataSource;
class CReservePoissonSource;
struct CSimEvent;

enum class LogOutcome : uint8_t {
    kNone,
    kSent,         // an arrival that went to its protocol
    kRetried,      // an arrival that sends a packet lost before once more
    kCollided,     // lost in a collision
    kTransmitted,  // a transmission that ended clean: its delivery follows
    kDelivered,
    kGranted,   // the delivery of a reservation request
    kReleased,  // an arrival that ends its source's reserved stream
    kDeferred,  // a carrier-sense station that heard the band busy
    kDetected,  // a carrier-sense transmission stopped by a collision it heard
};
inline constexpr int kLogOutcomeCount = 10;

// The log's Outcome column; empty for kNone.
const char* LogOutcomeText(LogOutcome outcome);

// The source at index in theSim, or null when there is none there.
const CDataSource* LoggedSource(int32_t index);
// The index of the protocol instance that serves source, or -1 while it
// has none (before a run assigns it).
int32_t ServingInstance(const CDataSource& source);
// A protocol as the logs and inspectors name it: its kind in capitals
// ("TDMA").
std::string ProtocolName(std::string_view kind);

// One event at a time: Before while it is the next, After once handled.
class CEventOutcomeRule {
public:
    virtual ~CEventOutcomeRule() = default;
    // Notes the counters of the event's source; gives the index of the
    // protocol instance that serves it, or -1.
    int32_t Before(const CSimEvent& e);
    LogOutcome After();

protected:
    // The source as a reservation source, or null: asked only where the
    // rule needs it, so that a front end may remember the answer.
    virtual const CReservePoissonSource* Reserving(int32_t index, const CDataSource* s);

private:
    int32_t m_source = 0, m_type = 0, m_instance = -1;
    int32_t m_dropped = 0, m_delivered = 0, m_retries = 0;
    uint32_t m_flags = 0;
    bool m_instream = false;
};

// The newest rows pushed since they were last taken: a ring of at most
// capacity, so that a long stretch between two looks keeps the newest.
template <class Row>
class CLatestRows {
public:
    explicit CLatestRows(size_t capacity)
        : m_capacity(capacity)
    {}
    void Push(const Row& r)
    {
        if (m_rows.size() < m_capacity) {
            m_rows.push_back(r);
        } else {
            m_rows[m_start] = r;
            m_start = (m_start + 1) % m_capacity;
        }
    }
    // Oldest first; the caller empties it with Clear once read.
    std::vector<Row>& InOrder()
    {
        std::rotate(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(m_start), m_rows.end());
        m_start = 0;
        return m_rows;
    }
    bool Empty() const { return m_rows.empty(); }
    void Clear()
    {
        m_rows.clear();
        m_start = 0;
    }

private:
    size_t m_capacity;
    std::vector<Row> m_rows;
    size_t m_start = 0;
};
