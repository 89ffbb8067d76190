#pragma once
// The experiment chart as both interactive editions draw it: what can be
// chosen for x and y, the series and their points, whether a theory curve
// belongs on the chart and which, where the points lie, and the CSV of the
// points drawn. The desktop paints it with Qt Charts, the page with its
// plotting library; neither decides any of it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scenario/summarytable.h"

// A measure's name for people: "throughput_pct" is "Throughput (%)"; any
// other name is itself.
std::string MeasureLabel(std::string_view name);
// An axis's or measure's title with the unit its values count in, where it
// has none yet and the unit is known ("sources[2].lambda" counts in what
// "lambda" does).
std::string WithUnit(const std::string& title, std::string_view name);

// What x and y can be: the numeric axes and the measures for x, the
// measures for y, each with its label; and what is chosen at first.
struct ChartChoice {
    std::string name, label;
};
struct ChartChoices {
    std::vector<ChartChoice> x, y;
    std::string x0, y0;  // the first numeric axis (else the offered load), the throughput
};
ChartChoices ChartChoicesOf(const SummaryTable& summary);

struct ChartPoint {
    double x = 0, y = 0;
    std::optional<double> xci;  // x's 95 % half-width, when x is a measure and has one
    std::optional<double> ci;   // y's, when it has one above 0
};
struct ChartSeries {
    std::string name;
    std::vector<ChartPoint> points;  // along x
};

// One series per combination of the axes other than the one the points run
// along (x itself, or, when x is a measure, the innermost numeric axis).
// A point whose every replication was refused has no mean and is left out,
// as is one whose x is not a number.
std::vector<ChartSeries> ChartSeriesOf(const SummaryTable& summary, std::string_view x, std::string_view y);

// The theory curves a chart may carry, one row per protocol that has one.
// A chart of x against y has a protocol's curve when the row's x and y are
// those; the curve is shown at first when the protocol is the one run
// (named by a protocol axis in a series, or the scenario's).
struct TheoryKind {
    const char* protocol;  // as a protocol axis names it: "aloha"
    const char* x;         // "offered_pct"
    const char* y;         // "throughput_pct"
    const char* name;      // the curve's legend entry
    double (*curve)(double x);
    double (*top)(double to);  // the curve's highest y over 0..to
    int dash;                  // how it is drawn: 0 dashed, 1 dotted, 2 dash-dotted, 3 dash-dot-dotted
    // A curve that depends on the propagation delay a (in packet times)
    // instead of curve and top, which are then null.
    double (*delayed)(double x, double a) = nullptr;
};
const std::vector<TheoryKind>& TheoryKinds();

// The classical ALOHA throughput in percent of capacity at an offered load
// in percent: pure S = G e^(-2G), slotted S = G e^(-G).
double PureAlohaPct(double offeredPct);
double SlottedAlohaPct(double offeredPct);
// Unslotted carrier sense after Kleinrock and Tobagi, with a the
// propagation delay in packet times (G = offeredPct / 100):
// non-persistent S = G e^(-aG) / (G(1+2a) + e^(-aG)), 1-persistent
// S = G[1+G+aG(1+G+aG/2)] e^(-G(1+2a)) / (G(1+2a) - (1-e^(-aG)) + (1+aG) e^(-G(1+a))).
double NonPersistentCsmaPct(double offeredPct, double a);
double OnePersistentCsmaPct(double offeredPct, double a);

// The theory rows for a chart of x against y (none: no theory applies).
std::vector<const TheoryKind*> TheoryFor(std::string_view x, std::string_view y);
// The same for the charts of an experiment: ALOHA's rows as above, and the
// carrier-sense curves of the protocols it runs (a protocol axis's values,
// its scenario's default protocol and sources' protocols).
std::vector<const TheoryKind*> TheoryFor(std::string_view x, std::string_view y, const Experiment& experiment);
// The propagation delay of an experiment's scenario in packet times: its
// propagation_ms over the transmission time of its first entry's packet on
// a 64-kbps band (8192 bits, 125 ms, without an entry).
double TheoryDelay(const Experiment& experiment);
// A row's y at x, with the propagation delay a for a curve that has one.
double TheoryAt(const TheoryKind& kind, double x, double a);
// Whether any of the rows is shown at first (TheoryShownAtFirst of each,
// its protocol run alone by the experiment's scenario or not).
bool AnyTheoryShownAtFirst(const SummaryTable& summary, const std::vector<ChartSeries>& series,
                           const std::vector<const TheoryKind*>& theory, const Experiment* experiment);
// Whether a curve of that protocol is shown before the user chooses:
// a protocol axis names it in some series; without one, the scenario runs it.
bool TheoryShownAtFirst(const SummaryTable& summary, const std::vector<ChartSeries>& series,
                        std::string_view protocol, bool scenarioRunsIt);
// A curve from 0 to `to` in x, in 200 steps.
std::vector<std::pair<double, double>> TheoryPoints(const TheoryKind& kind, double to, double a = 0);

// Where the points and their intervals lie; with theory, from 0 in x and up
// to the curves' top.
struct ChartExtent {
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    double yminPositive = 1;  // the lowest y or interval end above 0
    double xspan = 1;
    size_t points = 0;
};
ChartExtent ChartExtentOf(const std::vector<ChartSeries>& series, const std::vector<const TheoryKind*>& theory,
                          double a = 0);

// The frame about an extent, before a plotting library rounds it to its
// ticks: a little room about the points (none below 0 for values that are
// never negative); on a log scale whole decades.
struct ChartFrame {
    double xlo = 0, xhi = 1, ylo = 0, yhi = 1;
};
ChartFrame ChartFrameOf(const ChartExtent& extent, bool logy);

// The whole decades around lowest..highest (both above 0), ends on decades.
std::pair<double, double> DecadeRange(double lowest, double highest);
// The parts of a polyline that lie within lo..hi in y, each ended where it
// crosses a bound (in a log scale when logy; y <= 0 is outside then).
std::vector<std::vector<std::pair<double, double>>> ClipToBand(const std::vector<std::pair<double, double>>& points,
                                                                double lo, double hi, bool logy);

// The points drawn: series, x (and its 95 % half-width when x is a
// measure), y, y's 95 % half-width; fields quoted as CSV needs.
std::string ChartCsv(const SummaryTable& summary, std::string_view x, std::string_view y,
                     const std::vector<ChartSeries>& series);

// Whether an experiment's scenario runs that protocol alone: its default
// protocol, or every source naming it.
bool ScenarioRunsOnly(const Experiment& experiment, std::string_view protocol);

// The automation chart's axes about its trials, so that none falls off the
// chart: G (the offered load) up to 1, 2 or 5 times a power of ten and never
// below 8, the last trial's; S (the throughput, as a fraction of the
// channel) with the theory in tenths and never below 0.5, above every
// classical curve; without it (the built-in rule runs no one protocol) up
// to 1, 2 or 5 times a power of ten, so that low throughputs fill it.
struct ThroughputAxes {
    double g = 8, s = 0.5;
};
ThroughputAxes ThroughputAxesOf(double gmax, double smax, bool theory = true);

// The automation chart's two ALOHA curves up to G = gmax, as (G, S) points
// with S a fraction of the channel: sampled finely up to G = 20, where both
// are near 0, then one point at gmax.
struct AutomationCurves {
    std::vector<std::pair<double, double>> slotted, pure;
};
AutomationCurves AutomationCurvesTo(double gmax);
