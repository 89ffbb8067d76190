#pragma once

// Puts every process-wide object back as a fresh process has it, apart from
// run control's shell: the simulation and its protocol manager, the event
// queue and the current event, the automation, run control, the random
// generator and the init error.
void ResetGlobals();
