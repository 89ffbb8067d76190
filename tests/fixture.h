/*
 * Puts the global simulation core into a known state for a test and lets it be driven event by
 * event without windows. CoreTest installs its RecordingShell in run control; a test then adds
 * sources, calls Assign to register them and passes events to Deliver. Deliver picks the protocol
 * by the index stored in the source, which starts at -1, so assignment has to come first.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "automation/automationstate.h"
#include "core/eventqueue.h"
#include "core/globals.h"
#include "core/runcontrol.h"
#include "core/simulation.h"
#include "sources/datasource.h"
#include "sources/random.h"

// A shell that records what run control asks of the windows.
class RecordingShell : public CShell {
public:
    void MessageBox(const std::string& text) override { messages.push_back(text); }
    void EnableSourceButtons(bool enable) override { buttonsEnabled = enable; }
    void SetTimer(int id, int periodMs) override { timers.push_back({id, periodMs}); }
    void KillTimer(int id) override { killed.push_back(id); }
    void PumpMessages() override
    {
        // Calling an empty std::function throws, so without a hook pumping does nothing.
        if (onPump) onPump();
    }
    bool UseBuiltIn() override { return builtin; }

    std::vector<std::string> messages;
    bool buttonsEnabled = true;
    std::vector<std::pair<int, int>> timers;
    std::vector<int> killed;
    bool builtin = false;
    std::function<void()> onPump;
};

// Puts every global back as a fresh process has it.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        theRunControl.SetShell(&shell);
        // Sources read the creation time through this pointer on delivery, so it has to point at
        // an event.
        theSim.m_curevent = &theCurrentEvent;
    }
    void TearDown() override
    {
        ResetGlobals();
        // The shell is a member of the fixture and dies with it, so run control must not keep its
        // address.
        theRunControl.SetShell(nullptr);
    }

    CPoissonSource* AddPoisson(const std::string& protocol = "default", bool slotted = false, double lambda = 0.1)
    {
        auto s = std::make_unique<CPoissonSource>();
        s->m_protocol = protocol;
        // The constructor has already drawn the first gap, unslotted and at the default lambda;
        // these settings act from the next draw on.
        s->m_slotted = slotted;
        s->SetLambda(lambda);
        CPoissonSource* raw = s.get();
        // Ownership moves to the simulation; the returned pointer is valid only while the source
        // lives there.
        theSim.AddSource(std::move(s));
        return raw;
    }

    // Registers the sources as a run start does and assigns them.
    bool Assign(bool builtin = false)
    {
        theSim.m_protocols.Reset();
        for (int32_t i = 0; i < theSim.m_numsources; ++i)
            theSim.Source(i)->SetSlot(theSim.m_protocols.Register(theSim.Source(i)));
        return theSim.m_protocols.AssignAndInit(0.0, builtin);
    }

    // Makes e the current event at its time and hands it to its protocol.
    void Deliver(const CSimEvent& e)
    {
        theCurrentEvent = e;
        theSim.m_curevent = &theCurrentEvent;
        theSim.m_time = e.m_time;
        theSim.m_protocols.Dispatch(e.m_time, theSim.Source(e.m_source)->m_protocolindex);
    }

    static CSimEvent Event(int type, double time, int source, double created = -1, double duration = 125)
    {
        CSimEvent e;
        e.m_type = type;
        e.m_time = time;
        e.m_source = source;
        // A negative created means the event's own time, so a fresh packet delivered at that
        // moment has a delay of 0.
        e.m_created = created < 0 ? time : created;
        e.m_duration = duration;
        return e;
    }

    RecordingShell shell;
};
