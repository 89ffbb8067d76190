#pragma once
#include <string>

#include "core/runsession.h"

// The run-state line: "Trial 3 of 35, load 0.15  |  Running  |  t = 12.500 ms
// |  1.25 M events/s", "Paused  |  t = 3.000 ms  |  next: arrival of source 2",
// "Stopped  |  run 2 on screen: 1500000.000 ms (1500.000 s)".
std::string RunStateText(const RunStatus& status, double eventsPerSecond);

