#include "protocolmanager.h"

#include "aloha.h"
#include "core/eventqueue.h"
#include "core/simulation.h"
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
        CSimEvent copy = e;
        copy.m_type = kEventDelivery;
        theEventQueue.Insert(copy);
    }
}

CProtocolManager::CProtocolManager() = default;
CProtocolManager::~CProtocolManager() = default;

void CProtocolManager::Reset()
{
    for (auto& s : m_state) s = 0;
    m_numregistered = 0;
}

int32_t CProtocolManager::Register(CDataSource* source)
{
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
    return m_instances[source->m_protocolindex].get();
}

CMacProtocol* CProtocolManager::Create(std::unique_ptr<CMacProtocol> instance)
{
    instance->m_table = m_table;
    m_instances[m_numinstances] = std::move(instance);
    return m_instances[m_numinstances++].get();
}

void CProtocolManager::Assign(CMacProtocol* instance, int32_t slot)
{
    instance->AddMember(slot);
    m_state[slot] = 2;
    m_table[slot]->m_protocolindex = static_cast<int16_t>(m_numinstances - 1);
}

bool CProtocolManager::AssignAndInit(double now, bool builtin)
{
    for (int32_t i = 0; i < m_numinstances; ++i) m_instances[i].reset();
    m_numinstances = 0;
    int32_t offset = 0;

    if (builtin) {
        // Each instance is the newest when its members are assigned, so its
        // index is m_numinstances - 1 in Assign.
        auto assignUpTo = [&](CMacProtocol* p, int32_t limit) {
            int32_t n = 0;
            for (int32_t slot = 0; slot < kTableSize && n < limit; ++slot) {
                if (m_state[slot] == 1) {
                    Assign(p, slot);
                    ++n;
                }
            }
            return n;
        };
        CMacProtocol* tdma = Create(std::make_unique<CTdma>());
        int32_t n = assignUpTo(tdma, 10);
        tdma->SetBandwidth(64 * n);
        tdma->SetBand(0);
        if (!tdma->Init(now)) {
            theInitError.SetText("TDMA Init Failed");
            return false;
        }
        offset = tdma->m_bandwidth;

        CMacProtocol* fdma = Create(std::make_unique<CFdma>());
        n = assignUpTo(fdma, 10);
        fdma->SetBandwidth(64 * n);
        fdma->SetBand(offset);
        if (!fdma->Init(now)) {
            theInitError.SetText("FDMA Init Failed");
            return false;
        }
        offset += fdma->m_bandwidth;

        CMacProtocol* aloha = Create(std::make_unique<CAloha>());
        n = assignUpTo(aloha, kTableSize);
        aloha->SetBandwidth(64);
        aloha->SetBand(offset);
        if (!aloha->Init(now)) {
            theInitError.SetText("Aloha Init Failed");
            return false;
        }
        if (n > 0) offset += 64;
        m_allocated = offset;
        return true;
    }

    struct Kind {
        std::unique_ptr<CMacProtocol> (*make)();
        const char* failure;
    };
    static const Kind kinds[] = {
        {[]() -> std::unique_ptr<CMacProtocol> { return std::make_unique<CTdma>(); }, "TDMA Init Failed"},
        {[]() -> std::unique_ptr<CMacProtocol> { return std::make_unique<CFdma>(); }, "FDMA Init Failed"},
        {[]() -> std::unique_ptr<CMacProtocol> { return std::make_unique<CAloha>(); }, "Aloha Init Failed"},
        {[]() -> std::unique_ptr<CMacProtocol> { return std::make_unique<CFhop>(); }, "FHOP Init Failed"},
        {[]() -> std::unique_ptr<CMacProtocol> { return std::make_unique<CVcfhop>(); }, "VCFHOP Init Failed"},
    };
    int32_t assigned = 0;
    for (const Kind& kind : kinds) {
        CMacProtocol* p = Create(kind.make());
        const std::string name = p->Kind();
        for (int32_t slot = 0; slot < kTableSize; ++slot) {
            if (m_state[slot] == 1 && m_table[slot]->EffectiveProtocol() == name) Assign(p, slot);
        }
        if (p->m_count > 0) {
            p->SetBandwidth(p->RequiredBandwidth());
            p->SetBand(offset);
            if (!p->Init(now)) {
                theInitError.SetText(kind.failure);
                return false;
            }
            offset += p->m_bandwidth;
            assigned += p->m_count;
        }
    }
    m_allocated = offset;
    if (assigned == m_numregistered) return true;
    theInitError.SetText("All sources could not be assigned !");
    return false;
}
