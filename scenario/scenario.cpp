#include "scenario.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>

#include "core/simulation.h"
#include "sources/random.h"
#include "inputfile.h"
#include "jsoninput.h"
#include "sources/datasource.h"

using nlohmann::json;

namespace {

using Fail = InputFault;

const char* PropagationRefusal(double ms)
{
    return ms >= 0 && ms <= kMaxPropagationMs ? nullptr : "must be from 0 to 10000";
}

const char* PersistenceRefusal(double p) { return p > 0 && p <= 1 ? nullptr : "must be above 0 and at most 1"; }

std::string Describe(const json& v) { return JsonKind(v, true); }

ScenarioSource ParseSource(const json& v, const std::string& where)
{
    if (!v.is_object()) throw Fail{where + ": must be an object, not " + Describe(v)};
    ScenarioSource s;
    // The type is read ahead of the loop because it decides whether the reservation fields are
    // allowed, and the loop meets keys in sorted order, where "type" comes late.
    if (!v.contains("type")) throw Fail{where + ".type: is required (\"poisson\" or \"reserve_poisson\")"};
    s.type = ReadScenarioText(v["type"], where + ".type");
    if (s.type != kPoissonType && s.type != kReservePoissonType)
        throw Fail{where + ".type: must be \"poisson\" or \"reserve_poisson\", not \"" + QuoteForMessage(s.type) +
                   "\""};
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& key = it.key();
        if (key == "type") continue;
        const std::string at = where + "." + QuoteForMessage(key);
        const SourceField* f = FindSourceField(key);
        if (!f) throw Fail{at + ": unknown field"};
        // Refused rather than ignored, so a field that would have no effect on a plain source does
        // not go unnoticed.
        if (f->reservationOnly && !s.IsReservation()) throw Fail{at + ": only a \"reserve_poisson\" source has this field"};
        SetSourceField(s, *f, ReadSourceField(*f, it.value(), at));
    }
    return s;
}

// A "sources" of more members than a scenario may have sources: the text
// reader refuses it while reading, before any other fault is looked for.
void CountEntries(const json& root)
{
    // Counts members, not the sources their count fields ask for; ParseRoot adds those up. A root
    // or "sources" of the wrong kind passes through here and gets its message from ParseRoot. An
    // object is counted too, as the text reader counts its members before their container's kind
    // is checked.
    if (!root.is_object()) return;
    const auto it = root.find("sources");
    if (it != root.end() && (it->is_array() || it->is_object()) &&
        it->size() > static_cast<size_t>(kMaxScenarioSources))
        throw Fail{TooManySources("sources[" + std::to_string(kMaxScenarioSources) + "]")};
}

Scenario ParseRoot(const json& root)
{
    if (!root.is_object()) throw Fail{"the scenario must be a JSON object, not " + Describe(root)};
    Scenario sc;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string& key = it.key();
        const json& val = it.value();
        if (key == "default_protocol") {
            sc.defaultProtocol = ReadScenarioText(val, key);
        } else if (key == "use_builtin") {
            sc.useBuiltin = ReadScenarioFlag(val, key);
        } else if (key == "dsusec") {
            sc.dsusec = static_cast<int32_t>(ReadScenarioInteger(val, key, kMinDsusec, kMaxDsusec));
        } else if (key == "runs") {
            if (!val.is_array()) throw Fail{"runs: must be an array of run lengths, not " + Describe(val)};
            sc.runs.clear();
            for (size_t i = 0; i < val.size(); ++i) {
                const std::string at = "runs[" + std::to_string(i) + "]";
                const double ms = ReadScenarioNumber(val[i], at);
                if (!(ms > 0)) throw Fail{at + ": must be a positive number of ms, not " + val[i].dump()};
                sc.runs.push_back(ms);
            }
        } else if (key == "seed") {
            sc.seed = static_cast<uint32_t>(ReadScenarioInteger(val, key, 0, 4294967295LL));
        } else if (const SettingField* f = FindSettingField(key)) {
            sc.*f->number = ReadSettingField(*f, val, key);
        } else if (key == "sources") {
            if (!val.is_array()) throw Fail{"sources: must be an array of source entries, not " + Describe(val)};
            long long total = 0;
            for (size_t i = 0; i < val.size(); ++i) {
                const std::string at = "sources[" + std::to_string(i) + "]";
                sc.sources.push_back(ParseSource(val[i], at));
                total += sc.sources.back().count;
                if (total > kMaxScenarioSources) throw Fail{TooManySources(at)};
            }
        } else {
            throw Fail{QuoteForMessage(key) + ": unknown field"};
        }
    }
    return sc;
}

}  // namespace

const std::vector<SettingField>& SettingFields()
{
    static const std::vector<SettingField> fields = {
        {"propagation_ms", kDefaultPropagationMs, PropagationRefusal, &Scenario::propagationMs},
        {"persistence_p", kDefaultPersistence, PersistenceRefusal, &Scenario::persistenceP},
    };
    return fields;
}

