// The page's binding of the library: plain C entry points that take and give
// JSON text, called by the worker (worker.ts). The worker that follows a
// live run keeps its population here, in the scenario model; the worker
// that answers window.tarno runs tarno-cli's own main instead (callMain).
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "automation/automationstate.h"
#include "core/eventqueue.h"
#include "core/globals.h"
#include "core/runcontrol.h"
#include "core/runsession.h"
#include "workbench/pagewords.h"
#include "workbench/runstatetext.h"
#include "core/simulation.h"
#include "eventrecorder.h"
#include "picture.h"
#include "pictures/stats.h"
#include "protocols/macprotocol.h"
#include "workbench/eventoutcome.h"
#include "workbench/eventrate.h"
#include "workbench/fieldrefusals.h"
#include "workbench/inspection.h"
#include "scenario/scenario.h"
#include "workbench/scenariosave.h"
#include "workbench/chartmodel.h"
#include "workbench/rununtil.h"
#include "workbench/displaysettings.h"
#include "workbench/fieldreaders.h"
#include "workbench/sourcelist.h"
#include "scenario/experiment.h"
#include "scenario/inputfile.h"
#include "scenario/summarytable.h"
#include "scenario/sweepprogress.h"
#include "scenario/sourcefields.h"
#include "sources/datasource.h"
#include "sources/random.h"
#include "webshell.h"

using nlohmann::json;

