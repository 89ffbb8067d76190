#pragma once
// The page's event log: the last 10,000 handled events with what became of
// each, read off its source's counters before and after it, as the desktop
// program's log reads them. It takes run control's trace hook only while the
// page shows the log, so that a run with the log hidden pays nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "workbench/eventoutcome.h"

class CDataSource;
class CReservePoissonSource;
struct CSimEvent;

class CEventRecorder {
public:
    static constexpr size_t kCapacity = 10000;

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
    // The index in ProtocolNames() of a protocol instance's kind, asked
    // once per instance and run, not at every event.
    int32_t InstanceKind(int32_t instance);

    // The log's rule, asking each source once per run whether it reserves.
    class Rule : public CEventOutcomeRule {
    public:
        void Forget() { m_reserving.clear(); }

    protected:
        const CReservePoissonSource* Reserving(int32_t index, const CDataSource* s) override;

    private:
        std::vector<int8_t> m_reserving;  // per source: 0 not asked yet, 1 no, 2 yes
    };

    struct Row {
        double time = 0;
        int32_t source = 0, type = 0, outcome = 0, protocol = -1;
    };

    bool m_recording = false;
    CLatestRows<Row> m_fresh{kCapacity};
    bool m_haspending = false;
    Row m_pending;
    Rule m_rule;
    std::vector<int32_t> m_instances;  // per protocol instance: -2 not asked yet
    std::vector<std::string> m_protocols;
    std::vector<const char*> m_protocolkeys;
    std::vector<double> m_outtimes;
    std::vector<int32_t> m_outfields;
};

extern CEventRecorder theEventRecorder;
