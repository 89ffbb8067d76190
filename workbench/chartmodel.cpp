#include "workbench/chartmodel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "core/simulation.h"
#include "scenario/csv.h"

namespace {

// What the summary's names mean to people: a measure's label, and the unit
// an axis's or a measure's values count in where its label does not say.
struct Naming {
    const char* name;
    const char* label;  // null: the name itself
    const char* unit;   // null: none, or in the label already
};
const Naming kNamings[] = {
    {"throughput_pct", "Throughput (%)", nullptr},
    {"offered_pct", "Offered load (%)", nullptr},
    {"throughput_kbps", "Throughput (kbps)", nullptr},
    {"delivered", "Packets delivered", "packets"},
    {"dropped", "Packets dropped", "packets"},
    {"retransmitted", "Retransmissions", "packets"},
    {"mean_delay_ms", "Mean delay (ms)", nullptr},
    {"length", nullptr, "ms"},
    {"lambda", nullptr, "packets/ms"},
    {"lambda_scale", nullptr, "times the lambda"},
    {"count", nullptr, "sources"},
    {"packet_length", nullptr, "bits"},
    {"stream_length", nullptr, "packets"},
    {"stream_delay", nullptr, "packet times"},
    {"reserve_prob", nullptr, "probability"},
};

const Naming* NamingOf(std::string_view name)
{
    for (const Naming& n : kNamings)
        if (name == n.name) return &n;
    return nullptr;
}

constexpr double kE = 2.718281828459045;

double SlottedTop(double to) { return to >= 100 ? 100 / kE : SlottedAlohaPct(to); }
double PureTop(double to) { return to >= 50 ? 50 / kE : PureAlohaPct(to); }

}  // namespace

std::string MeasureLabel(std::string_view name)
{
    const Naming* n = NamingOf(name);
    return n && n->label ? std::string(n->label) : std::string(name);
}

std::string WithUnit(const std::string& title, std::string_view name)
{
    const size_t dot = name.rfind('.');
    const Naming* n = NamingOf(dot == std::string_view::npos ? name : name.substr(dot + 1));
    if (!n || !n->unit || title.find('(') != std::string::npos) return title;
    return title + " (" + n->unit + ")";
}

ChartChoices ChartChoicesOf(const SummaryTable& summary)
{
    ChartChoices c;
    for (size_t a = 0; a < summary.axes.size(); ++a)
        if (summary.IsNumericAxis(a)) c.x.push_back({summary.axes[a], summary.axes[a]});
    const bool numericAxis = !c.x.empty();
    for (const std::string& m : summary.measures) {
        c.x.push_back({m, MeasureLabel(m)});
        c.y.push_back({m, MeasureLabel(m)});
    }
    auto has = [](const std::vector<ChartChoice>& list, std::string_view name) {
        return std::any_of(list.begin(), list.end(), [&](const ChartChoice& k) { return k.name == name; });
    };
    c.y0 = has(c.y, "throughput_pct") ? "throughput_pct" : c.y.empty() ? "" : c.y[0].name;
    c.x0 = numericAxis || !has(c.x, "offered_pct") ? (c.x.empty() ? "" : c.x[0].name) : "offered_pct";
    return c;
}

std::vector<ChartSeries> ChartSeriesOf(const SummaryTable& summary, std::string_view x, std::string_view y)
{
    std::vector<ChartSeries> drawn;
    const int xa = summary.Axis(x), xm = summary.Measure(x);
    const int ym = summary.Measure(y);
    if ((xa < 0 && xm < 0) || ym < 0) return drawn;
    int along = xa;
    for (size_t a = 0; xa < 0 && a < summary.axes.size(); ++a)
        if (summary.IsNumericAxis(a)) along = static_cast<int>(a);
    if (along < 0) along = static_cast<int>(summary.axes.size()) - 1;
    std::map<std::string, size_t> index;
    for (const SummaryRow& row : summary.rows) {
        std::string name;
        for (size_t a = 0; a < summary.axes.size(); ++a)
            if (static_cast<int>(a) != along)
                name += (name.empty() ? "" : ", ") + summary.axes[a] + "=" + row.values[a];
        if (name.empty()) name = MeasureLabel(summary.measures[static_cast<size_t>(ym)]);
        auto it = index.find(name);
        if (it == index.end()) {
            it = index.emplace(name, drawn.size()).first;
            drawn.push_back({name, {}});
        }
        const std::optional<double>& mean = row.mean[static_cast<size_t>(ym)];
        if (!mean) continue;
        ChartPoint p;
        p.y = *mean;
        if (xa >= 0) {
            if (!ReadSummaryNumber(row.values[static_cast<size_t>(xa)], p.x)) continue;
        } else {
            if (!row.mean[static_cast<size_t>(xm)]) continue;
            p.x = *row.mean[static_cast<size_t>(xm)];
            p.xci = row.ci95[static_cast<size_t>(xm)];
        }
        const std::optional<double>& ci = row.ci95[static_cast<size_t>(ym)];
        if (ci && *ci > 0) p.ci = ci;
        drawn[it->second].points.push_back(p);
    }
    for (ChartSeries& d : drawn)
        std::stable_sort(d.points.begin(), d.points.end(),
                         [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; });
    return drawn;
}

