#pragma once
// The page's event log: the last 10,000 handled events with what became of
// each, read off its source's counters before and after it, as the desktop
// program's log reads them. It takes run control's trace hook only while the
// page shows the log, so that a run with the log hidden pays nothing.
#include <cstdint>
#include <string>
#include <vector>

class CDataSource;
class CReservePoissonSource;
struct CSimEvent;

class CEventRecorder {
public:
    static constexpr size_t kCapacity = 10000;

    enum Outcome : int32_t {
        kNone,
        kSent,
        kRetried,
        kCollided,
        kTransmitted,
        kDelivered,
        kGranted,
        kReleased,
        kOutcomeCount
    };
    static const char* OutcomeText(int32_t outcome);

    void SetRecording(bool on);
    bool Recording() const { return m_recording; }
    // Installs the hook again after run control was reset.
    void Rehook();
    // A new run: what was recorded goes.
    void Clear();

    // The rows recorded since the last Take, oldest first (at most
    // kCapacity): times, and per row source, type, outcome and the index of
    // its protocol's name in ProtocolNames().
    size_t Take();
    const std::vector<double>& Times() const { return m_outtimes; }
    const std::vector<int32_t>& Fields() const { return m_outfields; }
    const std::vector<std::string>& ProtocolNames() const { return m_protocols; }

private:
    static void Hook(void* context, const CSimEvent& e);
    void Record(const CSimEvent& e);
    void Settle();
    int32_t ProtocolIndex(const char* kind);
    // The source as a reservation source, or null: asked once per source
    // and run, not at every event.
    const CReservePoissonSource* Reserving(int32_t index, const CDataSource* s);
    // The index in ProtocolNames() of a protocol instance's kind, likewise.
    int32_t InstanceKind(int32_t instance);

    struct Row {
        double time = 0;
        int32_t source = 0, type = 0, outcome = kNone, protocol = -1;
    };
    struct Before {
        int32_t dropped = 0, delivered = 0, retries = 0;
        uint32_t flags = 0;
        bool instream = false;
    };

    bool m_recording = false;
    std::vector<Row> m_fresh;  // a ring of at most kCapacity
    size_t m_freshstart = 0;
    bool m_haspending = false;
    Row m_pending;
    Before m_before;
    std::vector<int8_t> m_reserving;   // per source: 0 not asked yet, 1 no, 2 yes
    std::vector<int32_t> m_instances;  // per protocol instance: -2 not asked yet
    std::vector<std::string> m_protocols;
    std::vector<const char*> m_protocolkeys;
    std::vector<double> m_outtimes;
    std::vector<int32_t> m_outfields;
};

extern CEventRecorder theEventRecorder;
