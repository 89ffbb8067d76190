#pragma once
// The file Save Scenario As writes, on the desktop and on the page alike.
#include <optional>
#include <string>

#include "scenario/scenario.h"

// The scenario as it is saved: checked entry by entry first, so that a
// refusal names the very source, then each run of equal neighbours as one
// entry with a count. Null with the reason in error when it is refused.
std::optional<Scenario> GroupedForSaving(const Scenario& scenario, std::string& error);
// Its file's text, likewise.
std::optional<std::string> ScenarioSaveText(const Scenario& scenario, std::string& error);
