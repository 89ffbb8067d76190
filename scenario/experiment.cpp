#include "experiment.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "inputfile.h"
#include "jsoninput.h"
#include "protocols/protocolmanager.h"
#include "sources/datasource.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using Fail = InputFault;

// Matched ahead of the source field lookup in ParseAxisKey, and listed right after "lambda" by
// AxisKeyNames.
const char* const kLambdaScale = "lambda_scale";

// The keys of the whole scenario an axis may vary, besides the source fields.
struct WholeKey {
    const char* key;
    AxisTarget target;
};
// ParseAxisKey accepts these only without a "sources[N]." prefix.
const WholeKey kWholeKeys[] = {
    {"default_protocol", AxisTarget::kDefaultProtocol},
    {"use_builtin", AxisTarget::kUseBuiltin},
    {"length", AxisTarget::kLength},
};

std::string Dump(const json& v, size_t limit = 120)
{
    // The replace handler keeps invalid UTF-8 in a value from throwing while its own refusal is
    // being worded.
    return QuoteForMessage(v.dump(-1, ' ', false, json::error_handler_t::replace), limit);
}

// What a value of the wrong kind is, and the value itself.
std::string Offending(const json& v) { return JsonKind(v, false) + " " + Dump(v, 60); }

int64_t GetInteger(const json& v, const std::string& where, int64_t lo, int64_t hi)
{
    // The unsigned test comes first because a number above the int64 range would wrap in
    // get<int64_t>: 18446744073709551615 would read as -1. hi is cast to unsigned, so it must not
    // be negative. A float such as 3.0 is refused, whole or not.
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(hi)) ||
        v.get<int64_t>() < lo || v.get<int64_t>() > hi)
        throw Fail{IntegerRangeRefusal(where, lo, hi, Dump(v))};
    return v.get<int64_t>();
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
    a.field = field;
    bool known = false;
    if (field == kLambdaScale) {
        a.target = AxisTarget::kLambdaScale;
        known = true;
    } else if ((a.source = FindSourceField(field))) {
        a.target = AxisTarget::kSourceField;
        known = true;
    }
    if (a.entry < 0)
        for (const WholeKey& w : kWholeKeys)
            if (field == w.key) {
                a.target = w.target;
                known = true;
            }
    if (a.entry < 0 && (a.setting = FindSettingField(field))) {
        a.target = AxisTarget::kSetting;
        known = true;
    }
    if (!known) throw Fail{where + " " + Dump(keyValue) + ": not an axis key"};
    return a;
}

// An explicit index selects exactly that entry, whatever its kind. Without one, a field only
// reservations have passes over the other entries, and any other field applies to them all.
bool AppliesTo(const ExperimentAxis& a, const ScenarioSource& entry, size_t e)
{
    if (a.entry >= 0) return static_cast<size_t>(a.entry) == e;
    return !(a.source && a.source->reservationOnly) || entry.IsReservation();
}

bool OnSources(const ExperimentAxis& a)
{
    return a.target == AxisTarget::kSourceField || a.target == AxisTarget::kLambdaScale;
}

// Sets one axis value on a scenario; lambda_scale multiplies.
void ApplyValue(Scenario& sc, const ExperimentAxis& a, const FieldValue& v, double& length)
{
    switch (a.target) {
    case AxisTarget::kLength: length = v.number; return;
    case AxisTarget::kDefaultProtocol: sc.defaultProtocol = v.text; return;
    case AxisTarget::kUseBuiltin: sc.useBuiltin = v.flag; return;
    case AxisTarget::kSetting: sc.*a.setting->number = v.number; return;
    case AxisTarget::kSourceField:
    case AxisTarget::kLambdaScale: break;
    }
    for (size_t e = 0; e < sc.sources.size(); ++e) {
        ScenarioSource& entry = sc.sources[e];
        if (!AppliesTo(a, entry, e)) continue;
        if (a.target == AxisTarget::kLambdaScale)
            entry.lambda *= v.number;
        else
            SetSourceField(entry, *a.source, v);
    }
}