double PureAlohaPct(double offeredPct)
{
    const double g = offeredPct / 100;
    return 100 * g * std::exp(-2 * g);
}

double SlottedAlohaPct(double offeredPct)
{
    const double g = offeredPct / 100;
    return 100 * g * std::exp(-g);
}

double NonPersistentCsmaPct(double offeredPct, double a)
{
    const double g = offeredPct / 100;
    const double e = std::exp(-a * g);
    return 100 * g * e / (g * (1 + 2 * a) + e);
}

double OnePersistentCsmaPct(double offeredPct, double a)
{
    const double g = offeredPct / 100;
    if (g == 0) return 0;
    const double top = g * (1 + g + a * g * (1 + g + a * g / 2)) * std::exp(-g * (1 + 2 * a));
    const double bottom = g * (1 + 2 * a) - (1 - std::exp(-a * g)) + (1 + a * g) * std::exp(-g * (1 + a));
    return 100 * top / bottom;
}

const std::vector<TheoryKind>& TheoryKinds()
{
    static const std::vector<TheoryKind> kinds = {
        {"aloha", "offered_pct", "throughput_pct", "pure ALOHA: G e^-2G", PureAlohaPct, PureTop, 0},
        {"aloha", "offered_pct", "throughput_pct", "slotted ALOHA: G e^-G", SlottedAlohaPct, SlottedTop, 1},
    };
    return kinds;
}

std::vector<const TheoryKind*> TheoryFor(std::string_view x, std::string_view y)
{
    std::vector<const TheoryKind*> out;
    for (const TheoryKind& k : TheoryKinds())
        if (x == k.x && y == k.y) out.push_back(&k);
    return out;
}

namespace {

// The carrier-sense curves, drawn only for an experiment that runs them.
const std::vector<TheoryKind>& DelayedKinds()
{
    static const std::vector<TheoryKind> kinds = {
        {"csma", "offered_pct", "throughput_pct", "non-persistent CSMA (Kleinrock-Tobagi)", nullptr, nullptr, 2,
         NonPersistentCsmaPct},
        {"csma-1p", "offered_pct", "throughput_pct", "1-persistent CSMA (Kleinrock-Tobagi)", nullptr, nullptr, 3,
         OnePersistentCsmaPct},
    };
    return kinds;
}

bool IsProtocolKey(std::string_view key);

// Every protocol an experiment may run: its scenario's and its protocol axes' values.
std::vector<std::string> ProtocolsRun(const Experiment& x)
{
    std::vector<std::string> out{x.scenario.defaultProtocol};
    for (const ScenarioSource& s : x.scenario.sources) out.push_back(s.protocol);
    for (const ExperimentAxis& a : x.axes)
        if (IsProtocolKey(a.key))
            for (const FieldValue& v : a.typed) out.push_back(v.text);
    return out;
}

}  // namespace

namespace {

// Whether every task shares the sources out by the built-in rule, which
// ignores the protocols named: no one protocol's curve describes the run.
bool AllBuiltIn(const Experiment& x)
{
    for (const ExperimentAxis& a : x.axes)
        if (a.target == AxisTarget::kUseBuiltin)
            return std::all_of(a.typed.begin(), a.typed.end(), [](const FieldValue& v) { return v.flag; });
    return x.scenario.useBuiltin;
}

}  // namespace

std::vector<const TheoryKind*> TheoryFor(std::string_view x, std::string_view y, const Experiment& experiment)
{
    if (AllBuiltIn(experiment)) return {};
    std::vector<const TheoryKind*> out = TheoryFor(x, y);
    const std::vector<std::string> run = ProtocolsRun(experiment);
    for (const TheoryKind& k : DelayedKinds())
        if (x == k.x && y == k.y && std::find(run.begin(), run.end(), k.protocol) != run.end()) out.push_back(&k);
    return out;
}

double TheoryDelay(const Experiment& x)
{
    const int32_t bits = x.scenario.sources.empty() ? 8192 : x.scenario.sources.front().packetLength;
    return x.scenario.propagationMs / TransmitTime(64, bits);
}

