#include "experiment.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "inputfile.h"
#include "jsoninput.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using Fail = InputFault;

const char* const kWholeKeys[] = {"default_protocol", "use_builtin", "length"};
const char* const kSourceKeys[] = {"count",         "lambda",   "lambda_scale", "slotted",       "alpha",
                                   "packet_length", "protocol", "reserve_prob", "stream_length", "stream_delay"};

bool IsReservationKey(const std::string& field)
{
    return field == "reserve_prob" || field == "stream_length" || field == "stream_delay";
}

std::string Dump(const json& v, size_t limit = 120)
{
    return QuoteForMessage(v.dump(-1, ' ', false, json::error_handler_t::replace), limit);
}

// What a value of the wrong kind is, and the value itself.
std::string Offending(const json& v) { return JsonKind(v, false) + " " + Dump(v, 60); }

int64_t GetInteger(const json& v, const std::string& where, int64_t lo, int64_t hi)
{
    const std::string range = " from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (!v.is_number_integer()) throw Fail{where + ": must be an integer" + range + ", not " + Dump(v)};
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(hi))
        throw Fail{where + ": must be an integer" + range + ", not " + Dump(v)};
    const int64_t i = v.get<int64_t>();
    if (i < lo || i > hi) throw Fail{where + ": must be an integer" + range + ", not " + Dump(v)};
    return i;
}

double GetPositive(const json& v, const std::string& where)
{
    if (!v.is_number()) throw Fail{where + ": must be a number above 0, not " + Dump(v)};
    const double d = v.get<double>();
    if (!std::isfinite(d) || !(d > 0)) throw Fail{where + ": must be a finite number above 0, not " + Dump(v)};
    return d;
}

ExperimentAxis ParseAxisKey(const json& keyValue, const std::string& where)
{
    if (!keyValue.is_string()) throw Fail{where + ": must be a string, not " + Offending(keyValue)};
    ExperimentAxis a;
    a.key = keyValue.get<std::string>();
    std::string field = a.key;
    if (a.key.rfind("sources[", 0) == 0) {
        const size_t close = a.key.find("].", 8);
        const std::string digits = close == std::string::npos ? "" : a.key.substr(8, close - 8);
        const bool number = !digits.empty() && digits.size() <= 9 &&
                            digits.find_first_not_of("0123456789") == std::string::npos &&
                            (digits == "0" || digits[0] != '0');
        if (!number)
            throw Fail{where + " " + Dump(keyValue) + ": not an axis key (sources[N].KEY with N a whole number)"};
        a.entry = std::stoll(digits);
        field = a.key.substr(close + 2);
    }
    bool known = false;
    for (const char* k : kSourceKeys) known = known || field == k;
    if (a.entry < 0)
        for (const char* k : kWholeKeys) known = known || field == k;
    if (!known) throw Fail{where + " " + Dump(keyValue) + ": not an axis key"};
    a.field = field;
    return a;
}

// Sets one axis value on a scenario in canonical form; lambda_scale multiplies.
void ApplyValue(ordered_json& sc, const ExperimentAxis& a, const json& v, double& length)
{
    if (a.field == "length") {
        length = v.get<double>();
        return;
    }
    if (a.field == "default_protocol" || a.field == "use_builtin") {
        sc[a.field] = v;
        return;
    }
    ordered_json& sources = sc["sources"];
    const bool reservation = IsReservationKey(a.field);
    for (size_t e = 0; e < sources.size(); ++e) {
        if (a.entry >= 0 && static_cast<size_t>(a.entry) != e) continue;
        ordered_json& entry = sources[e];
        if (a.entry < 0 && reservation && entry["type"] != "reserve_poisson") continue;
        if (a.field == "lambda_scale")
            entry["lambda"] = entry["lambda"].get<double>() * v.get<double>();
        else
            entry[a.field] = v;
    }
}

bool ParseCanonical(const ordered_json& sc, Scenario& out, std::string& error)
{
    auto parsed = ParseScenario(sc.dump(-1, ' ', false, json::error_handler_t::replace), error);
    if (!parsed) return false;
    out = std::move(*parsed);
    return true;
}

