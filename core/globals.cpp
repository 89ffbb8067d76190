// The process-wide objects, defined in one place so that they are constructed
// in this order and destroyed in the reverse.
#include "automationstate.h"
#include "eventqueue.h"
#include "runcontrol.h"
#include "simulation.h"

CSimulation theSim;
CErrorMessage theInitError;
CEventQueue theEventQueue;
CAutomationState theAutomation;
CSimEvent theCurrentEvent;
CRunControl theRunControl;