double TheoryAt(const TheoryKind& kind, double x, double a) { return kind.delayed ? kind.delayed(x, a) : kind.curve(x); }

namespace {

bool IsProtocolKey(std::string_view key)
{
    const size_t dot = key.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? key : key.substr(dot + 1);
    constexpr std::string_view kProtocol = "protocol";
    return last.size() >= kProtocol.size() && last.substr(last.size() - kProtocol.size()) == kProtocol;
}

}  // namespace

bool TheoryShownAtFirst(const SummaryTable& summary, const std::vector<ChartSeries>& series,
                        std::string_view protocol, bool scenarioRunsIt)
{
    if (std::none_of(summary.axes.begin(), summary.axes.end(), IsProtocolKey)) return scenarioRunsIt;
    const std::string named = "protocol=" + std::string(protocol);
    for (const ChartSeries& s : series)
        if (s.name.find(named) != std::string::npos) return true;
    return false;
}

bool AnyTheoryShownAtFirst(const SummaryTable& summary, const std::vector<ChartSeries>& series,
                           const std::vector<const TheoryKind*>& theory, const Experiment* experiment)
{
    return std::any_of(theory.begin(), theory.end(), [&](const TheoryKind* k) {
        return TheoryShownAtFirst(summary, series, k->protocol, experiment && ScenarioRunsOnly(*experiment, k->protocol));
    });
}

std::vector<std::pair<double, double>> TheoryPoints(const TheoryKind& kind, double to, double a)
{
    constexpr int kSteps = 200;
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i <= kSteps; ++i) {
        const double g = to * i / kSteps;
        points.emplace_back(g, TheoryAt(kind, g, a));
    }
    return points;
}

ChartExtent ChartExtentOf(const std::vector<ChartSeries>& series, const std::vector<const TheoryKind*>& theory,
                          double a)
{
    ChartExtent e;
    e.xmin = e.ymin = e.yminPositive = INFINITY;
    e.xmax = e.ymax = -INFINITY;
    for (const ChartSeries& d : series) {
        for (const ChartPoint& p : d.points) {
            ++e.points;
            e.xmin = std::min(e.xmin, p.x);
            e.xmax = std::max(e.xmax, p.x);
            const double h = p.ci.value_or(0);
            const double lo = p.y - h, hi = p.y + h;
            e.ymin = std::min(e.ymin, lo);
            e.ymax = std::max(e.ymax, hi);
            if (p.y > 0) e.yminPositive = std::min(e.yminPositive, p.y);
            if (lo > 0) e.yminPositive = std::min(e.yminPositive, lo);
        }
    }
    if (e.points == 0) {
        e.xmin = 0, e.xmax = 1, e.ymin = 0, e.ymax = 1, e.yminPositive = 1;
    }
    if (!theory.empty()) {
        e.xmin = std::min(e.xmin, 0.0);
        for (const TheoryKind* k : theory) {
            if (k->top) {
                e.ymax = std::max(e.ymax, k->top(e.xmax));
            } else {
                for (const auto& [g, y] : TheoryPoints(*k, e.xmax, a)) e.ymax = std::max(e.ymax, y);
            }
        }
    }
    e.xspan = e.xmax > e.xmin ? e.xmax - e.xmin : std::max(1.0, std::fabs(e.xmax) * 0.2);
    if (!(e.xmax > e.xmin)) {
        e.xmin -= e.xspan / 2;
        e.xmax += e.xspan / 2;
    }
    return e;
}

ChartFrame ChartFrameOf(const ChartExtent& e, bool logy)
{
    ChartFrame f;
    f.xlo = e.xmin >= 0 ? std::max(0.0, e.xmin - 0.03 * e.xspan) : e.xmin - 0.03 * e.xspan;
    f.xhi = e.xmax + 0.03 * e.xspan;
    if (logy) {
        const double top = e.ymax > 0 ? e.ymax : 1;
        const double bottom = std::isfinite(e.yminPositive) ? e.yminPositive : top / 100;
        std::tie(f.ylo, f.yhi) = DecadeRange(bottom, top);
    } else {
        f.ylo = std::min(0.0, e.ymin);
        f.yhi = e.ymax > f.ylo ? e.ymax + 0.06 * (e.ymax - f.ylo) : f.ylo + 1;
    }
    return f;
}

std::pair<double, double> DecadeRange(double lowest, double highest)
{
    // A value on a decade gets the next one beyond it, so that it does not
    // sit on the frame.
    const double lo = std::pow(10.0, std::floor(std::log10(lowest) - 1e-9));
    double hi = std::pow(10.0, std::ceil(std::log10(highest) + 1e-9));
    if (!(hi > lo)) hi = lo * 10;
    return {lo, hi};
}

