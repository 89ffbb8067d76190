#pragma once
#include "core/automationstate.h"
#include "core/eventqueue.h"
#include "core/runcontrol.h"
#include "core/simulation.h"

// Puts the process-wide simulation state back as a fresh start has it, so
// that each window test begins from the same place.
inline void ResetSimulationState()
{
    theSim.m_running = false;
    theSim.m_paused = false;
    while (theSim.RemoveSource(0)) {
    }
    theEventQueue.Clear();
    theSim.m_time = 0;
    theSim.m_delay = 0;
    theSim.m_dsusec = 10;
    theSim.m_bwusec = 10;
    theSim.m_dswidth = 200;
    theSim.m_bwwidth = 200;
    theSim.m_defaultprotocol = "none";
    theSim.ClearStats();
    theSim.m_protocols.m_totalbandwidth = 2048;
    theSim.m_protocols.m_allocated = 0;
    theAutomation = CAutomationState();
    theRunControl.m_delaywait = false;
}