// A protocol an axis gives must be one some kind serves, or the name that
// leaves it to the default: a scenario file may name any, and has its runs
// refused, but an experiment would only have every task of that value refused.
void CheckServed(const std::string& name, const std::string& unnamed, const std::string& at)
{
    if (name == unnamed || IsServedProtocol(name)) return;
    std::string kinds;
    for (const std::string& k : ServedProtocolKinds()) kinds += k + ", ";
    throw Fail{at + ": no protocol kind serves \"" + QuoteForMessage(name, 60) + "\" (" + kinds + "or \"" + unnamed +
               "\")"};
}

// One value of an axis read as the scenario file reads it. A source key is
// read at `field`, the first entry it applies to ("sources[0].lambda"),
// which a refusal names after where the value is ("vary[1] "lambda" value -1").
FieldValue ReadValue(const ExperimentAxis& a, const json& v, const std::string& where, const std::string& field,
                     bool fieldHeld)
{
    // Messages are made only for a refusal: an axis may have a million values.
    const auto at = [&] { return where + " value " + Dump(v); };
    FieldValue out;
    if (a.target == AxisTarget::kLength || a.target == AxisTarget::kLambdaScale) {
        out.number = v.is_number() ? v.get<double>() : 0;
        if (!(std::isfinite(out.number) && out.number > 0)) GetPositive(v, at());
        return out;
    }
    try {
        if (a.target == AxisTarget::kDefaultProtocol) {
            out.text = ReadScenarioText(v, a.field);
            CheckServed(out.text, Scenario().defaultProtocol, a.field);
        } else if (a.target == AxisTarget::kUseBuiltin) {
            out.flag = ReadScenarioFlag(v, a.field);
        } else if (a.target == AxisTarget::kSetting) {
            out.number = ReadSettingField(*a.setting, v, a.field);
        } else {
            if (!fieldHeld) throw Fail{field + ": only a \"reserve_poisson\" source has this field"};
            out = ReadSourceField(*a.source, v, field);
            if (a.source == FindSourceField("protocol")) CheckServed(out.text, a.source->textByDefault, field);
        }
    } catch (const InputFault& f) {
        throw Fail{at() + ": " + f.message};
    }
    return out;
}

std::string AxisName(const Experiment& x, size_t i)
{
    return "vary[" + std::to_string(i) + "] \"" + QuoteForMessage(x.axes[i].key) + "\"";
}

// Every value by itself: its kind, bounds and rule, as the scenario file
// checks the field. Values are kept as the scenario takes them.
void CheckValues(Experiment& x)
{
    const size_t entries = x.scenario.sources.size();
    bool anyReserve = false;
    for (const ScenarioSource& s : x.scenario.sources) anyReserve = anyReserve || s.IsReservation();
    for (size_t i = 0; i < x.axes.size(); ++i) {
        ExperimentAxis& a = x.axes[i];
        const std::string where = AxisName(x, i);
        // Must come before the search below, which would otherwise run past the end of the
        // sources.
        if (a.entry >= 0 && static_cast<size_t>(a.entry) >= entries)
            throw Fail{where + ": the scenario has " + std::to_string(entries) + " source entries"};
        // The search for first needs no bound, since the refusals ahead of it guarantee a match:
        // an index is in range, a plain key has at least one entry, and a reservation field has a
        // reservation entry.
        size_t first = 0;
        if (OnSources(a)) {
            if (entries == 0) throw Fail{where + ": the scenario has no source entry to apply it to"};
            if (a.entry < 0 && a.source && a.source->reservationOnly && !anyReserve)
                throw Fail{where + ": the scenario has no \"reserve_poisson\" entry to apply it to"};
            while (!AppliesTo(a, x.scenario.sources[first], first)) ++first;
        }
        const std::string field = "sources[" + std::to_string(first) + "]." + a.field;
        // Also true for whole-scenario keys and lambda_scale, whose source is null.
        const bool held =
            !(a.source && a.source->reservationOnly) || (first < entries && x.scenario.sources[first].IsReservation());
        // typed runs parallel to values, so one index serves both: the later checks compute with
        // typed[j] and quote values[j] in their messages.
        a.typed.clear();
        a.typed.reserve(a.values.size());
        for (const json& v : a.values) a.typed.push_back(ReadValue(a, v, where, field, held));
    }
}

