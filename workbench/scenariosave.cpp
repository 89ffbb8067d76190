#include "workbench/scenariosave.h"

#include <exception>

std::optional<Scenario> GroupedForSaving(const Scenario& scenario, std::string& error)
{
    error = CheckScenario(scenario);
    if (!error.empty()) return std::nullopt;
    Scenario grouped = scenario;
    grouped.sources.clear();
    for (const ScenarioSource& s : scenario.sources) {
        if (!grouped.sources.empty() && SameParameters(grouped.sources.back(), s) &&
            grouped.sources.back().count + s.count <= kMaxEntryCount)
            grouped.sources.back().count += s.count;
        else
            grouped.sources.push_back(s);
    }
    return grouped;
}

std::optional<std::string> ScenarioSaveText(const Scenario& scenario, std::string& error)
{
    const std::optional<Scenario> grouped = GroupedForSaving(scenario, error);
    if (!grouped) return std::nullopt;
    try {
        return ScenarioToJson(*grouped);
    } catch (const std::exception&) {
        // The JSON writer refuses text that is not UTF-8.
        error = "a protocol name is not valid text";
        return std::nullopt;
    }
}
