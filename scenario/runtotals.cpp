/*
 * Copies the totals of the run out of the global theSim into a plain struct, and writes such a
 * struct into a JSON object.
 */
#include "runtotals.h"

#include "core/simulation.h"

RunTotals CaptureRunTotals()
{
    RunTotals t;
    t.time = theSim.m_time;
    const CRunStats& st = theSim.m_stats;
    t.attempted = st.m_attempted;
    t.attemptedbytes = st.m_attemptedbytes;
    t.sent = st.m_sent;
    t.sentbytes = st.m_sentbytes;
    t.maxpackets = st.m_maxpackets;
    t.maxbytes = st.m_maxbytes;
    t.allocated = theSim.m_protocols.m_allocated;
    return t;
}

void PutRunTotals(nlohmann::ordered_json& j, const RunTotals& t)
{
    // The double fields print with a decimal point even when whole, 5 as 5.0; allocated is an
    // integer and prints without one.
    j["time"] = t.time;
    j["attempted"] = t.attempted;
    j["attemptedbytes"] = t.attemptedbytes;
    j["sent"] = t.sent;
    j["sentbytes"] = t.sentbytes;
    j["maxpackets"] = t.maxpackets;
    j["maxbytes"] = t.maxbytes;
    j["allocated"] = t.allocated;
}
