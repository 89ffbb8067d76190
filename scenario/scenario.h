#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/carriersense.h"
#include "sourcefields.h"

class CPoissonSource;

// A scenario may hold more sources than a run serves (kMaxServedSources);
// beyond this many the population would only cost memory and time to build.
inline constexpr long long kMaxScenarioSources = 10000;

// dsusec: how many seconds of events the history keeps for the displays.
inline constexpr int32_t kMinDsusec = 1;
inline constexpr int32_t kMaxDsusec = 100;

// A scenario file: settings and source entries, validated as a whole before
// anything is applied.
struct Scenario {
    std::string defaultProtocol = "none";
    bool useBuiltin = false;
    int32_t dsusec = 10;
    std::vector<double> runs{1500000};
    std::vector<ScenarioSource> sources;
    // The generator's starting state; absent means the state a process starts with (1).
    std::optional<uint32_t> seed;
    // The carrier-sense protocols' settings (SettingFields).
    double propagationMs = kDefaultPropagationMs;
    double persistenceP = kDefaultPersistence;
};

// The scenario's own number settings beyond the ones above: the one table
// of their keys, defaults and bounds, which the reader, the writer, the
// check and the experiment's axes read. A setting at its default is not
// written, so a scenario that never names one writes as it always has.
struct SettingField {
    const char* key;
    double byDefault;
    // A finite value's refusal ("must be from 0 to 10000"), or nullptr.
    const char* (*refusal)(double);
    double Scenario::*number;
};
const std::vector<SettingField>& SettingFields();
// The setting of that key, or nullptr.
const SettingField* FindSettingField(const std::string& key);
// Reads v as the setting's value; a refusal throws InputFault naming at.
double ReadSettingField(const SettingField& field, const nlohmann::json& v, const std::string& at);

// Parses the text; on failure returns nothing and sets error to one line
// naming the entry and the field ("sources[2].lambda: ..."), with whatever
// it echoes of the text escaped and shortened. Text with a NUL byte or
// anything but blanks after the document, a population above
// kMaxScenarioSources and a failed allocation are refusals like any other.
std::optional<Scenario> ParseScenario(const std::string& text, std::string& error);

// The same for a scenario already read as JSON (one inline in an
// experiment): the same checks and messages as for its text.
std::optional<Scenario> ScenarioFromJson(const nlohmann::json& root, std::string& error);

// Reads (at most kMaxScenarioFileBytes) and parses a file; errors start with
// the quoted file name.
std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string& error);

// What the reader would say of the scenario written out ("sources[1].lambda:
// must be above 0, not -1.0"), without writing it; empty when it holds.
std::string CheckScenario(const Scenario& scenario);

// The scenario as JSON, keys in the order of the documented format.
template <typename Json>
Json ScenarioJson(const Scenario& scenario);
// The same as text, as a scenario file holds it.
std::string ScenarioToJson(const Scenario& scenario);

// One source of an entry: constructed (its Reset draws from the generator
// with the class defaults), then given the entry's parameters.
std::unique_ptr<CPoissonSource> MakeSource(const ScenarioSource& entry);
// The entry's count of sources, made one after the other and added to theSim.
void AddEntrySources(const ScenarioSource& entry);

// Builds the sources into theSim (added in order after any already there)
// and applies the default protocol and dsusec; the caller applies "Use Built In".
void ApplyScenario(const Scenario& scenario);

// The scenario that describes the present population and settings.
Scenario CaptureScenario(bool useBuiltin);

// Gives every source of theSim the state a source made from its entry has,
// in place (windows keep pointing at it). A run leaves state that the next
// run starts from (a reservation asked for, the packet time last used); runs
// that must be the ones tarno-cli makes from a file start from sources as
// the file built them. The generator is left as it was.
void RestoreSourcesAsBuilt();
