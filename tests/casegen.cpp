#include "casegen.h"

#include <algorithm>
#include <stdexcept>

#include "protocols/protocolmanager.h"
#include "scenario/experiment.h"
#include "scenario/jsoninput.h"
#include "scenario/scenario.h"
#include "scenario/sourcefields.h"

namespace casegen {

namespace {

// The name of a whole-scenario default that names no protocol, and the
// entry's "use the default" protocol: both valid wherever a kind is.
const char* const kNoDefault = "none";

const char* const kLambdaScale = "lambda_scale";

// Run lengths that keep a case to a few thousand events.
double DrawLength(Draws& d)
{
    if (d.Chance(0.3)) return static_cast<double>(20 + d.Below(380));
    return 20 + d.Unit() * 380;
}

bool Holds(const SourceField& f, const Json& v)
{
    ScenarioSource entry;
    if (f.reservationOnly) entry.type = kReservePoissonType;
    try {
        SetSourceField(entry, f, ReadSourceField(f, nlohmann::json::parse(v.dump()), "value"));
    } catch (const InputFault&) {
        return false;
    }
    return CheckSourceField(entry, f, "value").empty();
}

// A protocol name: mostly a kind the manager serves, now and then the name
// that means "none given here".
Json DrawProtocol(Draws& d, const char* none)
{
    if (d.Chance(0.05)) return none;
    return d.Pick(ServedProtocolKinds());
}

// A value the table accepts for the field, near its default: its bounds
// alone would make runs of millions of events. The only text field names a
// protocol.
Json DrawFieldValue(const SourceField& f, Draws& d)
{
    switch (f.kind) {
    case FieldKind::kFlag: return d.Chance(0.5);
    case FieldKind::kText: return DrawProtocol(d, f.textByDefault);
    case FieldKind::kInteger: {
        if (d.Chance(0.02)) return f.hi;
        if (d.Chance(0.1)) return f.lo;
        const int64_t byDefault = static_cast<int64_t>(f.byDefault);
        const int64_t top = std::min<int64_t>(f.hi, f.lo + 2 * (byDefault - f.lo) + 4);
        return f.lo + static_cast<int64_t>(d.Below(static_cast<uint64_t>(top - f.lo + 1)));
    }
    case FieldKind::kNumber: {
        const double scales[] = {0.25, 0.5, 1, 1.5, 2};
        for (int tries = 0; tries < 20; ++tries) {
            double v = f.byDefault;
            switch (d.Below(4)) {
            case 0: v = f.byDefault * scales[d.Below(5)]; break;
            case 1: v = f.byDefault * 2 * d.Unit(); break;
            case 2: v = d.Unit(); break;
            default: v = static_cast<double>(d.Below(3)) / 2; break;
            }
            if (Holds(f, v)) return v;
        }
        return f.byDefault;
    }
    }
    return nullptr;
}

// A value the scenario's setting accepts, near its default (a long delay
// would only make every carrier-sense attempt collide).
Json DrawSettingValue(const SettingField& f, Draws& d)
{
    const double scales[] = {0, 0.5, 1, 2, 10};
    for (int tries = 0; tries < 20; ++tries) {
        const double v = d.Chance(0.5) ? f.byDefault * scales[d.Below(5)] : d.Unit();
        if (!f.refusal(v)) return v;
    }
    return f.byDefault;
}

Json DrawEntry(Draws& d)
{
    Json e = Json::object();
    const bool reservation = d.Chance(0.4);
    e["type"] = reservation ? kReservePoissonType : kPoissonType;
    for (const SourceField& f : SourceFields()) {
        if (f.reservationOnly && !reservation) continue;
        if (d.Chance(0.6)) e[f.key] = DrawFieldValue(f, d);
    }
    // Now and then a protocol no kind serves: a valid file whose runs are refused.
    if (d.Chance(0.02)) e["protocol"] = "unserved";
    return e;
}

Json DrawScenario(Draws& d)
{
    Json sc = Json::object();
    if (d.Chance(0.9)) sc["default_protocol"] = DrawProtocol(d, kNoDefault);
    if (d.Chance(0.3)) sc["use_builtin"] = d.Chance(0.5);
    if (d.Chance(0.2)) sc["dsusec"] = 1 + d.Below(100);
    for (const SettingField& f : SettingFields())
        if (d.Chance(0.3)) sc[f.key] = DrawSettingValue(f, d);
    // Always runs of their own: the default length would make a case of
    // millions of events.
    Json runs = Json::array();
    for (uint64_t n = 1 + d.Below(3); n > 0; --n) runs.push_back(DrawLength(d));
    sc["runs"] = runs;
    if (d.Chance(0.5)) sc["seed"] = d.Next() & 0xFFFFFFFFu;
    Json sources = Json::array();
    for (uint64_t n = d.Chance(0.03) ? 0 : 1 + d.Below(4); n > 0; --n) sources.push_back(DrawEntry(d));
    sc["sources"] = sources;
    return sc;
}

bool IsReservation(const Json& entry) { return entry["type"] == kReservePoissonType; }

// The values of an axis key over a scenario; the key is a whole-scenario
// key, a source key or lambda_scale (without "sources[N].").
Json DrawAxisValue(const std::string& field, Draws& d)
{
    if (field == "length") return DrawLength(d);
    if (field == kLambdaScale) return d.Chance(0.5) ? Json(0.25 * static_cast<double>(1 + d.Below(12))) : Json(0.1 + 2 * d.Unit());
    if (const SourceField* f = FindSourceField(field)) return DrawFieldValue(*f, d);
    if (const SettingField* f = FindSettingField(field)) return DrawSettingValue(*f, d);
    const std::optional<FieldKind> kind = AxisValueKind(field);
    if (kind == FieldKind::kText) return DrawProtocol(d, kNoDefault);
    if (kind == FieldKind::kFlag) return d.Chance(0.5);
    throw std::logic_error("the case generator has no values for the axis key " + field);
}

Json DrawValues(const std::string& field, size_t n, Draws& d, bool distinct)
{
    Json values = Json::array();
    for (int tries = 0; values.size() < n && tries < 50; ++tries) {
        const Json v = DrawAxisValue(field, d);
        if (distinct && std::find(values.begin(), values.end(), v) != values.end()) continue;
        values.push_back(v);
    }
    return values;
}

bool IsWholeKey(const std::string& key) { return key != kLambdaScale && !FindSourceField(key); }

// The keys an axis may vary over this scenario, in every form that applies.
std::vector<std::string> AxisKeysOver(const Json& scenario)
{
    const Json& entries = scenario["sources"];
    bool anyReservation = false;
    for (const Json& e : entries) anyReservation = anyReservation || IsReservation(e);
    std::vector<std::string> keys;
    for (const std::string& key : AxisKeyNames()) {
        if (IsWholeKey(key)) {
            keys.push_back(key);
            continue;
        }
        const SourceField* f = FindSourceField(key);
        const bool reservationOnly = f && f->reservationOnly;
        if (entries.empty() || (reservationOnly && !anyReservation)) continue;
        keys.push_back(key);
        for (size_t i = 0; i < entries.size(); ++i)
            if (!reservationOnly || IsReservation(entries[i])) keys.push_back("sources[" + std::to_string(i) + "]." + key);
    }
    return keys;
}

std::string FieldOf(const std::string& key, long long& entry)
{
    entry = -1;
    if (key.rfind("sources[", 0) != 0) return key;
    const size_t close = key.find("].");
    entry = std::stoll(key.substr(8, close - 8));
    return key.substr(close + 2);
}

std::string FileName(const std::string& key)
{
    std::string name;
    for (char c : key) name += (c == '[' || c == ']' || c == '.') ? '_' : c;
    while (name.find("__") != std::string::npos) name.erase(name.find("__"), 1);
    return name;
}

uint64_t KeySeed(const std::string& key)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    return h;
}

void Apply(Json& sc, double& length, const std::string& key, const Json& v)
{
    long long only = -1;
    const std::string field = FieldOf(key, only);
    if (field == "length") {
        length = v.get<double>();
        return;
    }
    if (IsWholeKey(field)) {
        sc[field] = v;
        return;
    }
    const SourceField* f = FindSourceField(field);
    Json& entries = sc["sources"];
    for (size_t i = 0; i < entries.size(); ++i) {
        Json& e = entries[i];
        if (only >= 0 ? static_cast<size_t>(only) != i : (f && f->reservationOnly && !IsReservation(e))) continue;
        if (f) {
            e[field] = v;
        } else {
            const double lambda = e.contains("lambda") ? e["lambda"].get<double>() : FindSourceField("lambda")->byDefault;
            e["lambda"] = lambda * v.get<double>();
        }
    }
}

}  // namespace