namespace {

// The population on the page, one entry per source, and what the desktop
// keeps beside it: the Serial column and the display settings.
struct Page {
    Scenario scenario;
    std::vector<int> serials;
    // The sources in theSim no longer match the scenario: they are built
    // afresh before the next run starts (a run in progress keeps them).
    bool dirty = true;
    int32_t bwusec = 10, dswidth = 200, bwwidth = 200, delay = 0;
};
Page page;
std::string reply;

CEventRate rate;

// The run the page follows, driven in batches from the worker's event loop.
CRunSession session(CRunSession::Driving::kInBatches);

std::string StateLine()
{
    const RunStatus status = CurrentRunStatus();
    return RunStateText(status, rate.Sample(status.handledEvents, emscripten_get_now()));
}

void ApplyDisplaySettings()
{
    theSim.m_bwusec = page.bwusec;
    theSim.m_dswidth = page.dswidth;
    theSim.m_bwwidth = page.bwwidth;
    theSim.m_delay = page.delay;
}

// The sources in theSim built afresh from the scenario, as tarno-cli run
// builds them: so that the page's first run equals its first run.
void Rebuild()
{
    ResetGlobals();
    theRunControl.SetShell(&theWebShell);
    theEventQueue.SetKeepHistory(true);
    if (page.scenario.seed) theRandom.SetState(*page.scenario.seed);
    ApplyScenario(page.scenario);
    ApplyDisplaySettings();
    theWebShell.SetUseBuiltIn(page.scenario.useBuiltin);
    theEventRecorder.Rehook();
    theEventRecorder.Clear();
    ResetPictures();
    page.dirty = false;
}

void Changed()
{
    page.dirty = true;
    if (!theSim.m_running) Rebuild();
}

// One entry per source, so that rows and entries correspond.
Scenario Expanded(const Scenario& sc)
{
    Scenario out = sc;
    out.sources.clear();
    for (const ScenarioSource& e : sc.sources) {
        ScenarioSource one = e;
        one.count = 1;
        out.sources.insert(out.sources.end(), static_cast<size_t>(e.count), one);
    }
    return out;
}

json Rows()
{
    json rows = json::array();
    for (size_t i = 0; i < page.scenario.sources.size(); ++i) {
        const ScenarioSource& e = page.scenario.sources[i];
        const bool reserve = e.IsReservation();
        int32_t bandwidth = 0;
        if (i < theSim.m_sources.size()) bandwidth = theSim.m_sources[i]->m_bandwidth;
        rows.push_back({{"type", reserve ? "Reserve" : "Poisson"},
                        {"details", "Lambda : " + RealToTextKeepPoint(e.lambda, 5) +
                                        "  Bandwidth Required : " + CSimulation::IntToText(bandwidth)},
                        {"slotted", e.slotted ? "Yes" : "No"},
                        {"protocol", e.protocol},
                        {"serial", CSimulation::IntToText(page.serials[i])}});
    }
    return rows;
}

json Model()
{
    json runs = json::array();
    for (double r : page.scenario.runs) runs.push_back(r);
    return {{"rows", Rows()},
            {"defaultLabel", "Default :" + page.scenario.defaultProtocol},
            {"defaultProtocol", page.scenario.defaultProtocol},
            {"useBuiltin", page.scenario.useBuiltin},
            {"dsusec", page.scenario.dsusec},
            {"runs", runs},
            {"seed", page.scenario.seed ? json(*page.scenario.seed) : json(nullptr)},
            {"buttons", theWebShell.SourceButtonsEnabled()},
            {"running", theSim.m_running}};
}

// The file as the worker wrote it into the module's file system, read by
// the reader tarno-cli uses: the same checks and the same message.
json Parse(const std::string& name, std::optional<Scenario>& sc)
{
    std::string error;
    sc = LoadScenarioFile(name, error);
    if (!sc) return {{"error", "tarno-cli: " + error}};
    long long count = 0;
    for (const ScenarioSource& s : sc->sources) count += s.count;
    return {{"count", count}};
}

json SaveText()
{
    std::string why;
    const std::optional<std::string> text = ScenarioSaveText(page.scenario, why);
    if (!text) return {{"error", "The scenario was not saved: " + why}};
    return {{"text", *text}};
}

json RowPairs(const InspectionRows& rows)
{
    json out = json::array();
    for (const auto& [name, value] : rows) out.push_back({name, value});
    return out;
}

// The source inspector, which a double-click on a source opens.
json SourceInfo(int k)
{
    if (k < 0 || k >= theSim.m_numsources || k >= static_cast<int>(theSim.m_sources.size()))
        return {{"rows", json::array({json::array({"Source", "deleted"})})}};
    json rows = RowPairs(SourceInspection(*theSim.Source(k)));
    rows.insert(rows.begin(), json::array({"Source", std::to_string(k + 1)}));
    return {{"rows", rows}};
}

// The packet inspector for the mark under a click, but its fate, which the
// page reads off its event log.
// The packets a part of a display shows, as a table for a reader without
// the picture: the first kMaxMarksListed of them.
json MarksInView(const json& r)
{
    constexpr size_t kMaxMarksListed = 500;
    const std::vector<MarkInView> marks = MarksIn(r.at("display").get<std::string>(), r.at("x").get<int>(),
                                                  r.at("y").get<int>(), r.at("width").get<int>(), r.at("height").get<int>());
    json rows = json::array();
    for (const MarkInView& m : marks) {
        if (rows.size() >= kMaxMarksListed) break;
        const CSimEvent& e = m.event;
        const bool arrival = e.m_type == kEventArrival;
        const double start = arrival ? e.m_time : e.m_time - e.m_duration;
        const double end = arrival ? e.m_time + e.m_duration : e.m_time;
        const pictures::MarkBox& b = m.spot.box;
        rows.push_back({{"index", m.spot.index},
                        {"box", {b.left, b.top, b.right, b.bottom}},
                        {"source", e.m_source},
                        {"time", e.m_time},
                        {"type", e.m_type},
                        {"start", FixedText(start, 3)},
                        {"end", FixedText(end, 3)},
                        {"band", arrival ? std::string() : std::to_string(e.m_bwlow) + " to " + std::to_string(e.m_bwhigh)},
                        {"next", IsTheNextEvent(e)}});
    }
    return {{"marks", rows}, {"more", marks.size() > rows.size()}};
}

json Mark(const json& r)
{
    const std::optional<CSimEvent> m =
        r.contains("index") ? MarkOfIndex(r.at("index").get<ptrdiff_t>())
                            : MarkAt(r.at("display").get<std::string>(), r.at("x").get<int64_t>(), r.at("y").get<int64_t>());
    if (!m) return {{"found", false}};
    const CSimEvent& e = *m;
    return {{"found", true},        {"rows", RowPairs(PacketInspection(e))},
            {"time", e.m_time},     {"source", e.m_source},
            {"type", e.m_type},     {"next", IsTheNextEvent(e)}};
}

json Refusal(const char* field, const char* message) { return {{"refused", {{"field", field}, {"message", message}}}}; }

// The dialogs' fields read from their texts, in the order given: the first
// refused names its field and says why.
json ReadFields(const json& r)
{
    json values = json::object();
    for (const json& f : r.at("fields")) {
        const std::string key = f.at("key").get<std::string>(), kind = f.at("kind").get<std::string>();
        const std::string text = f.at("text").get<std::string>();
        std::string refused;
        if (kind == "int") {
            const FieldRead<int32_t> v = ReadIntText(text);
            if (v.value) values[key] = *v.value;
            refused = v.refused;
        } else {
            const FieldRead<double> v = ReadRealText(text);
            if (v.value) values[key] = *v.value;
            refused = v.refused;
        }
        if (!refused.empty()) return {{"refused", {{"field", key}, {"message", refused}}}};
    }
    return {{"values", values}};
}

// The count of sources an Add makes.
json ReadCount(const json& r)
{
    const SourceCount c = ReadSourceCount(r.at("text").get<std::string>(), kMaxServedSources);
    if (!c.count) return {{"refused", c.refused}};
    return {{"count", *c.count}};
}

// The Delay field of the display settings.
json ReadDelay(const json& r)
{
    const std::optional<uint32_t> delay = ParseDelayText(r.at("text").get<std::string>());
    const std::string refused = DelayRefusal(delay);
    if (!refused.empty()) return {{"refused", refused}};
    return {{"delay", *delay}};
}

json CheckReservation(const json& r)
{
    const int32_t length = r.at("streamLength").get<int32_t>();
    const double delay = r.at("streamDelay").get<double>();
    if (!NumberHolds("reserve_prob", r.at("reserveProb").get<double>()))
        return Refusal("reserveProb", kReserveProbRefused);
    if (!IsValidStreamLength(length)) return Refusal("streamLength", kStreamLengthRefused);
    if (!IsValidStreamDelay(delay)) return Refusal("streamDelay", kStreamDelayRefused);
    if (!StreamDelayIsFinite(delay)) return Refusal("streamDelay", kStreamDelayTimeRefused);
    return json::object();
}

json CheckProperties(const json& r)
{
    const double lambda = r.at("lambda").get<double>();
    if (!IsValidLambda(lambda)) return Refusal("lambda", kLambdaRefused);
    if (!GapsAreFinite(lambda)) return Refusal("lambda", kLambdaGapRefused);
    if (!IsValidPacketLength(r.at("packetLength").get<int32_t>())) return Refusal("packetLength", kPacketLengthRefused);
    return json::object();
}

// The properties dialog's fields given to a source; one that does not
// reserve has the reservation parameters' defaults. Its protocol stays.
void TakeProperties(ScenarioSource& e, const json& r)
{
    const bool reserve = r.at("reserve").get<bool>();
    e.type = reserve ? kReservePoissonType : kPoissonType;
    e.lambda = r.at("lambda").get<double>();
    e.slotted = r.at("slotted").get<bool>();
    e.alpha = r.at("alpha").get<bool>();
    e.packetLength = r.at("packetLength").get<int32_t>();
    const ScenarioSource defaults;
    e.reserveProb = reserve ? r.at("reserveProb").get<double>() : defaults.reserveProb;
    e.streamLength = reserve ? r.at("streamLength").get<int32_t>() : defaults.streamLength;
    e.streamDelay = reserve ? r.at("streamDelay").get<double>() : defaults.streamDelay;
}

json Add(const json& r)
{
    if (theSim.m_running) return Model();
    json refused = CheckProperties(r);
    if (!refused.empty()) return refused;
    const int count = r.at("count").get<int>();
    if (count < 1 || count > kMaxServedSources) return Model();
    ScenarioSource e;
    TakeProperties(e, r);
    for (int i = 0; i < count; ++i) {
        // A row's serial is the number of rows when it was added: not renumbered.
        page.serials.push_back(static_cast<int>(page.scenario.sources.size()));
        page.scenario.sources.push_back(e);
    }
    Changed();
    return Model();
}

std::vector<size_t> SelectedRows(const json& r);

// A row's source as the properties dialog shows it.
json Entry(const json& r)
{
    const size_t row = r.at("row").get<size_t>();
    if (row >= page.scenario.sources.size()) return {{"error", "no such row"}};
    const ScenarioSource& e = page.scenario.sources[row];
    return {{"lambda", e.lambda},
            {"packetLength", e.packetLength},
            {"slotted", e.slotted},
            {"alpha", e.alpha},
            {"reserve", e.IsReservation()},
            {"reserveProb", e.reserveProb},
            {"streamLength", e.streamLength},
            {"streamDelay", e.streamDelay}};
}

// The selected rows' sources given the properties of the dialog; each
// keeps its protocol and its serial.
json Edit(const json& r)
{
    if (theSim.m_running) return Model();
    json refused = CheckProperties(r);
    if (!refused.empty()) return refused;
    for (size_t row : SelectedRows(r)) TakeProperties(page.scenario.sources[row], r);
    Changed();
    return Model();
}

std::vector<size_t> SelectedRows(const json& r)
{
    std::vector<size_t> rows;
    for (const json& v : r.at("rows"))
        if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<size_t>() < page.scenario.sources.size())
            rows.push_back(v.get<size_t>());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

json Delete(const json& r)
{
    if (theSim.m_running) return Model();
    const std::vector<size_t> rows = SelectedRows(r);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        page.scenario.sources.erase(page.scenario.sources.begin() + static_cast<std::ptrdiff_t>(*it));
        page.serials.erase(page.serials.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    if (!rows.empty()) Changed();
    return Model();
}

json ChooseProtocol(const json& r)
{
    const std::string name = r.at("name").get<std::string>();
    for (size_t row : SelectedRows(r)) {
        page.scenario.sources[row].protocol = name;
        // A run in progress has its protocols: the change counts from the next start.
        if (row < theSim.m_sources.size()) theSim.m_sources[row]->m_protocol = name;
    }
    Changed();
    return Model();
}

json DefaultProtocol(const json& r)
{
    page.scenario.defaultProtocol = r.at("name").get<std::string>();
    theSim.m_defaultprotocol = page.scenario.defaultProtocol;
    Changed();
    return Model();
}

json UseBuiltIn(const json& r)
{
    page.scenario.useBuiltin = r.at("on").get<bool>();
    theWebShell.SetUseBuiltIn(page.scenario.useBuiltin);
    Changed();
    return Model();
}

json Settings(const json& r)
{
    auto take = [&](const char* key, int32_t& member) {
        if (!r.contains(key)) return;
        member = HeldToBounds(*DisplaySettingOf(key), r.at(key).get<int64_t>());
    };
    int32_t dsusec = page.scenario.dsusec;
    take("dsusec", dsusec);
    take("bwusec", page.bwusec);
    take("dswidth", page.dswidth);
    take("bwwidth", page.bwwidth);
    take("delay", page.delay);
    if (r.contains("presentation")) SetPresentation(r.at("presentation").get<bool>());
    // The timeline's scale is the scenario's dsusec, and sets how long the
    // history keeps events: it applies at once, as the desktop's slider does.
    page.scenario.dsusec = dsusec;
    theSim.m_dsusec = dsusec;
    ApplyDisplaySettings();
    return Model();
}

json Open(const json& r)
{
    std::optional<Scenario> sc;
    json parsed = Parse(r.at("name").get<std::string>(), sc);
    if (!sc || r.value("check", false)) return parsed;
    if (theSim.m_running) return {{"error", "A scenario cannot be opened during a run. Stop the run first."}};
    page.scenario = Expanded(*sc);
    page.serials.clear();
    for (size_t i = 0; i < page.scenario.sources.size(); ++i) page.serials.push_back(static_cast<int>(i));
    Rebuild();
    json m = Model();
    m["opened"] = true;
    return m;
}

// The experiment chart of a summary: what the page draws and downloads, as
// the chart model decides it. The experiment, when given, says whether its
// scenario runs the protocol of a theory curve; its files are written into
// a folder of their own to be read as tarno-cli reads them.
std::optional<Experiment> ChartExperiment(const json& r)
{
    if (!r.contains("experiment") || !r.at("experiment").is_string()) return std::nullopt;
    const std::string folder = "/chart-experiment";
    std::remove((folder + "/experiment.json").c_str());
    mkdir(folder.c_str(), 0700);
    if (r.contains("files") && r.at("files").is_object())
        for (const auto& [name, text] : r.at("files").items()) {
            // A plain file name only: nothing is written outside the folder.
            if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." || !text.is_string())
                continue;
            std::ofstream(folder + "/" + name, std::ios::binary) << text.get<std::string>();
        }
    std::string error;
    return ParseExperiment(r.at("experiment").get<std::string>(), folder, error);
}

json Chart(const json& r)
{
    std::string error;
    const std::optional<SummaryTable> summary = ReadSummaryCsv(r.at("summary").get<std::string>(), error);
    if (!summary) return {{"error", "The summary cannot be shown: " + error + "."}};
    const ChartChoices choices = ChartChoicesOf(*summary);
    auto chosen = [](const std::vector<ChartChoice>& list, const std::string& want, const std::string& first) {
        for (const ChartChoice& c : list)
            if (c.name == want) return want;
        return first;
    };
    const std::string x = chosen(choices.x, r.value("x", std::string()), choices.x0);
    const std::string y = chosen(choices.y, r.value("y", std::string()), choices.y0);
    json out;
    for (const char* axis : {"x", "y"}) {
        json list = json::array();
        for (const ChartChoice& c : axis[0] == 'x' ? choices.x : choices.y)
            list.push_back({{"name", c.name}, {"label", c.label}});
        out["choices"][axis] = list;
    }
    out["x"] = x;
    out["y"] = y;
    out["xLabel"] = summary->Axis(x) >= 0 ? x : MeasureLabel(x);
    out["yLabel"] = MeasureLabel(y);
    const std::vector<ChartSeries> series = ChartSeriesOf(*summary, x, y);
    json drawn = json::array();
    for (const ChartSeries& s : series) {
        json points = json::array();
        for (const ChartPoint& p : s.points)
            points.push_back({{"x", p.x}, {"y", p.y}, {"ci", p.ci ? json(*p.ci) : json(nullptr)}});
        drawn.push_back({{"name", s.name}, {"points", points}});
    }
    out["series"] = drawn;
    const std::optional<Experiment> experiment = ChartExperiment(r);
    const std::vector<const TheoryKind*> theory = experiment ? TheoryFor(x, y, *experiment) : TheoryFor(x, y);
    const double a = experiment ? TheoryDelay(*experiment) : 0;
    out["theoryApplies"] = !theory.empty();
    bool shown = false;
    if (!theory.empty()) {
        shown = r.contains("theory") && r.at("theory").is_boolean()
                    ? r.at("theory").get<bool>()
                    : AnyTheoryShownAtFirst(*summary, series, theory, experiment ? &*experiment : nullptr);
    }
    out["theory"] = shown;
    const std::vector<const TheoryKind*> curves = shown ? theory : std::vector<const TheoryKind*>();
    const ChartExtent e = ChartExtentOf(series, curves, a);
    const ChartFrame linear = ChartFrameOf(e, false), log = ChartFrameOf(e, true);
    out["xDomain"] = {linear.xlo, linear.xhi};
    out["yDomain"] = {linear.ylo, linear.yhi};
    out["yLogDomain"] = {log.ylo, log.yhi};
    json lines = json::array();
    for (const TheoryKind* k : curves) {
        json points = json::array();
        for (const auto& [g, v] : TheoryPoints(*k, linear.xhi, a)) points.push_back({g, v});
        lines.push_back({{"name", k->name}, {"dash", k->dash}, {"points", points}});
    }
    out["curves"] = lines;
    out["csv"] = ChartCsv(*summary, x, y, series);
    return out;
}

// Seconds left of a sweep from what the page's pool knows; negative while
// nothing has finished.
json TimeLeft(const json& r)
{
    SweepProgressState s;
    s.total = r.at("total").get<uint64_t>();
    s.finished = r.at("finished").get<uint64_t>();
    s.finishedSeconds = r.at("finishedSeconds").get<double>();
    s.underway = r.at("underway").get<std::vector<double>>();
    s.workers = std::max(1, r.at("workers").get<int>());
    return {{"left", EstimateSecondsLeft(s)}};
}

// The automation chart's axes about its trials and the curves drawn with
// them (throughput in percent); none under the built-in rule.
json AutomationAxes(const json& r)
{
    const ThroughputAxes a =
        ThroughputAxesOf(r.at("gmax").get<double>(), r.at("smaxPct").get<double>() / 100, r.at("theory").get<bool>());
    json out = {{"g", a.g}, {"sPct", a.s * 100}, {"curves", json::array()}};
    if (r.at("theory").get<bool>()) {
        const AutomationCurves c = AutomationCurvesTo(a.g);
        auto add = [&out](const char* name, const std::vector<std::pair<double, double>>& points) {
            for (const auto& [g, s] : points) out["curves"].push_back({{"curve", name}, {"load", g}, {"throughput", s * 100}});
        };
        add("theory, slotted: G e^-G", c.slotted);
        add("theory, pure: G e^-2G", c.pure);
    }
    return out;
}

json Pictures(const json& r);

json Frame(const json& r)
{
    if (r.contains("visible")) {
        const json& v = r.at("visible");
        theWebShell.SetVisible(CShell::kTimeline, v.value("timeline", true));
        theWebShell.SetVisible(CShell::kBandwidth, v.value("bandwidth", true));
        theWebShell.SetVisible(CShell::kStatistics, v.value("statistics", true));
    }
    if (r.contains("log")) theEventRecorder.SetRecording(r.at("log").get<bool>());
    json f;
    f["reset"] = theWebShell.TakeReset();
    f["state"] = StateLine();
    f["running"] = theSim.m_running;
    f["paused"] = theSim.m_running && theSim.m_paused;
    f["time"] = theSim.m_time;
    f["events"] = theRunControl.HandledEvents();
    f["runEvents"] = theRunControl.RunEvents();
    f["sources"] = theSim.m_numsources;
    f["buttons"] = theWebShell.SourceButtonsEnabled();
    const size_t n = theEventRecorder.Take();
    f["log"] = {{"count", n},
                {"times", reinterpret_cast<uintptr_t>(theEventRecorder.Times().data())},
                {"fields", reinterpret_cast<uintptr_t>(theEventRecorder.Fields().data())},
                {"protocols", theEventRecorder.ProtocolNames()}};
    // The statistics in words, each figure labelled and with its unit: the
    // picture's twin for a reader without it.
    json statistics = json::array();
    for (const pictures::StatsLine& line : pictures::StatsLines(pictures::CurrentRun(), pictures::PresentationStyle()))
        statistics.push_back(line.text);
    f["statistics"] = statistics;
    const double t0 = emscripten_get_now();
    f["pictures"] = Pictures(r);
    f["paintMs"] = emscripten_get_now() - t0;
    return f;
}

json PictureJson(const PictureResult& p)
{
    return {{"width", p.width},
            {"height", p.height},
            {"x", p.x},
            {"y", p.y},
            {"canvasWidth", p.canvasWidth},
            {"canvasHeight", p.canvasHeight},
            {"pixels", reinterpret_cast<uintptr_t>(p.pixels)},
            {"drawn", p.drawn}};
}

json Pictures(const json& r)
{
    json pictures = json::object();
    if (r.contains("views") && !r.at("views").empty()) {
        const pictures::RunView run = pictures::CurrentRun();
        for (const auto& [name, view] : r.at("views").items()) {
            const PictureRequest q{name,
                                   view.value("x", 0),
                                   view.value("y", 0),
                                   view.value("width", 0),
                                   view.value("height", 0),
                                   view.value("whole", false)};
            pictures[name] = PictureJson(DrawPicture(q, run));
        }
    }
    return pictures;
}

json Names()
{
    json kinds = json::object();
    for (int t : {kEventArrival, kEventDelivery, kEventProtocol, kEventSense, kEventAcquired}) kinds[std::to_string(t)] = EventKindName(t);
    json outcomes = json::array();
    for (int o = 0; o < kLogOutcomeCount; ++o) outcomes.push_back(LogOutcomeText(static_cast<LogOutcome>(o)));
    json protocols = json::array();
    for (int i = 0; i < theSim.m_protocolcount && i < static_cast<int>(theSim.m_protocolnames.size()); ++i)
        protocols.push_back(theSim.m_protocolnames[static_cast<size_t>(i)]);
    // The automation's chart places its points at this many packet attempts
    // per packet time for each unit of load, as the desktop's does.
    // A first visit that does not start from an example adds a source that
    // runs: one at a time, a lambda the properties dialog accepts, and a
    // default protocol that serves it. The desktop's settings keep theirs.
    const json firstVisit = {{"defaultProtocol", "aloha"}, {"count", 1}, {"lambda", 0.001}};
    json settings = json::object();
    for (const DisplaySetting& d : DisplaySettings())
        settings[d.key] = {{"low", d.low}, {"high", d.high}, {"start", d.start}};
    return {{"kinds", kinds},
            {"displaySettings", settings},
            {"outcomes", outcomes},
            {"protocols", protocols},
            {"offeredLoadPerLoad", OfferedLoadOfLoad(1.0)},
            {"firstVisit", firstVisit}};
}

json Steer(const json& r)
{
    // The Simulation menu's commands. One that starts a run opens its loop,
    // which the worker then advances in batches (tarno_advance); the
    // others steer it between two batches, as the desktop's commands steer
    // a run between two events.
    const std::string cmd = r.at("cmd").get<std::string>();
    const bool starts = cmd == "start" || cmd == "step" || cmd == "until" || cmd == "untilEvent";
    if (starts && !theSim.m_running) {
        // The first run after a change of the sources is run 1 of the scenario.
        if (page.dirty) Rebuild();
        theSim.m_delay = page.delay;
    }
    std::optional<std::string> refused;
    if (cmd == "until") refused = RunUntilRefusal(theSim.m_running, theSim.m_time, r.at("ms").get<double>());
    if (cmd == "untilEvent")
        refused = RunUntilEventRefusal(theSim.m_running, theRunControl.RunEvents(), r.at("n").get<uint64_t>());
    if (refused) {
        theWebShell.MessageBox(*refused);
        return {{"state", StateLine()}, {"inLoop", session.InLoop()}};
    }
    if (cmd == "start")
        session.Start();
    else if (cmd == "pause")
        session.Pause();
    else if (cmd == "stop")
        session.Stop();
    else if (cmd == "step")
        session.Step();
    else if (cmd == "until")
        session.RunUntil(r.at("ms").get<double>());
    else if (cmd == "untilEvent")
        session.RunUntilEvent(r.at("n").get<uint64_t>());
    return {{"state", StateLine()}, {"inLoop", session.InLoop()}};
}

json Dispatch(const json& r)
{
    const std::string op = r.at("op").get<std::string>();
    if (op == "model") return Model();
    // A name or value from outside as messages show it: escaped and cut.
    if (op == "quote") return {{"text", QuoteForMessage(r.at("text").get<std::string>())}};
    if (op == "names") return Names();
    if (op == "open") return Open(r);
    if (op == "add") return Add(r);
    if (op == "checkProperties") return CheckProperties(r);
    if (op == "checkReservation") return CheckReservation(r);
    if (op == "delete") return Delete(r);
    if (op == "entry") return Entry(r);
    if (op == "edit") return Edit(r);
    if (op == "protocol") return ChooseProtocol(r);
    if (op == "defaultProtocol") return DefaultProtocol(r);
    if (op == "useBuiltin") return UseBuiltIn(r);
    if (op == "settings") return Settings(r);
    if (op == "save") return SaveText();
    if (op == "info") return SourceInfo(r.at("row").get<int>());
    if (op == "mark") return Mark(r);
    if (op == "marksInView") return MarksInView(r);
    if (op == "frame") return Frame(r);
    if (op == "picture") return {{"pictures", Pictures(r)}};
    if (op == "fixedState") {
        json pictures = json::object();
        const std::vector<PictureResult> p = FixedStatePictures(r.at("state"));
        const char* names[] = {"timeline", "bandwidth", "statistics"};
        for (size_t i = 0; i < p.size() && i < 3; ++i) pictures[names[i]] = PictureJson(p[i]);
        return {{"pictures", pictures}};
    }
    if (op == "steer") return Steer(r);
    if (op == "chart") return Chart(r);
    if (op == "readFields") return ReadFields(r);
    if (op == "readCount") return ReadCount(r);
    if (op == "readDelay") return ReadDelay(r);
    if (op == "timeLeft") return TimeLeft(r);
    if (op == "automationAxes") return AutomationAxes(r);
    if (op == "pageWords")
        return {{"text", InPageWords(r.at("line").get<std::string>(),
                                     r.value("names", std::vector<std::pair<std::string, std::string>>()))}};
    return {{"error", "unknown request " + op}};
}

}  // namespace

extern "C" {

// One request of the live worker; the answer stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* tarno_call(const char* request)
{
    try {
        reply = Dispatch(json::parse(request)).dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const std::exception& e) {
        reply = json{{"error", std::string("the page's request failed: ") + e.what()}}.dump(
            -1, ' ', false, json::error_handler_t::replace);
    }
    return reply.c_str();
}

// Advances the open run loop for at most about budgetMs of wall-clock time,
// in batches, and says why it returned: 0 the run has ended, 1 it stands
// still (paused, or waiting out the delay: a command or timer 200 moves
// it), 2 the time is up and it goes on.
EMSCRIPTEN_KEEPALIVE int tarno_advance(double budgetMs)
{
    const double end = emscripten_get_now() + budgetMs;
    for (;;) {
        const CRunSession::Progress p = session.Advance(4096);
        if (p.why == CRunControl::Advanced::kEnded) return 0;
        if (p.why == CRunControl::Advanced::kStandingStill) return 1;
        if (emscripten_get_now() >= end) return 2;
    }
}

// A timer of the run's shell has fired.
EMSCRIPTEN_KEEPALIVE void tarno_timer(int id) { theRunControl.OnTimer(id); }

// Before each tarno-cli command of the scripting worker: a fresh process.
EMSCRIPTEN_KEEPALIVE void tarno_reset_process()
{
    std::fflush(nullptr);
    ResetGlobals();
    theRunControl.SetShell(nullptr);
}
}