void CheckAxes(Experiment& x)
{
    const size_t entries = x.scenario.sources.size();
    bool anyReserve = false;
    for (const ScenarioSource& s : x.scenario.sources) anyReserve = anyReserve || s.type == "reserve_poisson";
    for (size_t i = 0; i < x.axes.size(); ++i) {
        const ExperimentAxis& a = x.axes[i];
        const std::string where = "vary[" + std::to_string(i) + "] \"" + QuoteForMessage(a.key) + "\"";
        if (a.entry >= 0 && static_cast<size_t>(a.entry) >= entries)
            throw Fail{where + ": the scenario has " + std::to_string(entries) + " source entries"};
        if (a.entry < 0 && a.field != "length" && a.field != "default_protocol" && a.field != "use_builtin") {
            if (entries == 0) throw Fail{where + ": the scenario has no source entry to apply it to"};
            if (IsReservationKey(a.field) && !anyReserve)
                throw Fail{where + ": the scenario has no \"reserve_poisson\" entry to apply it to"};
        }
        for (const json& v : a.values) {
            const std::string at = where + " value " + Dump(v);
            if (a.field == "length") {
                GetPositive(v, at);
                continue;
            }
            if (a.field == "lambda_scale") {
                GetPositive(v, at);
                continue;  // checked with the lambdas below
            }
            ordered_json sc = x.base;
            double length = x.length;
            ApplyValue(sc, a, v, length);
            Scenario ignored;
            std::string error;
            if (!ParseCanonical(sc, ignored, error)) throw Fail{at + ": " + error};
        }
    }
    // A scaled lambda must stay finite and above 0. Multiplying by positive
    // numbers keeps order, so the extremes of every entry's lambda come from
    // the extremes of its candidate values.
    for (size_t e = 0; e < entries; ++e) {
        double lo = x.scenario.sources[e].lambda, hi = lo;
        for (const ExperimentAxis& a : x.axes) {
            if (a.field != "lambda" || (a.entry >= 0 && static_cast<size_t>(a.entry) != e)) continue;
            lo = hi = a.values[0].get<double>();
            for (const json& v : a.values) {
                lo = std::min(lo, v.get<double>());
                hi = std::max(hi, v.get<double>());
            }
        }
        for (size_t i = 0; i < x.axes.size(); ++i) {
            const ExperimentAxis& a = x.axes[i];
            if (a.field != "lambda_scale" || (a.entry >= 0 && static_cast<size_t>(a.entry) != e)) continue;
            const json* vlo = &a.values[0];
            const json* vhi = &a.values[0];
            for (const json& v : a.values) {
                if (v.get<double>() < vlo->get<double>()) vlo = &v;
                if (v.get<double>() > vhi->get<double>()) vhi = &v;
            }
            const double unscaled = hi;
            lo *= vlo->get<double>();
            hi *= vhi->get<double>();
            const std::string where = "vary[" + std::to_string(i) + "] \"" + QuoteForMessage(a.key) + "\" value ";
            const std::string lambda = ": sources[" + std::to_string(e) + "].lambda: ";
            if (!(lo > 0)) throw Fail{where + Dump(*vlo) + lambda + "must be above 0, not " + Dump(json(lo))};
            if (!std::isfinite(hi))
                throw Fail{where + Dump(*vhi) + lambda + "must be a finite number, not " + Dump(json(unscaled)) +
                           " x " + Dump(*vhi)};
        }
    }
}

uint64_t Fnv1a64(const std::string& text)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// n * k for n in decimal digits: the count of tasks of any experiment, as it
// may pass 2^64 by far.
std::string TimesDecimal(const std::string& n, uint64_t k)
{
    std::string out;
    uint64_t carry = 0;  // below 10 k, k a count of values far below 2^60
    for (size_t i = n.size(); i-- > 0;) {
        carry += static_cast<uint64_t>(n[i] - '0') * k;
        out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(carry % 10)));
        carry /= 10;
    }
    for (; carry > 0; carry /= 10) out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(carry % 10)));
    const size_t first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
}

std::string TooManyTasks(const Experiment& x)
{
    std::string count = "1", product;
    for (const ExperimentAxis& a : x.axes) {
        count = TimesDecimal(count, a.values.size());
        product += std::to_string(a.values.size()) + " x ";
    }
    count = TimesDecimal(count, x.replications);
    return "vary, replications: " + product + std::to_string(x.replications) + " replications make " + count +
           " tasks, more than " + std::to_string(kMaxTasks);
}

