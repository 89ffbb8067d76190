// The process-wide objects, defined in one place so that they are constructed
// in this order and destroyed in the reverse.
#include "globals.h"

#include "automation/automationstate.h"
#include "eventqueue.h"
#include "runcontrol.h"
#include "simulation.h"
#include "sources/random.h"

CSimulation theSim;
CErrorMessage theInitError;
CEventQueue theEventQueue;
CAutomationState theAutomation;
CSimEvent theCurrentEvent;
CRunControl theRunControl;

void ResetGlobals()
{
    theSim.Reset();
    theInitError.SetText("");
    theEventQueue.Reset();
    theAutomation.Reset();
    theCurrentEvent = CSimEvent();
    theRunControl.Reset();
    theRandom = CRandomGenerator();
}