uint64_t Draws::Next()
{
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Case DrawCase(uint64_t seed)
{
    Draws d(seed);
    Case c;
    c.scenario = DrawScenario(d);
    if (d.Chance(0.4))
        for (uint64_t n = 1 + d.Below(3); n > 0; --n) c.until.push_back(DrawLength(d));

    Json& x = c.experiment;
    x = Json::object();
    x["scenario"] = d.Chance(0.5) ? Json("scenario.json") : c.scenario;
    if (d.Chance(0.5)) x["length"] = DrawLength(d);
    if (d.Chance(0.6)) x["replications"] = 1 + d.Below(3);
    if (d.Chance(0.5)) x["seed"] = d.Next() & 0xFFFFFFFFu;
    std::vector<std::string> keys = AxisKeysOver(c.scenario);
    Json vary = Json::array();
    for (uint64_t n = d.Below(4); n > 0 && !keys.empty(); --n) {
        const size_t k = static_cast<size_t>(d.Below(keys.size()));
        long long entry = -1;
        const std::string field = FieldOf(keys[k], entry);
        vary.push_back({{"key", keys[k]}, {"values", DrawValues(field, 1 + d.Below(3), d, false)}});
        keys.erase(keys.begin() + static_cast<long>(k));
    }
    if (!vary.empty() || d.Chance(0.5)) x["vary"] = vary;
    return c;
}

Json AxisScenario()
{
    const std::vector<std::string>& kinds = ServedProtocolKinds();
    const auto kind = [&](size_t i) { return kinds[i % kinds.size()]; };
    Json sc = {{"default_protocol", kind(2)}, {"runs", {900.5, 400}}, {"seed", 5}};
    sc["sources"] = {
        {{"type", kPoissonType}, {"count", 3}, {"lambda", 0.02}, {"slotted", true}, {"alpha", true}},
        {{"type", kReservePoissonType}, {"count", 2}, {"lambda", 0.01}, {"protocol", kind(3)}, {"reserve_prob", 0.3}},
        {{"type", kPoissonType}, {"count", 2}, {"lambda", 0.015}, {"protocol", kind(4)}},
    };
    return sc;
}

std::vector<AxisCase> AxisCases()
{
    const Json scenario = AxisScenario();
    std::vector<AxisCase> out;
    for (const std::string& key : AxisKeysOver(scenario)) {
        long long entry = -1;
        const std::string field = FieldOf(key, entry);
        // One sources[N] form a key: the last entry it applies to.
        if (entry >= 0) {
            const std::string next = "sources[" + std::to_string(entry + 1) + "]." + field;
            const std::vector<std::string> all = AxisKeysOver(scenario);
            if (std::find(all.begin(), all.end(), next) != all.end()) continue;
        }
        Draws d(KeySeed(key));
        Json values = DrawValues(field, 2, d, true);
        Json x = {{"scenario", "scenario.json"}, {"replications", 2}, {"seed", 9}};
        x["vary"] = Json::array({{{"key", key}, {"values", values}}});
        out.push_back({FileName(key), x});
    }
    return out;
}

uint64_t PointCount(const Json& experiment)
{
    uint64_t n = 1;
    if (experiment.contains("vary"))
        for (const Json& a : experiment["vary"]) n *= a["values"].size();
    return n;
}

Json PointScenario(const Json& experiment, const Json& scenario, uint64_t point)
{
    Json sc = experiment["scenario"].is_object() ? experiment["scenario"] : scenario;
    if (!sc.contains("sources")) sc["sources"] = Json::array();
    double length = 1500000;
    if (experiment.contains("length"))
        length = experiment["length"].get<double>();
    else if (sc.contains("runs") && !sc["runs"].empty())
        length = sc["runs"][0].get<double>();
    if (experiment.contains("seed")) sc["seed"] = experiment["seed"];
    const Json vary = experiment.contains("vary") ? experiment["vary"] : Json::array();
    std::vector<Json> values(vary.size());
    for (size_t i = vary.size(); i-- > 0;) {
        const size_t n = vary[i]["values"].size();
        values[i] = vary[i]["values"][point % n];
        point /= n;
    }
    for (int scaling = 0; scaling < 2; ++scaling)
        for (size_t i = 0; i < vary.size(); ++i) {
            long long entry = -1;
            const std::string key = vary[i]["key"].get<std::string>();
            if ((FieldOf(key, entry) == kLambdaScale) == (scaling == 1)) Apply(sc, length, key, values[i]);
        }
    sc["runs"] = {length};
    return sc;
}

}  // namespace casegen