const SettingField* FindSettingField(const std::string& key)
{
    for (const SettingField& f : SettingFields())
        if (key == f.key) return &f;
    return nullptr;
}

double ReadSettingField(const SettingField& f, const json& v, const std::string& at)
{
    const double d = ReadScenarioNumber(v, at);
    if (const char* why = f.refusal(d)) throw Fail{at + ": " + why + ", not " + v.dump()};
    return d;
}

// Shared by the text reader, the tree reader and CheckScenario, so that they refuse with the same
// words; at says which entry went over.
std::string TooManySources(const std::string& at)
{
    const std::string most = std::to_string(kMaxScenarioSources);
    return at + ": the entries make more than " + most + " sources; a scenario holds at most " + most +
           " (a run serves at most " + std::to_string(kMaxServedSources) + ")";
}

std::optional<Scenario> ParseScenario(const std::string& text, std::string& error)
{
    error = FindNulByte(text);
    if (!error.empty()) return std::nullopt;
    return CatchInputFaults<Scenario>("the scenario", 240, error, [&]() -> std::optional<Scenario> {
        json root;
        try {
            // Entries are counted as they are read, so that a file of a
            // million entries is refused before it is all in memory.
            std::string rootKey;
            size_t entries = 0;
            root = json::parse(text, [&](int depth, json::parse_event_t event, json& parsed) {
                // Far deeper than any scenario, whose values lie three levels down.
                if (depth > kMaxJsonDepth) throw JsonTooDeep("a scenario");
                // Keys at depth 1 are those of the root, so rootKey names the member whose
                // contents are being read now.
                if (depth == 1 && event == json::parse_event_t::key && parsed.is_string())
                    rootKey = parsed.get<std::string>();
                // Depth 2 holds the direct members of "sources". An object or array counts at its
                // start and a plain value when read; end events are left out, or an entry would
                // count twice. The member after the last allowed one is refused, and entries - 1
                // turns the count into its index from 0.
                if (depth == 2 && rootKey == "sources" &&
                    (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start ||
                     event == json::parse_event_t::value) &&
                    ++entries > static_cast<size_t>(kMaxScenarioSources))
                    throw Fail{TooManySources("sources[" + std::to_string(entries - 1) + "]")};
                // Nothing is filtered out: the callback is there to stop the parse early, and
                // unknown keys must reach ParseRoot to be refused.
                return true;
            });
        } catch (const json::exception& e) {
            error = "not valid JSON: " + QuoteForMessage(JsonFaultText(e), 240);
            return std::nullopt;
        }
        return ParseRoot(root);
    });
}

std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string& error)
{
    std::string text;
    if (!ReadInputFile(path, kMaxScenarioFileBytes, text, error)) return std::nullopt;
    std::string inner;
    // The parser's message knows nothing of the file, so the path is put in front here; an error
    // from ReadInputFile is passed on as it is.
    auto sc = ParseScenario(text, inner);
    if (!sc) error = QuotedPath(path) + ": " + inner;
    return sc;
}

std::optional<Scenario> ScenarioFromJson(const json& root, std::string& error)
{
    return CatchInputFaults<Scenario>("the scenario", 240, error, [&]() -> std::optional<Scenario> {
        // Runs first so that a tree with too many entries and another fault gives the same message
        // as the text reader, which counts while parsing.
        CountEntries(root);
        return ParseRoot(root);
    });
}

std::string CheckScenario(const Scenario& sc)
{
    // In the reader's order: the root keys, and an entry's keys, sorted.
    if (sc.dsusec < kMinDsusec || sc.dsusec > kMaxDsusec)
        return IntegerRangeRefusal("dsusec", kMinDsusec, kMaxDsusec, std::to_string(sc.dsusec));
    for (size_t i = 0; i < sc.runs.size(); ++i) {
        const std::string at = "runs[" + std::to_string(i) + "]";
        if (!std::isfinite(sc.runs[i])) return at + ": must be a finite number";
        if (!(sc.runs[i] > 0)) return at + ": must be a positive number of ms, not " + json(sc.runs[i]).dump();
    }
    for (const SettingField& f : SettingFields()) {
        const double d = sc.*f.number;
        if (!std::isfinite(d)) return std::string(f.key) + ": must be a finite number";
        if (const char* why = f.refusal(d)) return std::string(f.key) + ": " + why + ", not " + json(d).dump();
    }
    static const std::vector<const SourceField*> sorted = [] {
        std::vector<const SourceField*> fields;
        for (const SourceField& f : SourceFields()) fields.push_back(&f);
        std::sort(fields.begin(), fields.end(),
                  [](const SourceField* a, const SourceField* b) { return std::string(a->key) < b->key; });
        return fields;
    }();
    long long total = 0;
    for (size_t i = 0; i < sc.sources.size(); ++i) {
        const ScenarioSource& e = sc.sources[i];
        const std::string at = "sources[" + std::to_string(i) + "]";
        if (e.type != kPoissonType && e.type != kReservePoissonType)
            return at + ".type: must be \"poisson\" or \"reserve_poisson\", not \"" + QuoteForMessage(e.type) + "\"";
        for (const SourceField* f : sorted) {
            if (f->reservationOnly && !e.IsReservation()) continue;
            const std::string why = CheckSourceField(e, *f, at + "." + f->key);
            if (!why.empty()) return why;
        }
        total += e.count;
        if (total > kMaxScenarioSources) return TooManySources(at);
    }
    return std::string();
}

