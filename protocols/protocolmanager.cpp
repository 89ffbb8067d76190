#include "protocolmanager.h"

#include "aloha.h"
#include "core/eventqueue.h"
#include "core/simulation.h"
#include "csma.h"
#include "fdma.h"
#include "fhop.h"
#include "sources/datasource.h"
#include "tdma.h"
#include "vcfhop.h"

void CMacProtocol::EndTransmission(const CSimEvent& e, bool collided)
{
    if (collided) {
        theSim.Source(e.m_source)->OnDropped(e.m_created);
    } else {
        // The copy keeps m_time, so the delivery falls at the moment the transmission ends, and
        // m_bwlow and m_flags, from which the hopping protocols find the channel and recognise a
        // reservation request.
        CSimEvent copy = e;
        copy.m_type = kEventDelivery;
        theEventQueue.Insert(copy);
    }
}

CProtocolManager::CProtocolManager() = default;
CProtocolManager::~CProtocolManager() = default;

void CProtocolManager::Reset()
{
    // The table pointers and the instances stay as they are; a slot in state 0 counts as free
    // whatever pointer it still holds.
    for (auto& s : m_state) s = 0;
    m_numregistered = 0;
}

void CProtocolManager::ResetAll()
{
    Reset();
    for (auto& s : m_table) s = nullptr;
    for (auto& p : m_instances) p.reset();
    m_numinstances = 0;
    m_totalbandwidth = kChannelBandwidth;
    m_allocated = 0;
}

int32_t CProtocolManager::Register(CDataSource* source)
{
    // The lowest free slot is taken. When all are in use the answer is -1 and nothing has changed.
    for (int32_t slot = 0; slot < kTableSize; ++slot) {
        if (m_state[slot] == 0) {
            m_state[slot] = 1;
            m_table[slot] = source;
            ++m_numregistered;
            return slot;
        }
    }
    return -1;
}

CMacProtocol* CProtocolManager::InstanceOf(const CDataSource* source) const
{
    // The source must have been assigned before, as its index is used directly.
    return m_instances[source->m_protocolindex].get();
}

CMacProtocol* CProtocolManager::Create(std::unique_ptr<CMacProtocol> instance)
{
    // The instance gets a pointer to the manager's own table, not a copy, so the manager must stay
    // in place as long as its instances live.
    instance->m_table = m_table;
    m_instances[m_numinstances] = std::move(instance);
    return m_instances[m_numinstances++].get();
}

void CProtocolManager::Assign(CMacProtocol* instance, int32_t slot)
{
    instance->AddMember(slot);
    m_state[slot] = 2;
    // The index stored is that of the newest instance, so all members of one instance have to be
    // assigned before the next Create.
    m_table[slot]->m_protocolindex = static_cast<int16_t>(m_numinstances - 1);
}

namespace {

using MakeProtocol = std::unique_ptr<CMacProtocol> (*)();

template <typename P>
std::unique_ptr<CMacProtocol> Make()
{
    return std::make_unique<P>();
}

// The kinds a source may name, in the order they are assigned and laid out.
struct Named {
    MakeProtocol make;
    const char* failure;
};
const Named kNamedKinds[] = {
    {Make<CTdma>, "TDMA Init Failed"}, {Make<CFdma>, "FDMA Init Failed"},     {Make<CAloha>, "Aloha Init Failed"},
    {Make<CFhop>, "FHOP Init Failed"}, {Make<CVcfhop>, "VCFHOP Init Failed"},
    {Make<CCsmaNonPersistent>, "CSMA Init Failed"},
    {Make<CCsmaOnePersistent>, "CSMA-1P Init Failed"},
    {Make<CCsmaPPersistent>, "CSMA-P Init Failed"},
    {Make<CCsmaCd>, "CSMA-CD Init Failed: collision detection needs a propagation_ms above 0"},
};

}  // namespace

const std::vector<std::string>& ServedProtocolKinds()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Named& kind : kNamedKinds) n.push_back(kind.make()->Kind());
        return n;
    }();
    return names;
}

bool IsServedProtocol(const std::string& name)
{
    for (const std::string& kind : ServedProtocolKinds())
        if (kind == name) return true;
    return false;
}

bool CProtocolManager::InitInstance(CMacProtocol* p, int32_t bandwidth, int32_t low, double now, const char* failure)
{
    // The band has to be set before Init: TDMA derives its slot length from it, FDMA checks its
    // allocations against it and the hopping protocols size their channel tables by it.
    p->SetBandwidth(bandwidth);
    p->SetBand(low);
    if (p->Init(now)) return true;
    theInitError.SetText(failure);
    return false;
}

bool CProtocolManager::AssignAndInit(double now, bool builtin)
{
    for (int32_t i = 0; i < m_numinstances; ++i) m_instances[i].reset();
    m_numinstances = 0;
    int32_t offset = 0;

    if (builtin) {
        // The first sources in slot order fill TDMA, then FDMA, up to ten
        // each, at 64 kbps a member; ALOHA takes the rest on its one
        // channel. A band counts in the allocation only when it has members.
        struct Builtin {
            MakeProtocol make;
            int32_t limit;
            int32_t permember;  // kbps per member
            int32_t fixed;      // kbps whatever the members
            const char* failure;
        };
        static const Builtin kinds[] = {
            {Make<CTdma>, 10, 64, 0, "TDMA Init Failed"},
            {Make<CFdma>, 10, 64, 0, "FDMA Init Failed"},
            {Make<CAloha>, kTableSize, 0, 64, "Aloha Init Failed"},
        };
        for (const Builtin& kind : kinds) {
            // The newest instance, as Assign expects.
            CMacProtocol* p = Create(kind.make());
            int32_t n = 0;
            for (int32_t slot = 0; slot < kTableSize && n < kind.limit; ++slot) {
                if (m_state[slot] == 1) {
                    Assign(p, slot);
                    ++n;
                }
            }
            if (!InitInstance(p, kind.permember * n + kind.fixed, offset, now, kind.failure)) return false;
            if (n > 0) offset += p->m_bandwidth;
        }
        m_allocated = offset;
        return true;
    }

    // The carrier-sense kinds come after the five older ones, and only when
    // a source asks for one: a run without them keeps the instances it had.
    constexpr size_t kOlderKinds = 5;
    size_t made = kOlderKinds;
    for (int32_t slot = 0; slot < kTableSize && made == kOlderKinds; ++slot) {
        if (m_state[slot] != 1) continue;
        const std::string asked = m_table[slot]->EffectiveProtocol();
        for (const char* name : kCarrierSenseKinds)
            if (asked == name) made = std::size(kNamedKinds);
    }
    int32_t assigned = 0;
    for (size_t k = 0; k < made; ++k) {
        const Named& kind = kNamedKinds[k];
        CMacProtocol* p = Create(kind.make());
        const std::string name = p->Kind();
        for (int32_t slot = 0; slot < kTableSize; ++slot) {
            if (m_state[slot] == 1 && m_table[slot]->EffectiveProtocol() == name) Assign(p, slot);
        }
        if (p->m_count > 0) {
            if (!InitInstance(p, p->RequiredBandwidth(), offset, now, kind.failure)) return false;
            offset += p->m_bandwidth;
            assigned += p->m_count;
        }
    }
    m_allocated = offset;
    if (assigned == m_numregistered) return true;
    theInitError.SetText("All sources could not be assigned !",
                         "Give each source a protocol: Default Protocol sets the one for sources left at \"default\", "
                         "Choose Protocol sets the selected sources' own.");
    return false;
}
