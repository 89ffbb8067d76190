#pragma once
#include "automation/automationstate.h"
#include "core/eventqueue.h"
#include "core/globals.h"
#include "core/runcontrol.h"
#include "core/simulation.h"

// Puts the process-wide simulation state back as a fresh start has it, so
// that each window test begins from the same place. The shell stays with the
// window that set it.
inline void ResetSimulationState() { ResetGlobals(); }