template <typename Json>
Json ScenarioJson(const Scenario& sc)
{
    Json root;
    root["default_protocol"] = sc.defaultProtocol;
    root["use_builtin"] = sc.useBuiltin;
    root["dsusec"] = sc.dsusec;
    root["runs"] = sc.runs;
    for (const SettingField& f : SettingFields())
        if (sc.*f.number != f.byDefault) root[f.key] = sc.*f.number;
    Json sources = Json::array();
    for (const ScenarioSource& s : sc.sources) {
        Json e;
        e["type"] = s.type;
        for (const SourceField& f : SourceFields())
            if (!f.reservationOnly || s.IsReservation()) PutSourceField(e, s, f);
        sources.push_back(std::move(e));
    }
    root["sources"] = std::move(sources);
    if (sc.seed) root["seed"] = *sc.seed;
    return root;
}
template json ScenarioJson<json>(const Scenario&);
template nlohmann::ordered_json ScenarioJson<nlohmann::ordered_json>(const Scenario&);

std::string ScenarioToJson(const Scenario& sc) { return ScenarioJson<nlohmann::ordered_json>(sc).dump(2) + "\n"; }

std::unique_ptr<CPoissonSource> MakeSource(const ScenarioSource& e)
{
    std::unique_ptr<CPoissonSource> s;
    // The reservation fields exist on the derived class, so they are set before the pointer is
    // moved into the base type.
    if (e.IsReservation()) {
        auto r = std::make_unique<CReservePoissonSource>();
        r->m_reserveprob = e.reserveProb;
        r->m_streamlength = e.streamLength;
        r->m_streamdelay = e.streamDelay;
        s = std::move(r);
    } else {
        s = std::make_unique<CPoissonSource>();
    }
    s->SetLambda(e.lambda);
    s->m_slotted = e.slotted;
    s->m_packetlength = e.packetLength;
    // The simulation's flag has the opposite sense: alpha true gives m_noalpha 0.
    s->m_noalpha = e.alpha ? 0 : 1;
    s->m_protocol = e.protocol;
    return s;
}

void AddEntrySources(const ScenarioSource& e)
{
    // Each pass makes a separate source, so the copies share no state; a count of 0 adds none.
    for (int32_t i = 0; i < e.count; ++i) theSim.AddSource(MakeSource(e));
}

void ApplyScenario(const Scenario& sc)
{
    theSim.m_defaultprotocol = sc.defaultProtocol;
    theSim.m_dsusec = sc.dsusec;
    theSim.m_propagation = sc.propagationMs;
    theSim.m_persistence = sc.persistenceP;
    for (const ScenarioSource& e : sc.sources) AddEntrySources(e);
}

void RestoreSourcesAsBuilt()
{
    const uint32_t state = theRandom.State();
    const Scenario now = CaptureScenario(false);
    for (int32_t i = 0, entry = 0; i < theSim.m_numsources; ++i) {
        auto* s = dynamic_cast<CPoissonSource*>(theSim.Source(i));
        if (!s) continue;
        const std::unique_ptr<CPoissonSource> fresh = MakeSource(now.sources[static_cast<size_t>(entry++)]);
        if (auto* r = dynamic_cast<CReservePoissonSource*>(s))
            *r = static_cast<const CReservePoissonSource&>(*fresh);
        else
            *s = *fresh;
    }
    theRandom.SetState(state);
}

Scenario CaptureScenario(bool useBuiltin)
{
    Scenario sc;
    sc.defaultProtocol = theSim.m_defaultprotocol;
    sc.useBuiltin = useBuiltin;
    sc.dsusec = std::clamp(theSim.m_dsusec, kMinDsusec, kMaxDsusec);
    sc.propagationMs = theSim.m_propagation;
    sc.persistenceP = theSim.m_persistence;
    for (int32_t i = 0; i < theSim.m_numsources; ++i) {
        const auto* s = dynamic_cast<const CPoissonSource*>(theSim.Source(i));
        if (!s) continue;
        ScenarioSource e;
        const auto* r = dynamic_cast<const CReservePoissonSource*>(s);
        e.type = r ? kReservePoissonType : kPoissonType;
        e.lambda = s->m_lambda;
        e.slotted = s->m_slotted;
        e.alpha = s->m_noalpha == 0;
        e.packetLength = s->m_packetlength;
        e.protocol = s->m_protocol;
        if (r) {
            e.reserveProb = r->m_reserveprob;
            e.streamLength = r->m_streamlength;
            e.streamDelay = r->m_streamdelay;
        }
        sc.sources.push_back(e);
    }
    return sc;
}
