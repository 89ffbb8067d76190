#pragma once
// The automation's state lives with the automation; this name is kept for
// the files that still include it from here.
#include "automation/automationstate.h"
