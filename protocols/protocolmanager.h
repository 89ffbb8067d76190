#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "macprotocol.h"

inline constexpr int32_t kMaxInstances = 10;
// The width of the shared channel, in kbps.
inline constexpr int32_t kChannelBandwidth = 2048;

// The kinds a source's protocol (or the default protocol) may name, as each
// kind's Kind() says; any other name is served by no instance.
const std::vector<std::string>& ServedProtocolKinds();
bool IsServedProtocol(const std::string& name);

// Registers the sources of a run, shares them out among protocol instances,
// lays the bands side by side and routes each event to its instance.
class CProtocolManager {
public:
    CProtocolManager();
    virtual ~CProtocolManager();

    // For a new run: forgets the registered sources.
    void Reset();
    // As a fresh process has it: no sources, no instances, nothing allocated.
    void ResetAll();
    int32_t Register(CDataSource* source);
    // builtin: the "Use Built In" check box.
    bool AssignAndInit(double now, bool builtin);
    void Dispatch(double now, int16_t index)
    {
        if (index == -1) {
            for (int32_t i = 0; i < m_numinstances; ++i) m_instances[i]->OnEvent(now);
        } else {
            m_instances[index]->OnEvent(now);
        }
    }
    CMacProtocol* InstanceOf(const CDataSource* source) const;
    CMacProtocol* Instance(int32_t index) const { return m_instances[index].get(); }

    CDataSource* m_table[kTableSize] = {};
    std::unique_ptr<CMacProtocol> m_instances[kMaxInstances];
    uint8_t m_state[kTableSize] = {};
    int32_t m_numregistered = 0;
    int32_t m_numinstances = 0;
    int32_t m_totalbandwidth = kChannelBandwidth;
    int32_t m_allocated = 0;

private:
    CMacProtocol* Create(std::unique_ptr<CMacProtocol> instance);
    void Assign(CMacProtocol* instance, int32_t slot);
    // Sets the band and initialises; on failure the init error says so.
    static bool InitInstance(CMacProtocol* p, int32_t bandwidth, int32_t low, double now, const char* failure);
};
