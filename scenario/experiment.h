#pragma once
// Experiments: a scenario, axes of values to vary over, replications with
// independent random streams. Standard C++ and nlohmann/json only, no Qt.
#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "scenario/inputfile.h"
#include "scenario/scenario.h"

// What an axis varies.
enum class AxisTarget { kDefaultProtocol, kUseBuiltin, kLength, kSourceField, kLambdaScale, kSetting };

// One axis of the vary list.
struct ExperimentAxis {
    std::string key;     // as written: "lambda", "sources[2].lambda", "default_protocol"
    std::string field;   // the key without a "sources[N]." prefix
    int64_t entry = -1;  // N of "sources[N].", else -1 (every entry the key applies to)
    std::vector<nlohmann::json> values;
    AxisTarget target = AxisTarget::kSourceField;
    const SourceField* source = nullptr;  // the field of kSourceField
    const SettingField* setting = nullptr;  // the setting of kSetting
    std::vector<FieldValue> typed;        // each value as the varied scenario takes it
};

// Every key an axis may name, the whole scenario's first; a source key may
// also be written "sources[N].KEY".
const std::vector<std::string>& AxisKeyNames();
// The kind of value an axis key takes ("sources[2].protocol" is text as
// "protocol" is); nothing for a key that is none.
std::optional<FieldKind> AxisValueKind(const std::string& key);

// An experiment file, read and fully checked (every task's varied scenario is valid).
struct Experiment {
    Scenario scenario;            // the base scenario, as parsed
    std::string scenarioPath;     // the scenario file as opened, empty for an inline scenario
    double length = 1500000;      // of every run, unless an axis varies it
    uint32_t replications = 1;
    uint32_t seed = 1;
    std::vector<ExperimentAxis> axes;  // outermost first
    uint64_t points = 1;
    uint64_t tasks = 1;
    std::string canonical;  // the experiment as canonical JSON text, scenario inlined
    std::string id;         // FNV-1a 64 of canonical, 16 hex digits
};

// Largest experiment file read, in bytes: the cap of a scenario file.
inline constexpr size_t kMaxExperimentBytes = kMaxScenarioFileBytes;
inline constexpr uint64_t kMaxTasks = 1000000;

// Parses experiment JSON text; baseDir resolves a relative "scenario" path.
// On failure returns nothing and sets error to one line naming the key and value
// (the caller prefixes the file name, as ReadExperimentFile does).
std::optional<Experiment> ParseExperiment(const std::string& text, const std::string& baseDir, std::string& error);
// The same for an experiment already read as JSON. With scenario given, that
// is the experiment's scenario, checked as a file's would be, and root has
// no "scenario" key (a scenario that is not written anywhere yet).
std::optional<Experiment> ExperimentFromJson(const nlohmann::json& root, const std::string& baseDir,
                                             std::string& error, const Scenario* scenario = nullptr);
// Reads, size-caps and parses a file; errors start with the file name.
std::optional<Experiment> ReadExperimentFile(const std::string& path, std::string& error);

uint64_t TaskCount(const Experiment&);
std::string ExperimentId(const Experiment&);           // the "experiment" hex field of raw lines
std::vector<std::string> AxisKeys(const Experiment&);  // in file order

// ---- Tasks, generator states and the varied scenarios.

// SplitMix64's output function applied to x (all arithmetic mod 2^64).
uint64_t SplitMix64(uint64_t x);
// The generator state of replication r: seed itself for r = 0, else the low
// 32 bits of SplitMix64(seed * 2^32 + r).
uint32_t ReplicationState(uint32_t seed, uint64_t replication);

struct TaskPlace {
    uint64_t point = 0;
    uint32_t replication = 0;
    uint32_t state = 1;
};
TaskPlace PlaceOfTask(const Experiment&, uint64_t task);

// The index into each axis's values of a point (row-major, first axis outermost).
std::vector<size_t> PointIndices(const Experiment&, uint64_t point);
// Axis key to value, in axis order.
nlohmann::ordered_json PointValues(const Experiment&, uint64_t point);
// The varied scenario and run length of a point: the base scenario with the
// point's values set (lambda_scale multiplies the lambdas last). Every
// point's scenario was checked when the experiment was read.
Scenario PointScenario(const Experiment&, uint64_t point, double& length);