// The axis that decides a field of each entry: the last that sets it.
std::vector<int> Deciders(const Experiment& x, AxisTarget target, const SourceField* field)
{
    // -1 means no axis sets the field and the base scenario's value stands. Later axes overwrite
    // earlier ones, as they do when PointScenario applies them: with two entries, axes "lambda"
    // then "sources[0].lambda" give {1, 0}.
    std::vector<int> by(x.scenario.sources.size(), -1);
    for (size_t i = 0; i < x.axes.size(); ++i) {
        const ExperimentAxis& a = x.axes[i];
        // Fields are compared by address, so this relies on FindSourceField returning the same
        // pointer for the same key.
        if (a.target != target || a.source != field) continue;
        for (size_t e = 0; e < by.size(); ++e)
            if (AppliesTo(a, x.scenario.sources[e], e)) by[e] = static_cast<int>(i);
    }
    return by;
}

// The population of every point. An entry's count is its deciding axis's
// value, and the axes vary independently, so the largest population has
// every deciding axis at its largest value. When that is too many, the
// message names a point that is: each deciding axis in turn at its first
// value that still passes the limit with the later ones at their largest;
// an axis whose first value does is left unnamed, unless it is the last.
void CheckCounts(const Experiment& x)
{
    const std::vector<int> by = Deciders(x, AxisTarget::kSourceField, FindSourceField("count"));
    // governed[i] is how many entries take their count from axis i, and count[i] the value now
    // assumed for it. With three entries of 10 and an axis "sources[0].count" reaching 500, fixed
    // is 20, governed[0] is 1 and the total 520.
    std::vector<long long> governed(x.axes.size(), 0), count(x.axes.size(), 0);
    long long fixed = 0;
    for (size_t e = 0; e < by.size(); ++e) {
        if (by[e] < 0)
            fixed += x.scenario.sources[e].count;
        else
            ++governed[by[e]];
    }
    auto total = [&] {
        long long t = fixed;
        for (size_t i = 0; i < x.axes.size(); ++i) t += governed[i] * count[i];
        return t;
    };
    std::vector<size_t> deciding;
    for (size_t i = 0; i < x.axes.size(); ++i) {
        // An axis whose every entry is overridden by later axes governs nothing; it can't affect
        // the total and is not named.
        if (governed[i] == 0) continue;
        deciding.push_back(i);
        for (const FieldValue& v : x.axes[i].typed) count[i] = std::max<long long>(count[i], v.integer);
    }
    if (total() <= kMaxScenarioSources) return;
    std::string names;
    for (size_t i : deciding) {
        size_t j = 0;
        // Needs no end test: on entry the total is over the limit with this axis at its largest,
        // so some value breaks out. The count found stays in place, which keeps the total over the
        // limit for the next axis. Were the limit 100, axes {10, 90} and {5, 20} on one entry each
        // would settle at 90 (10 + 20 is only 30), then at 20 (90 + 5 is only 95), and both would
        // be named.
        for (;; ++j) {
            count[i] = x.axes[i].typed[j].integer;
            if (total() > kMaxScenarioSources) break;
        }
        if (j > 0 || (names.empty() && i == deciding.back()))
            names += (names.empty() ? "" : ", ") + AxisName(x, i) + " value " + Dump(x.axes[i].values[j]);
    }
    // Finds the entry at which the population passes the limit. The full sum equals total(), still
    // over the limit here, so the loop throws at the last entry at the latest.
    long long running = 0;
    for (size_t e = 0; e < by.size(); ++e) {
        running += by[e] < 0 ? x.scenario.sources[e].count : count[by[e]];
        if (running > kMaxScenarioSources)
            throw Fail{names + ": " + TooManySources("sources[" + std::to_string(e) + "]")};
    }
}