// Far deeper than any experiment, whose inline scenario's values lie four
// levels down; a limit keeps a file of brackets from building a tree of
// millions of levels.
constexpr int kMaxDepth = 32;

Experiment ParseRoot(const json& root, const std::string& baseDir)
{
    if (!root.is_object()) throw Fail{"the experiment must be a JSON object, not " + Offending(root)};
    Experiment x;
    if (!root.contains("scenario")) throw Fail{"scenario: is required (a scenario file or an inline scenario object)"};
    // The scenario first: its runs and seed are defaults of the experiment.
    const json& scv = root["scenario"];
    std::string error;
    if (scv.is_string()) {
        fs::path p = fs::u8path(scv.get<std::string>());
        if (p.is_relative() && !baseDir.empty()) p = fs::u8path(baseDir) / p;
        auto sc = LoadScenarioFile(p.string(), error);
        if (!sc) throw Fail{"scenario: " + error};
        x.scenario = std::move(*sc);
        x.scenarioPath = p.string();
    } else if (scv.is_object()) {
        auto sc = ParseScenario(scv.dump(-1, ' ', false, json::error_handler_t::replace), error);
        if (!sc) throw Fail{"scenario." + error};
        x.scenario = std::move(*sc);
    } else {
        throw Fail{"scenario: must be a file name or a scenario object, not " + Offending(scv)};
    }
    x.base = ordered_json::parse(ScenarioToJson(x.scenario));
    x.length = x.scenario.runs.empty() ? 1500000.0 : x.scenario.runs[0];
    x.seed = x.scenario.seed.value_or(1);

    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string& key = it.key();
        const json& v = it.value();
        if (key == "scenario") {
        } else if (key == "length") {
            x.length = GetPositive(v, "length");
        } else if (key == "replications") {
            x.replications = static_cast<uint32_t>(GetInteger(v, "replications", 1, 10000));
        } else if (key == "seed") {
            x.seed = static_cast<uint32_t>(GetInteger(v, "seed", 0, 4294967295LL));
        } else if (key == "vary") {
            if (!v.is_array()) throw Fail{"vary: must be an array of axes, not " + Offending(v)};
            if (v.size() > 8) throw Fail{"vary: at most 8 axes, not " + std::to_string(v.size())};
            for (size_t i = 0; i < v.size(); ++i) {
                const std::string where = "vary[" + std::to_string(i) + "]";
                const json& ax = v[i];
                if (!ax.is_object())
                    throw Fail{where + ": must be an object {\"key\": ..., \"values\": [...]}, not " + Offending(ax)};
                for (auto f = ax.begin(); f != ax.end(); ++f)
                    if (f.key() != "key" && f.key() != "values")
                        throw Fail{where + "." + QuoteForMessage(f.key()) + ": unknown field"};
                if (!ax.contains("key")) throw Fail{where + ".key: is required"};
                ExperimentAxis a = ParseAxisKey(ax["key"], where + ".key");
                for (const ExperimentAxis& b : x.axes)
                    if (b.key == a.key) throw Fail{where + ".key \"" + QuoteForMessage(a.key) + "\": appears twice"};
                if (!ax.contains("values"))
                    throw Fail{where + ".values (\"" + QuoteForMessage(a.key) + "\"): is required"};
                const json& values = ax["values"];
                if (!values.is_array() || values.empty())
                    throw Fail{where + ".values (\"" + QuoteForMessage(a.key) +
                               "\"): must be a non-empty array of values, not " + Offending(values)};
                for (const json& val : values) a.values.push_back(val);
                x.axes.push_back(std::move(a));
            }
        } else {
            throw Fail{QuoteForMessage(key) + ": unknown field"};
        }
    }
    x.points = 1;
    bool tooMany = false;
    for (const ExperimentAxis& a : x.axes) {
        tooMany = tooMany || __builtin_mul_overflow(x.points, a.values.size(), &x.points);
    }
    tooMany = tooMany || __builtin_mul_overflow(x.points, x.replications, &x.tasks) || x.tasks > kMaxTasks;
    if (tooMany) throw Fail{TooManyTasks(x)};
    CheckAxes(x);

    // Canonical text: sorted keys, every default resolved, the scenario inlined.
    json canon;
    canon["scenario"] = json::parse(x.base.dump());
    canon["length"] = x.length;
    canon["replications"] = x.replications;
    canon["seed"] = x.seed;
    json vary = json::array();
    for (const ExperimentAxis& a : x.axes) vary.push_back({{"key", a.key}, {"values", a.values}});
    canon["vary"] = vary;
    x.canonical = canon.dump(-1, ' ', false, json::error_handler_t::replace);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a64(x.canonical)));
    x.id = hex;
    return x;
}

}  // namespace

