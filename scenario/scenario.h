#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A scenario file: settings and source entries, validated as a whole before
// anything is applied.
struct ScenarioSource {
    std::string type;  // "poisson" or "reserve_poisson"
    int32_t count = 1;
    double lambda = 0.1;
    bool slotted = false;
    bool alpha = false;
    int32_t packetLength = 8192;
    std::string protocol = "default";
    double reserveProb = 0.02;
    int32_t streamLength = 10;
    double streamDelay = 4.0;
};

// How many sources one entry may make.
inline constexpr int32_t kMaxEntryCount = 1000;

// A scenario may hold more sources than a run serves (kMaxServedSources);
// beyond this many the population would only cost memory and time to build.
inline constexpr long long kMaxScenarioSources = 10000;

struct Scenario {
    std::string defaultProtocol = "none";
    bool useBuiltin = false;
    int32_t dsusec = 10;
    std::vector<double> runs{1500000};
    std::vector<ScenarioSource> sources;
    // The generator's starting state; absent means the state a process starts with (1).
    std::optional<uint32_t> seed;
};

// Parses the text; on failure returns nothing and sets error to one line
// naming the entry and the field ("sources[2].lambda: ..."), with whatever
// it echoes of the text escaped and shortened. Text with a NUL byte or
// anything but blanks after the document, a population above
// kMaxScenarioSources and a failed allocation are refusals like any other.
std::optional<Scenario> ParseScenario(const std::string& text, std::string& error);

// Reads (at most kMaxScenarioFileBytes) and parses a file; errors start with
// the quoted file name.
std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string& error);

// The scenario as JSON text, in the same format.
std::string ScenarioToJson(const Scenario& scenario);

// Builds the sources into theSim (constructed, configured, added in order
// after any already there) and applies the default protocol and dsusec; the
// caller applies "Use Built In".
void ApplyScenario(const Scenario& scenario);

// The scenario that describes the present population and settings.
Scenario CaptureScenario(bool useBuiltin);