// Where an axis's smallest and largest number are among its values.
struct Extremes {
    // Indices instead of numbers, so that a message can quote the value as it was written.
    size_t least = 0, most = 0;
};
// Equal numbers keep the first index: {3, 1, 1, 5} gives least 1 and most 3. Text and flag axes
// are scanned as well, but CheckLambdas reads the result for lambda and lambda_scale axes alone.
std::vector<Extremes> NumberExtremes(const Experiment& x)
{
    std::vector<Extremes> out(x.axes.size());
    for (size_t i = 0; i < x.axes.size(); ++i) {
        const std::vector<FieldValue>& t = x.axes[i].typed;
        for (size_t j = 0; j < t.size(); ++j) {
            if (t[j].number < t[out[i].least].number) out[i].least = j;
            if (t[j].number > t[out[i].most].number) out[i].most = j;
        }
    }
    return out;
}

// A scaled lambda must stay finite and above 0, with finite gaps. Scaling by
// positive numbers keeps order (rounding included), so the extremes of every
// entry's lambda come from the extremes of its candidate values.
void CheckLambdas(const Experiment& x)
{
    const std::vector<int> by = Deciders(x, AxisTarget::kSourceField, FindSourceField("lambda"));
    const std::vector<Extremes> ends = NumberExtremes(x);
    for (size_t e = 0; e < by.size(); ++e) {
        // lo and hi bound the entry's lambda over all points. They start from the base lambda or
        // the deciding axis's extremes and are multiplied in axis order, the order PointScenario
        // uses, so rounding agrees. Lambdas {2, 5} with scales {0.1, 3} give 0.2 and 15.
        double lo = x.scenario.sources[e].lambda, hi = lo;
        std::string names;
        if (by[e] >= 0) {
            const ExperimentAxis& a = x.axes[by[e]];
            lo = a.typed[ends[by[e]].least].number;
            hi = a.typed[ends[by[e]].most].number;
            // Only the least value is listed, because names serves the last refusal below, which
            // concerns lo.
            names = AxisName(x, by[e]) + " value " + Dump(a.values[ends[by[e]].least]) + ", ";
        }
        const std::string lambda = ": sources[" + std::to_string(e) + "].lambda: ";
        bool scaled = false;
        for (size_t i = 0; i < x.axes.size(); ++i) {
            const ExperimentAxis& a = x.axes[i];
            if (a.target != AxisTarget::kLambdaScale || !AppliesTo(a, x.scenario.sources[e], e)) continue;
            const size_t vlo = ends[i].least, vhi = ends[i].most;
            // Kept because hi is infinite by the time it is refused; the message shows the two
            // factors instead.
            const double unscaled = hi;
            lo *= a.typed[vlo].number;
            hi *= a.typed[vhi].number;
            const std::string where = AxisName(x, i) + " value ";
            // Positive factors can still underflow: 1e-200 x 1e-200 rounds to 0.
            if (!(lo > 0)) throw Fail{where + Dump(a.values[vlo]) + lambda + "must be above 0, not " + Dump(json(lo))};
            if (!std::isfinite(hi))
                throw Fail{where + Dump(a.values[vhi]) + lambda + "must be a finite number, not " + Dump(json(unscaled)) +
                           " x " + Dump(a.values[vhi])};
            names += where + Dump(a.values[vlo]) + ", ";
            scaled = true;
        }
        // The smallest lambda makes the longest gaps, so testing lo covers the rest. scaled also
        // guarantees that names ends in ", ", which the substr cuts off.
        if (scaled && !GapsAreFinite(lo))
            throw Fail{names.substr(0, names.size() - 2) + lambda +
                       "must be large enough that every gap is a finite time, not " + Dump(json(lo))};
    }
}

// Every point's scenario holds by the scenario file's rules: each value by
// itself, then what values of several axes make together (the population,
// a scaled lambda), over the whole product of the axes without walking it.
void CheckAxes(Experiment& x)
{
    // CheckValues must run first: it fills the typed values the other two read, and proves each
    // index in range.
    CheckValues(x);
    CheckCounts(x);
    CheckLambdas(x);
}

