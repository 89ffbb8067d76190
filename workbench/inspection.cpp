#include "workbench/inspection.h"

#include <cstdio>
#include <cstring>

#include "core/runsession.h"
#include "core/simevent.h"
#include "core/simulation.h"
#include "protocols/macprotocol.h"
#include "workbench/eventoutcome.h"
#include "sources/datasource.h"

namespace {

std::string G7(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}
std::string Ms(double v) { return FixedText(v, 3) + " ms"; }
std::string Yes(bool b) { return b ? "yes" : "no"; }


// The instance that serves the source and its band.
void AddProtocol(InspectionRows& rows, const CDataSource& s)
{
    if (ServingInstance(s) < 0) {
        rows.emplace_back("Protocol instance", "none yet (assigned when a run starts)");
        return;
    }
    const CMacProtocol* p = theSim.m_protocols.Instance(s.m_protocolindex);
    const std::string low = std::to_string(p->m_bandlow), width = std::to_string(p->m_bandwidth);
    rows.emplace_back("Protocol instance",
                      ProtocolName(p->Kind()) + " (instance " + std::to_string(s.m_protocolindex) + ")");
    rows.emplace_back("Band", low + " to " + std::to_string(p->m_bandlow + p->m_bandwidth) + " kbps (" + width +
                                  " kbps)");
    rows.emplace_back("Allocation", std::to_string(s.m_allocation) + " kbps");
}

}  // namespace

InspectionRows SourceInspection(const CDataSource& s)
{
    InspectionRows rows;
    const auto add = [&](const char* name, const std::string& value) { rows.emplace_back(name, value); };
    const auto* poisson = dynamic_cast<const CPoissonSource*>(&s);
    const auto* reserve = dynamic_cast<const CReservePoissonSource*>(&s);
    add("Type", reserve   ? "Poisson with channel reservation"
                : poisson ? "Poisson"
                          : std::string(s.m_typename, strnlen(s.m_typename, sizeof s.m_typename)));
    if (poisson) {
        add("Lambda", G7(poisson->m_lambda) + " packets/ms");
        add("Slotted", Yes(poisson->m_slotted));
    }
    add("Packet length", std::to_string(s.m_packetlength) + " bits");
    add("Alpha retransmission", Yes(s.m_noalpha == 0));
    if (reserve) {
        add("Reservation probability", G7(reserve->m_reserveprob));
        add("Stream length", std::to_string(reserve->m_streamlength) + " packets");
        add("Initial stream delay", G7(reserve->m_streamdelay) + " packet times");
        add("In a stream", reserve->m_instream ? "yes, packet " + std::to_string(reserve->m_streampos) : "no");
    }
    add("Protocol asked for", s.m_protocol == "default" ? "default (" + theSim.m_defaultprotocol + ")" : s.m_protocol);
    AddProtocol(rows, s);
    add("Bandwidth required", std::to_string(s.m_bandwidth) + " kbps");
    add("Packet time", Ms(s.PacketTime()));
    add("Next packet at", Ms(s.m_nexttime));
    add("Packets queued", std::to_string(s.m_queued));
    add("Packets sent", std::to_string(s.m_delivered));
    add("Average delay", Ms(s.m_avgdelay));
    add("Retransmissions", std::to_string(s.m_retransmitted));
    add("Dropped", std::to_string(s.m_dropped));
    add("Retries of the packet now", std::to_string(s.m_retries));
    return rows;
}

InspectionRows PacketInspection(const CSimEvent& e)
{
    InspectionRows rows;
    const auto add = [&](const char* name, const std::string& value) { rows.emplace_back(name, value); };
    add("Source", std::to_string(int64_t(e.m_source) + 1));
    add("Mark", e.m_type == kEventArrival ? "arrival (timeline)" : "delivery (bandwidth display)");
    add("Packet", (e.m_flags & 1u) ? "reservation request" : "data");
    if (e.m_type == kEventArrival) {
        add("Arrived at", Ms(e.m_time));
        add("Transmission time", Ms(e.m_duration));
    } else {
        add("Transmitted from", Ms(e.m_time - e.m_duration));
        add("Delivered at", Ms(e.m_time));
        add("Created at", Ms(e.m_created));
        add("Band", std::to_string(e.m_bwlow) + " to " + std::to_string(e.m_bwhigh) + " kbps");
    }
    return rows;
}

bool IsTheNextEvent(const CSimEvent& e)
{
    const CSimEvent* next = theSim.m_running ? theSim.m_curevent : nullptr;
    return next && next->m_time == e.m_time && next->m_source == e.m_source && next->m_type == e.m_type;
}
