#pragma once
// Small valid scenarios and experiments drawn from the source field table,
// the experiment's axis keys and the protocol kinds the manager serves, for
// the checks that compare one build with another and an experiment's tasks
// with tarno-cli run. A new field or kind is drawn with no change here.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace casegen {

using Json = nlohmann::ordered_json;

// A generator of its own (SplitMix64), so that a seed gives the same case
// whatever the compiler and its standard library.
class Draws {
public:
    explicit Draws(uint64_t seed) : m_state(seed) {}
    uint64_t Next();
    uint64_t Below(uint64_t n) { return Next() % n; }
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    bool Chance(double p) { return Unit() < p; }
    template <typename T>
    const T& Pick(const std::vector<T>& v)
    {
        return v[Below(v.size())];
    }

private:
    uint64_t m_state;
};

// One case: a scenario, the --until lengths of a run of it (empty: its own
// runs) and an experiment over it, which names the scenario file
// "scenario.json" beside it or holds the scenario inline.
struct Case {
    Json scenario;
    std::vector<double> until;
    Json experiment;
};
Case DrawCase(uint64_t seed);

// A scenario of two runs of different lengths with entries of both kinds,
// and over it one experiment per axis key, each key also in its
// sources[N].KEY form: two values, two replications. Named by key.
struct AxisCase {
    std::string name;  // the key, usable in a file name ("sources_1_lambda")
    Json experiment;   // names "scenario.json"
};
Json AxisScenario();
std::vector<AxisCase> AxisCases();

// The scenario and run length of an experiment's point, made from the JSON
// by the experiment's rules (each axis sets its key on every entry it applies
// to, lambda_scale multiplies last, the experiment's seed is the scenario's),
// independently of the reader, with one run of the point's length.
Json PointScenario(const Json& experiment, const Json& scenario, uint64_t point);
uint64_t PointCount(const Json& experiment);

}  // namespace casegen