// The experiment id comes from this hash, so changing a constant, or the order of xor and
// multiply, would change the id of every experiment. Bytes are read as unsigned char so that those
// above 127 are not sign-extended.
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
    // Long multiplication from the last digit. For "25" x 4: 5 x 4 = 20 writes 0 and carries 2,
    // then 2 x 4 + 2 = 10 writes 0 and carries 1, and the loop after it writes the 1, giving
    // "100".
    std::string out;
    uint64_t carry = 0;  // below 10 k, k a count of values far below 2^60
    for (size_t i = n.size(); i-- > 0;) {
        carry += static_cast<uint64_t>(n[i] - '0') * k;
        out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(carry % 10)));
        carry /= 10;
    }
    for (; carry > 0; carry /= 10) out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(carry % 10)));
    // Leading zeros are dropped, and a result of zeros alone becomes "0".
    const size_t first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
}

// Recomputes the count as decimal text, since the integer product may have overflowed. Axes of
// 2000 and 3 values with 500 replications read "2000 x 3 x 500 replications make 3000000 tasks".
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

// The experiment's scenario: a file, an object inline, or one given.
void ReadScenarioOf(Experiment& x, const json& root, const std::string& baseDir, const Scenario* given)
{
    std::string error;
    // A given scenario takes precedence, and a "scenario" key in root is then not looked at.
    if (given) {
        error = CheckScenario(*given);
        if (!error.empty()) throw Fail{"scenario." + error};
        x.scenario = *given;
        return;
    }
    if (!root.contains("scenario")) throw Fail{"scenario: is required (a scenario file or an inline scenario object)"};
    const json& scv = root["scenario"];
    if (scv.is_string()) {
        fs::path p = fs::u8path(scv.get<std::string>());
        // A relative name is resolved against the experiment's directory; with no baseDir it is
        // left to the working directory.
        if (p.is_relative() && !baseDir.empty()) p = fs::u8path(baseDir) / p;
        auto sc = LoadScenarioFile(p.string(), error);
        if (!sc) throw Fail{"scenario: " + error};
        x.scenario = std::move(*sc);
        x.scenarioPath = p.string();
    } else if (scv.is_object()) {
        auto sc = ScenarioFromJson(scv, error);
        if (!sc) throw Fail{"scenario." + error};
        x.scenario = std::move(*sc);
    } else {
        throw Fail{"scenario: must be a file name or a scenario object, not " + Offending(scv)};
    }
}

ExperimentAxis ReadAxis(const Experiment& x, const json& ax, const std::string& where)
{
    if (!ax.is_object())
        throw Fail{where + ": must be an object {\"key\": ..., \"values\": [...]}, not " + Offending(ax)};
    // Unknown fields are refused before missing ones, so a misspelt "value" is reported by its own
    // name instead of as a missing "values".
    for (auto f = ax.begin(); f != ax.end(); ++f)
        if (f.key() != "key" && f.key() != "values")
            throw Fail{where + "." + QuoteForMessage(f.key()) + ": unknown field"};
    if (!ax.contains("key")) throw Fail{where + ".key: is required"};
    ExperimentAxis a = ParseAxisKey(ax["key"], where + ".key");
    // x.axes holds the axes read so far. Keys are compared as written, so "lambda" and
    // "sources[0].lambda" may stand together; Deciders settles which one wins.
    for (const ExperimentAxis& b : x.axes)
        if (b.key == a.key) throw Fail{where + ".key \"" + QuoteForMessage(a.key) + "\": appears twice"};
    if (!ax.contains("values")) throw Fail{where + ".values (\"" + QuoteForMessage(a.key) + "\"): is required"};
    const json& values = ax["values"];
    // PointIndices divides by the number of values, so an empty axis must not get through.
    if (!values.is_array() || values.empty())
        throw Fail{where + ".values (\"" + QuoteForMessage(a.key) + "\"): must be a non-empty array of values, not " +
                   Offending(values)};
    a.values.reserve(values.size());
    for (const json& val : values) a.values.push_back(val);
    return a;
}

