#include "scenario.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>

#include "core/simulation.h"
#include "inputfile.h"
#include "jsoninput.h"
#include "sources/datasource.h"

using nlohmann::json;

namespace {

using Fail = InputFault;

std::string Describe(const json& v) { return JsonKind(v, true); }

std::string GetString(const json& v, const std::string& where)
{
    if (!v.is_string()) throw Fail{where + ": must be a string, not " + Describe(v)};
    return v.get<std::string>();
}

bool GetBool(const json& v, const std::string& where)
{
    if (!v.is_boolean()) throw Fail{where + ": must be true or false, not " + Describe(v)};
    return v.get<bool>();
}

double GetNumber(const json& v, const std::string& where)
{
    if (!v.is_number()) throw Fail{where + ": must be a number, not " + Describe(v)};
    const double d = v.get<double>();
    if (!std::isfinite(d)) throw Fail{where + ": must be a finite number"};
    return d;
}

int64_t GetInteger(const json& v, const std::string& where, int64_t lo, int64_t hi)
{
    const std::string range = " from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (!v.is_number_integer()) throw Fail{where + ": must be an integer" + range + ", not " + Describe(v)};
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(hi))
        throw Fail{where + ": must be an integer" + range + ", not " + v.dump()};
    const int64_t i = v.get<int64_t>();
    if (i < lo || i > hi) throw Fail{where + ": must be an integer" + range + ", not " + v.dump()};
    return i;
}

ScenarioSource ParseSource(const json& v, const std::string& where)
{
    if (!v.is_object()) throw Fail{where + ": must be an object, not " + Describe(v)};
    ScenarioSource s;
    if (!v.contains("type")) throw Fail{where + ".type: is required (\"poisson\" or \"reserve_poisson\")"};
    s.type = GetString(v["type"], where + ".type");
    if (s.type != "poisson" && s.type != "reserve_poisson")
        throw Fail{where + ".type: must be \"poisson\" or \"reserve_poisson\", not \"" + QuoteForMessage(s.type) +
                   "\""};
    const bool reserve = s.type == "reserve_poisson";
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& key = it.key();
        const std::string at = where + "." + QuoteForMessage(key);
        const json& val = it.value();
        if (key == "type") {
        } else if (key == "count") {
            s.count = static_cast<int32_t>(GetInteger(val, at, 1, kMaxEntryCount));
        } else if (key == "lambda") {
            s.lambda = GetNumber(val, at);
            if (!IsValidLambda(s.lambda)) throw Fail{at + ": must be above 0, not " + val.dump()};
            if (!GapsAreFinite(s.lambda))
                throw Fail{at + ": must be large enough that every gap is a finite time, not " + val.dump()};
        } else if (key == "slotted") {
            s.slotted = GetBool(val, at);
        } else if (key == "alpha") {
            s.alpha = GetBool(val, at);
        } else if (key == "packet_length") {
            s.packetLength = static_cast<int32_t>(GetInteger(val, at, kMinPacketLength, kMaxPacketLength));
        } else if (key == "protocol") {
            s.protocol = GetString(val, at);
        } else if (key == "reserve_prob" || key == "stream_length" || key == "stream_delay") {
            if (!reserve) throw Fail{at + ": only a \"reserve_poisson\" source has this field"};
            if (key == "reserve_prob") {
                s.reserveProb = GetNumber(val, at);
            } else if (key == "stream_length") {
                s.streamLength = static_cast<int32_t>(GetInteger(val, at, kMinStreamLength, kMaxStreamLength));
            } else {
                s.streamDelay = GetNumber(val, at);
                if (!IsValidStreamDelay(s.streamDelay)) throw Fail{at + ": must be 0 or more, not " + val.dump()};
                if (!StreamDelayIsFinite(s.streamDelay))
                    throw Fail{at + ": must be small enough that the delay is a finite time, not " + val.dump()};
            }
        } else {
            throw Fail{at + ": unknown field"};
        }
    }
    return s;
}

std::string TooManySources(const std::string& at)
{
    const std::string most = std::to_string(kMaxScenarioSources);
    return at + ": the entries make more than " + most + " sources; a scenario holds at most " + most +
           " (a run serves at most " + std::to_string(kMaxServedSources) + ")";
}

// Far deeper than any scenario (whose values lie three levels down); a
// limit keeps a file of brackets from building a tree of millions of levels.
constexpr int kMaxDepth = 32;