std::vector<std::vector<std::pair<double, double>>> ClipToBand(const std::vector<std::pair<double, double>>& points,
                                                                double lo, double hi, bool logy)
{
    using Point = std::pair<double, double>;
    // Where a segment crosses a bound, the crossing is found in the axis's
    // own scale: linear, or logarithmic in y.
    auto scale = [logy](double y) { return logy ? (y > 0 ? std::log10(y) : -1e300) : y; };
    auto inside = [&](double y) { return y >= lo && y <= hi && (!logy || y > 0); };
    auto cross = [&](const Point& a, const Point& b, double bound) {
        const double sa = scale(a.second), sb = scale(b.second), s = scale(bound);
        const double t = sb == sa ? 0 : std::clamp((s - sa) / (sb - sa), 0.0, 1.0);
        return Point(a.first + t * (b.first - a.first), bound);
    };
    std::vector<std::vector<Point>> pieces;
    std::vector<Point> piece;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const bool in = inside(p.second);
        if (i > 0) {
            const Point& q = points[i - 1];
            const bool was = inside(q.second);
            if (was && !in) {
                piece.push_back(cross(q, p, p.second > hi ? hi : lo));
                pieces.push_back(piece);
                piece.clear();
            } else if (!was && in) {
                piece.push_back(cross(q, p, q.second > hi ? hi : lo));
            }
        }
        if (in) piece.push_back(p);
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

std::string ChartCsv(const SummaryTable& summary, std::string_view x, std::string_view y,
                     const std::vector<ChartSeries>& series)
{
    const bool xMeasure = summary.Axis(x) < 0;
    const std::string xs(x), ys(y);
    std::string out = "series," + CsvField(xs) + ",";
    if (xMeasure) out += CsvField(xs + "_ci95") + ",";
    out += CsvField(ys) + "," + CsvField(ys + "_ci95") + "\n";
    for (const ChartSeries& d : series) {
        for (const ChartPoint& p : d.points) {
            out += CsvField(d.name) + "," + RoundTripText(p.x) + ",";
            if (xMeasure) out += (p.xci ? RoundTripText(*p.xci) : std::string()) + ",";
            out += RoundTripText(p.y) + "," + (p.ci ? RoundTripText(*p.ci) : std::string()) + "\n";
        }
    }
    return out;
}

bool ScenarioRunsOnly(const Experiment& x, std::string_view protocol)
{
    if (x.scenario.useBuiltin) return false;
    const bool byDefault = x.scenario.defaultProtocol == protocol;
    if (x.scenario.sources.empty()) return byDefault;
    for (const ScenarioSource& s : x.scenario.sources)
        if (!(s.protocol == protocol || (s.protocol == "default" && byDefault))) return false;
    return true;
}

namespace {

// The axis end at or above v: 1, 2 or 5 times a power of ten, never below min.
// The automation's loads are sums of 0.05 and 0.2 steps; the last lies a
// rounding error above 4, which must not widen the axis.
double NiceCeil(double v, double min)
{
    if (!(v > min * (1 + 1e-9))) return min;
    const double step = std::pow(10.0, std::floor(std::log10(v)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * step >= v) return std::isfinite(m * step) ? m * step : v;
    return v;
}

}  // namespace

ThroughputAxes ThroughputAxesOf(double gmax, double smax, bool theory)
{
    constexpr double kMinG = 8, kMinS = 0.5;
    ThroughputAxes a;
    a.g = NiceCeil(gmax, kMinG);
    if (!theory) {
        // No trial yet (or none above 0): the axis the theory would have.
        a.s = smax > 0 && std::isfinite(smax) ? NiceCeil(smax, 0) : kMinS;
        return a;
    }
    const double s = smax > kMinS ? std::max(kMinS, std::ceil(smax * 10 * (1 - 1e-12)) / 10) : kMinS;
    a.s = std::isfinite(s) ? s : smax;
    return a;
}

AutomationCurves AutomationCurvesTo(double gmax)
{
    AutomationCurves c;
    const double dense = std::min(gmax, 20.0);
    constexpr int kSamples = 400;
    for (int i = 0; i <= kSamples; ++i) {
        const double g = dense * i / kSamples;
        c.slotted.emplace_back(g, g * std::exp(-g));
        c.pure.emplace_back(g, g * std::exp(-2 * g));
    }
    if (gmax > dense) {
        c.slotted.emplace_back(gmax, 0.0);
        c.pure.emplace_back(gmax, 0.0);
    }
    return c;
}