void ReadSettings(Experiment& x, const json& root)
{
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string& key = it.key();
        const json& v = it.value();
        // Already read by ReadScenarioOf; the empty branch keeps the key from being refused as
        // unknown.
        if (key == "scenario") {
        } else if (key == "length") {
            x.length = GetPositive(v, "length");
        } else if (key == "replications") {
            // The lower bound of 1 matters beyond this check: PlaceOfTask divides by replications.
            x.replications = static_cast<uint32_t>(GetInteger(v, "replications", 1, 10000));
        } else if (key == "seed") {
            x.seed = static_cast<uint32_t>(GetInteger(v, "seed", 0, 4294967295LL));
        } else if (key == "vary") {
            if (!v.is_array()) throw Fail{"vary: must be an array of axes, not " + Offending(v)};
            if (v.size() > 8) throw Fail{"vary: at most 8 axes, not " + std::to_string(v.size())};
            for (size_t i = 0; i < v.size(); ++i) x.axes.push_back(ReadAxis(x, v[i], "vary[" + std::to_string(i) + "]"));
        } else {
            throw Fail{QuoteForMessage(key) + ": unknown field"};
        }
    }
}

Experiment ParseRoot(const json& root, const std::string& baseDir, const Scenario* given = nullptr)
{
    if (!root.is_object()) throw Fail{"the experiment must be a JSON object, not " + Offending(root)};
    Experiment x;
    // The scenario first: its runs and seed are defaults of the experiment.
    ReadScenarioOf(x, root, baseDir, given);
    // Defaults from the scenario, set before ReadSettings so that the experiment's own "length"
    // and "seed" override them.
    x.length = x.scenario.runs.empty() ? 1500000.0 : x.scenario.runs[0];
    x.seed = x.scenario.seed.value_or(1);
    ReadSettings(x, root);

    x.points = 1;
    bool tooMany = false;
    for (const ExperimentAxis& a : x.axes) {
        // The short circuit stops multiplying at the first overflow, so a wrapped product is not
        // built on further.
        tooMany = tooMany || __builtin_mul_overflow(x.points, a.values.size(), &x.points);
    }
    tooMany = tooMany || __builtin_mul_overflow(x.points, x.replications, &x.tasks) || x.tasks > kMaxTasks;
    // Refusing here also bounds the work in CheckAxes: no axis is empty, so with the tasks within
    // kMaxTasks no single axis has more values than that.
    if (tooMany) throw Fail{TooManyTasks(x)};
    CheckAxes(x);

    // Canonical text: sorted keys, every default resolved, the scenario inlined.
    json canon;
    canon["scenario"] = ScenarioJson<json>(x.scenario);
    canon["length"] = x.length;
    canon["replications"] = x.replications;
    canon["seed"] = x.seed;
    json vary = json::array();
    // Axes stay in file order, as their order decides the task numbering; reordering them gives
    // another id. Values go in as written, so 1 and 1.0 make different texts.
    for (const ExperimentAxis& a : x.axes) vary.push_back({{"key", a.key}, {"values", a.values}});
    canon["vary"] = vary;
    x.canonical = canon.dump(-1, ' ', false, json::error_handler_t::replace);
    // Sixteen digits and the terminator; the format pads short hashes with zeros.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a64(x.canonical)));
    x.id = hex;
    return x;
}