std::optional<Experiment> ParseExperiment(const std::string& text, const std::string& baseDir, std::string& error)
{
    const auto parse = [&]() -> std::optional<Experiment> {
        error = FindNulByte(text);
        if (!error.empty()) return std::nullopt;
        json root;
        try {
            root = json::parse(text, [](int depth, json::parse_event_t, json&) {
                if (depth > kMaxDepth)
                    throw Fail{"not valid JSON: nested more than " + std::to_string(kMaxDepth) +
                               " levels deep, far deeper than an experiment"};
                return true;
            });
        } catch (const json::exception& e) {
            error = QuoteForMessage("not valid JSON: " + JsonFaultText(e), 300);
            return std::nullopt;
        }
        return ParseRoot(root, baseDir);
    };
    try {
        return CatchInputFaults<Experiment>("the experiment", 300, error, parse);
    } catch (const std::exception& e) {
        // Whatever else the standard library throws is a refusal too.
        error = QuoteForMessage(e.what(), 300);
    }
    return std::nullopt;
}

std::optional<Experiment> ReadExperimentFile(const std::string& path, std::string& error)
{
    std::string text;
    try {
        if (!ReadInputFile(path, kMaxExperimentBytes, text, error)) return std::nullopt;
        std::string dir;
        try {
            dir = fs::u8path(path).parent_path().string();
        } catch (const std::exception&) {
        }
        std::string inner;
        auto x = ParseExperiment(text, dir, inner);
        if (!x) error = QuotedPath(path) + ": " + inner;
        return x;
    } catch (const std::bad_alloc&) {
        error = QuotedPath(path) + ": not enough memory to read it";
    }
    return std::nullopt;
}

uint64_t TaskCount(const Experiment& x) { return x.tasks; }
std::string ExperimentId(const Experiment& x) { return x.id; }

std::vector<std::string> AxisKeys(const Experiment& x)
{
    std::vector<std::string> keys;
    for (const ExperimentAxis& a : x.axes) keys.push_back(a.key);
    return keys;
}

uint64_t SplitMix64(uint64_t x)
{
    uint64_t z = x + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t ReplicationState(uint32_t seed, uint64_t r)
{
    if (r == 0) return seed;
    return static_cast<uint32_t>(SplitMix64((static_cast<uint64_t>(seed) << 32) + r));
}

TaskPlace PlaceOfTask(const Experiment& x, uint64_t task)
{
    TaskPlace p;
    p.point = task / x.replications;
    p.replication = static_cast<uint32_t>(task % x.replications);
    p.state = ReplicationState(x.seed, p.replication);
    return p;
}

std::vector<size_t> PointIndices(const Experiment& x, uint64_t point)
{
    std::vector<size_t> idx(x.axes.size());
    for (size_t i = x.axes.size(); i-- > 0;) {
        const size_t n = x.axes[i].values.size();
        idx[i] = static_cast<size_t>(point % n);
        point /= n;
    }
    return idx;
}

ordered_json PointValues(const Experiment& x, uint64_t point)
{
    ordered_json values = ordered_json::object();
    const std::vector<size_t> idx = PointIndices(x, point);
    for (size_t i = 0; i < x.axes.size(); ++i) values[x.axes[i].key] = x.axes[i].values[idx[i]];
    return values;
}

bool PointScenario(const Experiment& x, uint64_t point, Scenario& scenario, double& length, std::string& error)
{
    ordered_json sc = x.base;
    length = x.length;
    const std::vector<size_t> idx = PointIndices(x, point);
    for (size_t i = 0; i < x.axes.size(); ++i)
        if (x.axes[i].field != "lambda_scale") ApplyValue(sc, x.axes[i], x.axes[i].values[idx[i]], length);
    for (size_t i = 0; i < x.axes.size(); ++i)
        if (x.axes[i].field == "lambda_scale") ApplyValue(sc, x.axes[i], x.axes[i].values[idx[i]], length);
    return ParseCanonical(sc, scenario, error);
}