Scenario ParseRoot(const json& root)
{
    if (!root.is_object()) throw Fail{"the scenario must be a JSON object, not " + Describe(root)};
    Scenario sc;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string& key = it.key();
        const json& val = it.value();
        if (key == "default_protocol") {
            sc.defaultProtocol = GetString(val, key);
        } else if (key == "use_builtin") {
            sc.useBuiltin = GetBool(val, key);
        } else if (key == "dsusec") {
            sc.dsusec = static_cast<int32_t>(GetInteger(val, key, 1, 100));
        } else if (key == "runs") {
            if (!val.is_array()) throw Fail{"runs: must be an array of run lengths, not " + Describe(val)};
            sc.runs.clear();
            for (size_t i = 0; i < val.size(); ++i) {
                const std::string at = "runs[" + std::to_string(i) + "]";
                const double ms = GetNumber(val[i], at);
                if (!(ms > 0)) throw Fail{at + ": must be a positive number of ms, not " + val[i].dump()};
                sc.runs.push_back(ms);
            }
        } else if (key == "seed") {
            sc.seed = static_cast<uint32_t>(GetInteger(val, key, 0, 4294967295LL));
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
                if (depth > kMaxDepth)
                    throw Fail{"not valid JSON: nested more than " + std::to_string(kMaxDepth) +
                               " levels deep, far deeper than a scenario"};
                if (depth == 1 && event == json::parse_event_t::key && parsed.is_string())
                    rootKey = parsed.get<std::string>();
                if (depth == 2 && rootKey == "sources" &&
                    (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start ||
                     event == json::parse_event_t::value) &&
                    ++entries > static_cast<size_t>(kMaxScenarioSources))
                    throw Fail{TooManySources("sources[" + std::to_string(entries - 1) + "]")};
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
    auto sc = ParseScenario(text, inner);
    if (!sc) error = QuotedPath(path) + ": " + inner;
    return sc;
}

std::string ScenarioToJson(const Scenario& sc)
{
    // Keys in the order a reader expects them, as in the documented format.
    using json = nlohmann::ordered_json;
    json root;
    root["default_protocol"] = sc.defaultProtocol;
    root["use_builtin"] = sc.useBuiltin;
    root["dsusec"] = sc.dsusec;
    root["runs"] = sc.runs;
    json sources = json::array();
    for (const ScenarioSource& s : sc.sources) {
        json e;
        e["type"] = s.type;
        e["count"] = s.count;
        e["lambda"] = s.lambda;
        e["slotted"] = s.slotted;
        e["alpha"] = s.alpha;
        e["packet_length"] = s.packetLength;
        e["protocol"] = s.protocol;
        if (s.type == "reserve_poisson") {
            e["reserve_prob"] = s.reserveProb;
            e["stream_length"] = s.streamLength;
            e["stream_delay"] = s.streamDelay;
        }
        sources.push_back(e);
    }
    root["sources"] = sources;
    if (sc.seed) root["seed"] = *sc.seed;
    return root.dump(2) + "\n";
}

void ApplyScenario(const Scenario& sc)
{
    theSim.m_defaultprotocol = sc.defaultProtocol;
    theSim.m_dsusec = sc.dsusec;
    for (const ScenarioSource& e : sc.sources) {
        for (int32_t i = 0; i < e.count; ++i) {
            std::unique_ptr<CPoissonSource> s;
            if (e.type == "reserve_poisson") {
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
            s->m_noalpha = e.alpha ? 0 : 1;
            s->m_protocol = e.protocol;
            theSim.AddSource(std::move(s));
        }
    }
}

Scenario CaptureScenario(bool useBuiltin)
{
    Scenario sc;
    sc.defaultProtocol = theSim.m_defaultprotocol;
    sc.useBuiltin = useBuiltin;
    sc.dsusec = theSim.m_dsusec < 1 ? 1 : (theSim.m_dsusec > 100 ? 100 : theSim.m_dsusec);
    for (int32_t i = 0; i < theSim.m_numsources; ++i) {
        const auto* s = dynamic_cast<const CPoissonSource*>(theSim.Source(i));
        if (!s) continue;
        ScenarioSource e;
        const auto* r = dynamic_cast<const CReservePoissonSource*>(s);
        e.type = r ? "reserve_poisson" : "poisson";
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