// Runs parse, every fault it throws a refusal in error.
template <typename F>
std::optional<Experiment> CatchExperimentFaults(std::string& error, F&& parse)
{
    try {
        return CatchInputFaults<Experiment>("the experiment", 300, error, parse);
    } catch (const std::exception& e) {
        // Whatever else the standard library throws is a refusal too.
        error = QuoteForMessage(e.what(), 300);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Experiment> ParseExperiment(const std::string& text, const std::string& baseDir, std::string& error)
{
    const auto parse = [&]() -> std::optional<Experiment> {
        json root;
        // Only the parsing is inside this try, so a JSON exception raised later by ParseRoot is
        // not mislabelled as invalid JSON but goes to CatchExperimentFaults.
        try {
            // Far deeper than any experiment, whose inline scenario's values
            // lie four levels down.
            root = ParseLimitedJson<json>(text, kMaxExperimentBytes, "an experiment");
        } catch (const json::exception& e) {
            error = QuoteForMessage("not valid JSON: " + JsonFaultText(e), 300);
            return std::nullopt;
        }
        return ParseRoot(root, baseDir);
    };
    return CatchExperimentFaults(error, parse);
}

std::optional<Experiment> ExperimentFromJson(const json& root, const std::string& baseDir, std::string& error,
                                             const Scenario* scenario)
{
    return CatchExperimentFaults(
        error, [&]() -> std::optional<Experiment> { return ParseRoot(root, baseDir, scenario); });
}

std::optional<Experiment> ReadExperimentFile(const std::string& path, std::string& error)
{
    std::string text;
    try {
        if (!ReadInputFile(path, kMaxExperimentBytes, text, error)) return std::nullopt;
        std::string dir;
        // A path that can't be converted leaves dir empty, and a relative scenario name then
        // counts from the working directory instead of failing the read.
        try {
            dir = fs::u8path(path).parent_path().string();
        } catch (const std::exception&) {
        }
        // Collected apart from error so that the file name can be put in front.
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

const std::vector<std::string>& AxisKeyNames()
{
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const WholeKey& w : kWholeKeys) k.push_back(w.key);
        for (const SettingField& f : SettingFields()) k.push_back(f.key);
        for (const SourceField& f : SourceFields()) {
            k.push_back(f.key);
            if (k.back() == "lambda") k.push_back(kLambdaScale);
        }
        return k;
    }();
    return keys;
}

std::optional<FieldKind> AxisValueKind(const std::string& key)
{
    ExperimentAxis a;
    try {
        a = ParseAxisKey(json(key), "key");
    } catch (const InputFault&) {
        return std::nullopt;
    }
    switch (a.target) {
    case AxisTarget::kDefaultProtocol: return FieldKind::kText;
    case AxisTarget::kUseBuiltin: return FieldKind::kFlag;
    case AxisTarget::kSourceField: return a.source->kind;
    case AxisTarget::kLength:
    case AxisTarget::kSetting:
    case AxisTarget::kLambdaScale: break;
    }
    return FieldKind::kNumber;
}

// Unsigned wrap-around is part of the function. Each step is reversible, so different x give
// different 64-bit results. Changing a constant would change the generator state of replications
// after the first.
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
    // The seed fills the high half and r the low half, so the pairs don't overlap as long as r
    // stays below 2^32.
    return static_cast<uint32_t>(SplitMix64((static_cast<uint64_t>(seed) << 32) + r));
}

// The replications of a point are consecutive tasks: with 3 replications, task 7 is point 2,
// replication 1. The state depends on the replication and not on the point, so all points are run
// from the same set of states.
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
    // Peels off the last axis first, so it varies fastest. With axes of 2 and 3 values, point 4
    // gives 4 % 3 = 1 and 4 / 3 = 1, then 1 % 2 = 1: indices {1, 1}. The decrement inside the test
    // lets the unsigned i reach 0 and copes with no axes.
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
    // Takes the values as written, not the typed ones.
    for (size_t i = 0; i < x.axes.size(); ++i) values[x.axes[i].key] = x.axes[i].values[idx[i]];
    return values;
}

Scenario PointScenario(const Experiment& x, uint64_t point, double& length)
{
    Scenario scenario = x.scenario;
    length = x.length;
    const std::vector<size_t> idx = PointIndices(x, point);
    // Two passes, because setting a lambda would wipe out an earlier scaling: with "lambda_scale"
    // 2 listed before "lambda" 3, a single pass would end at 3 instead of 6. CheckLambdas assumes
    // this order too.
    for (size_t i = 0; i < x.axes.size(); ++i)
        if (x.axes[i].target != AxisTarget::kLambdaScale) ApplyValue(scenario, x.axes[i], x.axes[i].typed[idx[i]], length);
    for (size_t i = 0; i < x.axes.size(); ++i)
        if (x.axes[i].target == AxisTarget::kLambdaScale) ApplyValue(scenario, x.axes[i], x.axes[i].typed[idx[i]], length);
    return scenario;
}
