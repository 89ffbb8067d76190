/*
 * Turns a summary table into a chart of one measure against an axis or another measure, and
 * exports what is drawn. OpenSummary and OpenRaw both end in SetSummary, which fills the two boxes
 * and calls Rebuild; the controls and the presentation mode lead there too. Rebuild has Collect
 * group the rows into m_drawn, measures their extent, then adds axes, series and theory curves in
 * that order, because the later steps need the axes and the bounds kept in m_ylow and m_yhigh. The
 * CSV is written from m_drawn, while the PNG and SVG render the view.
 */
#include "ui/experiments/experimentchart.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "core/simulation.h"
#include "scenario/csv.h"
#include "scenario/summary.h"
#include "ui/common/buttonrow.h"
#include "ui/common/messagebox.h"
#include "ui/common/prompts.h"
#include "ui/displays/presentation.h"
#include "ui/experiments/charttext.h"
#include "ui/experiments/experimentapi.h"
#include "ui/shell/userfiles.h"

namespace {

// A summary has a row per point, and an experiment at most a million tasks.
constexpr size_t kMaxSummaryBytes = 256u * 1024 * 1024;

QString Text(const std::string& s) { return QString::fromStdString(s); }

bool IsProtocolAxis(const QString& key)
{
    // Only the part after the last dot counts, so "sources[0].protocol" matches as "protocol"
    // does.
    return key.section(QLatin1Char('.'), -1).endsWith(QLatin1String("protocol"));
}

// Whether an experiment's scenario runs ALOHA: its default protocol, or
// every source naming it.
bool ScenarioIsAloha(const Experiment& x)
{
    const bool defaultAloha = x.scenario.defaultProtocol == "aloha";
    if (x.scenario.sources.empty()) return defaultAloha;
    // One source under another protocol is enough for "no"; a source that says "default" counts as
    // ALOHA only when the default is.
    for (const ScenarioSource& s : x.scenario.sources)
        if (!(s.protocol == "aloha" || (s.protocol == "default" && defaultAloha))) return false;
    return true;
}

// The same for an experiment file, read as tarno-cli reads it. Only a hint
// for the theory curves, so a file that cannot be read counts as "no".
bool ExperimentIsAloha(const QString& experimentPath)
{
    if (experimentPath.isEmpty()) return false;
    std::string why;
    const std::optional<Experiment> x = ReadExperimentFile(QFile::encodeName(experimentPath).toStdString(), why);
    return x && ScenarioIsAloha(*x);
}

}  // namespace

namespace {

// What the summary's names mean to people: a measure's label, and the unit
// an axis's or a measure's values count in where its label does not say.
struct Naming {
    const char* name;
    const char* label;  // null: the name itself
    const char* unit;   // null: none, or in the label already
};
// NamingOf compares whole names, case included. A row may lack a label, a unit or both, so callers
// test the field as well as the pointer they get.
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

const Naming* NamingOf(const QString& name)
{
    for (const Naming& n : kNamings)
        if (name == QLatin1String(n.name)) return &n;
    return nullptr;
}

}  // namespace

QString MeasureLabel(const QString& name)
{
    const Naming* n = NamingOf(name);
    return n && n->label ? QString::fromLatin1(n->label) : name;
}

QString WithUnit(const QString& title, const QString& name)
{
    // "sources[2].lambda" counts in what "lambda" does.
    const Naming* n = NamingOf(name.section(QLatin1Char('.'), -1));
    // A parenthesis in the title is taken for a unit already given: "Mean delay (ms)" stays as it
    // is, while "lambda" becomes "lambda (packets/ms)".
    if (!n || !n->unit || title.contains(QLatin1Char('('))) return title;
    return QStringLiteral("%1 (%2)").arg(title, QString::fromLatin1(n->unit));
}

double PureAlohaPct(double offeredPct)
{
    // An offered load of 50 gives g = 0.5 and 100 * 0.5 * e^-1, about 18.4, which is the curve's
    // peak.
    const double g = offeredPct / 100;
    return 100 * g * std::exp(-2 * g);
}

double SlottedAlohaPct(double offeredPct)
{
    // The peak is at an offered load of 100: g = 1 gives 100 / e, about 36.8. Measure relies on
    // this when it makes room for the curve.
    const double g = offeredPct / 100;
    return 100 * g * std::exp(-g);
}

// ---------------------------------------------------------------- window

std::pair<double, double> DecadeRange(double lowest, double highest)
{
    // A value on a decade gets the next one beyond it, so that it does not
    // sit on the frame.
    const double lo = std::pow(10.0, std::floor(std::log10(lowest) - 1e-9));
    double hi = std::pow(10.0, std::ceil(std::log10(highest) + 1e-9));
    if (!(hi > lo)) hi = lo * 10;
    return {lo, hi};
}

std::vector<QList<QPointF>> ClipToBand(const QList<QPointF>& points, double lo, double hi, bool logy)
{
    // Where a segment crosses a bound, the crossing is found in the axis's
    // own scale: linear, or logarithmic in y.
    auto scale = [logy](double y) { return logy ? (y > 0 ? std::log10(y) : -1e300) : y; };
    auto inside = [&](double y) { return y >= lo && y <= hi && (!logy || y > 0); };
    auto cross = [&](const QPointF& a, const QPointF& b, double bound) {
        const double sa = scale(a.y()), sb = scale(b.y()), s = scale(bound);
        // In a log scale with the bound at 100, a segment from (0, 10) to (1, 1000) has sa = 1, sb
        // = 3 and s = 2, so t = 0.5 and it is cut at x = 0.5. A linear scale would cut it at about
        // 0.09. The clamp keeps the cut on the segment despite rounding.
        const double t = sb == sa ? 0 : std::clamp((s - sa) / (sb - sa), 0.0, 1.0);
        return QPointF(a.x() + t * (b.x() - a.x()), bound);
    };
    std::vector<QList<QPointF>> pieces;
    QList<QPointF> piece;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF& p = points[i];
        const bool in = inside(p.y());
        if (i > 0) {
            const QPointF& q = points[i - 1];
            const bool was = inside(q.y());
            // Leaving the band ends the piece on the bound that was crossed; entering it starts
            // the next piece there, before the inner point itself is appended below.
            if (was && !in) {
                piece.append(cross(q, p, p.y() > hi ? hi : lo));
                pieces.push_back(piece);
                piece.clear();
            } else if (!was && in) {
                piece.append(cross(q, p, q.y() > hi ? hi : lo));
            }
        }
        if (in) piece.append(p);
    }
    // A polyline that ends inside the band still has its last piece open.
    if (!piece.isEmpty()) pieces.push_back(piece);
    return pieces;
}

CExperimentChartDlg::CExperimentChartDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Experiment Results"));
    setObjectName(QStringLiteral("dlg_experimentchart"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // The view takes ownership of the chart, so neither needs deleting here.
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignRight);
    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);

    m_ybox = new QComboBox(this);
    m_xbox = new QComboBox(this);
    m_logbox = new QCheckBox(QStringLiteral("Logarithmic y"), this);
    m_theorybox = new QCheckBox(QStringLiteral("ALOHA theory"), this);
    // Rebuild enables the box only when the chosen x and y are the pair the curves describe.
    m_theorybox->setEnabled(false);
    auto* open = new QPushButton(QStringLiteral("Open..."), this);
    auto* png = new QPushButton(QStringLiteral("Export PNG..."), this);
    auto* svg = new QPushButton(QStringLiteral("Export SVG..."), this);
    auto* csv = new QPushButton(QStringLiteral("Export CSV..."), this);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("info"));

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("y:"), this));
    controls->addWidget(m_ybox);
    controls->addWidget(new QLabel(QStringLiteral("x:"), this));
    controls->addWidget(m_xbox);
    controls->addWidget(m_logbox);
    controls->addWidget(m_theorybox);
    controls->addStretch(1);
    QHBoxLayout* buttons = ButtonRow(m_info, {open, png, svg, csv});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    resize(900, 600);

    // SetX, SetY and SetLogY only change their control and rely on these connections for the
    // redraw, so setting the value already shown draws nothing anew.
    connect(m_ybox, &QComboBox::currentIndexChanged, this, &CExperimentChartDlg::Rebuild);
    connect(m_xbox, &QComboBox::currentIndexChanged, this, &CExperimentChartDlg::Rebuild);
    connect(m_logbox, &QCheckBox::toggled, this, &CExperimentChartDlg::Rebuild);
    // The signal is clicked and not toggled, because Rebuild sets this box itself: only a click
    // may count as the user's choice.
    connect(m_theorybox, &QCheckBox::clicked, this, [this] {
        m_theorychosen = true;
        Rebuild();
    });
    connect(open, &QPushButton::clicked, this, &CExperimentChartDlg::OnOpen);
    connect(png, &QPushButton::clicked, this, &CExperimentChartDlg::OnExportPng);
    connect(svg, &QPushButton::clicked, this, &CExperimentChartDlg::OnExportSvg);
    connect(csv, &QPushButton::clicked, this, &CExperimentChartDlg::OnExportCsv);
    // With an empty x box there is nothing to draw, so the chart is only restyled.
    FollowPresentation(this, [this](bool on) {
        // The axes' titles change with the mode: drawn afresh.
        if (m_xbox->count() > 0)
            Rebuild();
        else
            StyleChart(m_chart, on);
    });
}

CExperimentChartDlg::~CExperimentChartDlg() = default;

bool CExperimentChartDlg::OpenSummary(const QString& path, const QString& experimentPath)
{
    // The file is read as tarno-cli reads its inputs: a folder, a device that
    // never ends or a file far larger than any summary are refused.
    std::string text, error;
    // Either step leaves its reason in error, and both failures fall through to the one message
    // below.
    if (ReadInputFile(QFile::encodeName(path).toStdString(), kMaxSummaryBytes, text, error)) {
        std::optional<SummaryTable> s = ReadSummaryCsv(text, error);
        if (s) {
            // Set only once the table has been read, so a failed open leaves the old chart and its
            // export name as they were.
            m_source = path;
            SetSummary(*s, QFileInfo(path).fileName(), ExperimentIsAloha(experimentPath));
            return true;
        }
        // The parser is given the text alone and cannot name the file, so the path is put in front
        // of its reason here.
        error = QuotedPath(QFile::encodeName(path).toStdString()) + ": " + error;
    }
    ShowMessage(this, QStringLiteral("The summary cannot be shown: %1.").arg(Text(error)), MessageIcon::Exclamation);
    return false;
}

bool CExperimentChartDlg::OpenRaw(const QString& experimentPath, const QStringList& rawPaths)
{
    std::string error;
    // The experiment comes first because the raw lines are summarised against it; when either
    // fails, error holds the reason for the message.
    const std::optional<Experiment> experiment =
        ReadExperimentFile(QFile::encodeName(experimentPath).toStdString(), error);
    if (experiment) {
        std::vector<std::string> paths;
        for (const QString& p : rawPaths) paths.push_back(QFile::encodeName(p).toStdString());
        if (std::optional<SummaryTable> s = SummarizeRawFiles(*experiment, paths, error)) {
            // The first raw file stands for them all in the window title and the export name.
            // value(0) gives an empty string for an empty list, where indexing would be out of
            // range.
            m_source = rawPaths.value(0);
            SetSummary(*s, QFileInfo(rawPaths.value(0)).fileName(), ScenarioIsAloha(*experiment));
            return true;
        }
    }
    ShowMessage(this, QStringLiteral("The raw lines cannot be shown: %1").arg(Text(error)), MessageIcon::Exclamation);
    return false;
}

void CExperimentChartDlg::SetSummary(const SummaryTable& summary, const QString& title, bool scenarioIsAloha)
{
    m_summary = summary;
    m_scenarioaloha = scenarioIsAloha;
    // A choice made for the previous summary does not carry over: the theory box follows the new
    // data until it is clicked again.
    m_theorychosen = false;
    setWindowTitle(QStringLiteral("Experiment Results - %1").arg(title));
    // Without the blockers each clear, addItem and setCurrentIndex could run Rebuild on
    // half-filled boxes. They also silence the final selection, which is why Rebuild is called
    // outright at the end.
    const QSignalBlocker qx(m_xbox), qy(m_ybox);
    m_xbox->clear();
    m_ybox->clear();
    // Each entry shows a label and carries the raw name as its data; SetX, SetY, Collect and
    // CsvText go by the data. Axes with a cell that is not numeric cannot be plotted along x and
    // are left out.
    for (size_t a = 0; a < summary.axes.size(); ++a)
        if (summary.IsNumericAxis(a)) m_xbox->addItem(Text(summary.axes[a]), Text(summary.axes[a]));
    // The first numeric axis, else the offered load.
    int x = m_xbox->count() > 0 ? 0 : -1;
    for (const std::string& m : summary.measures) {
        m_xbox->addItem(MeasureLabel(Text(m)), Text(m));
        m_ybox->addItem(MeasureLabel(Text(m)), Text(m));
    }
    // findData gives -1 for a name that is not there; the maximum turns that into the first entry.
    m_ybox->setCurrentIndex(std::max(0, m_ybox->findData(QStringLiteral("throughput_pct"))));
    if (x < 0) x = m_xbox->findData(QStringLiteral("offered_pct"));
    m_xbox->setCurrentIndex(std::max(0, x));
    Rebuild();
}

QString CExperimentChartDlg::Title(const QString& name) const
{
    // An axis keeps its raw name and a measure gets its label. A name that is both counts as an
    // axis, as it does in Collect.
    const QString title = m_summary.Axis(name.toStdString()) >= 0 ? name : MeasureLabel(name);
    return PresentationMode() ? WithUnit(title, name) : title;
}

bool CExperimentChartDlg::SetX(const QString& name)
{
    const int i = m_xbox->findData(name);
    if (i < 0) return false;
    m_xbox->setCurrentIndex(i);
    return true;
}

bool CExperimentChartDlg::SetY(const QString& name)
{
    const int i = m_ybox->findData(name);
    if (i < 0) return false;
    m_ybox->setCurrentIndex(i);
    return true;
}

void CExperimentChartDlg::SetLogY(bool on) { m_logbox->setChecked(on); }

// Groups the summary's rows into series, in the order in which each first appears, and sorts each
// one's points by x. It only reads the boxes and the table; Rebuild stores the result.
std::vector<CExperimentChartDlg::Drawn> CExperimentChartDlg::Collect() const
{
    std::vector<Drawn> drawn;
    const std::string x = m_xbox->currentData().toString().toStdString();
    // At most one of these is used: a name found among the axes is read from the row's cells,
    // otherwise from its means.
    const int xa = m_summary.Axis(x), xm = m_summary.Measure(x);
    const int ym = m_summary.Measure(m_ybox->currentData().toString().toStdString());
    if ((xa < 0 && xm < 0) || ym < 0) return drawn;
    // The axis the points of a series run along: x itself, or, when x is a
    // measure, the innermost numeric axis (else the innermost).
    int along = xa;
    for (size_t a = 0; xa < 0 && a < m_summary.axes.size(); ++a)
        if (m_summary.IsNumericAxis(a)) along = static_cast<int>(a);
    if (along < 0) along = static_cast<int>(m_summary.axes.size()) - 1;
    // The other axes name a point's series.
    std::map<QString, size_t> index;
    for (const SummaryRow& row : m_summary.rows) {
        QStringList parts;
        for (size_t a = 0; a < m_summary.axes.size(); ++a)
            if (static_cast<int>(a) != along)
                parts << QStringLiteral("%1=%2").arg(Text(m_summary.axes[a]), Text(row.values[a]));
        // When the only axis is the one the points run along, there is nothing to tell series
        // apart and the measure names the single one.
        const QString name = parts.isEmpty() ? MeasureLabel(Text(m_summary.measures[ym])) : parts.join(", ");
        auto it = index.find(name);
        // The series is made before its point is checked, so one whose points are all skipped
        // still keeps its colour and its place in the legend.
        if (it == index.end()) {
            it = index.emplace(name, drawn.size()).first;
            drawn.push_back({name, {}});
        }
        // A point whose every replication was refused has no mean.
        const std::optional<double>& y = row.mean[ym];
        // The 0 for a missing mean is never drawn: both branches below skip such a row.
        Point p{0, y.value_or(0), 0, false, QString()};
        if (xa >= 0) {
            if (!ReadSummaryNumber(row.values[xa], p.x) || !y) continue;
        } else {
            if (!row.mean[xm] || !y) continue;
            p.x = *row.mean[xm];
            // Kept as text so that a missing interval stays an empty field in the CSV and does not
            // turn into 0.
            if (row.ci95[xm]) p.xci = NumberText(*row.ci95[xm]);
        }
        // An interval that is missing or 0 gives no error bar, and an empty field in the CSV.
        p.hasCi = row.ci95[ym] && *row.ci95[ym] > 0;
        p.ci = row.ci95[ym].value_or(0);
        drawn[it->second].points.push_back(p);
    }
    // The line joins points in list order, so they must run from left to right; equal x values
    // stay in the order of the rows.
    for (Drawn& d : drawn)
        std::stable_sort(d.points.begin(), d.points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    return drawn;
}

bool CExperimentChartDlg::SeriesAreAloha(const std::vector<Drawn>& drawn) const
{
    bool protocolAxis = false;
    for (const std::string& a : m_summary.axes) protocolAxis = protocolAxis || IsProtocolAxis(Text(a));
    // Once a protocol is among the axes, the series' names decide and the scenario's hint is
    // ignored. One ALOHA series among others is enough.
    if (!protocolAxis) return m_scenarioaloha;
    for (const Drawn& d : drawn)
        if (d.name.contains(QStringLiteral("protocol=aloha"))) return true;
    return false;
}

// Finds the ranges the plot has to hold, error bars and, when asked for, theory curves included.
// It reads m_drawn, so Collect's result must be stored first.
CExperimentChartDlg::Extent CExperimentChartDlg::Measure(bool theory) const
{
    Extent e;
    for (const Drawn& d : m_drawn) {
        for (const Point& p : d.points) {
            ++e.points;
            e.xmin = std::min(e.xmin, p.x);
            e.xmax = std::max(e.xmax, p.x);
            const double lo = p.y - (p.hasCi ? p.ci : 0), hi = p.y + (p.hasCi ? p.ci : 0);
            e.ymin = std::min(e.ymin, lo);
            e.ymax = std::max(e.ymax, hi);
            // The smallest value a log axis has to show. A mean of 5 with an interval of 3 counts
            // as 2; a mean of 2 with the same interval reaches -1, so only the 2 itself counts.
            if (p.y > 0) e.yminPositive = std::min(e.yminPositive, p.y);
            if (lo > 0) e.yminPositive = std::min(e.yminPositive, lo);
        }
    }
    if (e.points == 0) {
        // Without points the plot falls back to 0..1 both ways, so that the axes can still be
        // made.
        e.xmin = 0, e.xmax = 1, e.ymin = 0, e.ymax = 1, e.yminPositive = 1;
    }
    if (theory) {
        e.xmin = std::min(e.xmin, 0.0);
        // The slotted curve lies above the pure one, so it alone sets the height. It peaks at a
        // load of 100; when the data end sooner it is still rising, and its value at the right end
        // is enough: about 30.3 at 50.
        e.ymax = std::max(e.ymax, e.xmax >= 100 ? 100 / M_E : SlottedAlohaPct(e.xmax));
    }
    // A single x has no width of its own and gets a fifth of its value, at least 1: x = 50 is
    // shown in 45..55, x = 2 in 1.5..2.5.
    e.xspan = e.xmax > e.xmin ? e.xmax - e.xmin : std::max(1.0, std::fabs(e.xmax) * 0.2);
    if (!(e.xmax > e.xmin)) {
        e.xmin -= e.xspan / 2;
        e.xmax += e.xspan / 2;
    }
    return e;
}

void CExperimentChartDlg::AddAxes(const Extent& e, const QString& x, const QString& y, bool logy)
{
    m_axisx = new QValueAxis;
    m_axisx->setTitleText(Title(x));
    // Loads, rates and counts are never negative: no room is made below 0.
    const double xlo = e.xmin >= 0 ? std::max(0.0, e.xmin - 0.03 * e.xspan) : e.xmin - 0.03 * e.xspan;
    m_axisx->setRange(xlo, e.xmax + 0.03 * e.xspan);
    m_axisx->applyNiceNumbers();
    m_chart->addAxis(m_axisx, Qt::AlignBottom);
    if (logy) {
        auto* a = new QLogValueAxis;
        a->setBase(10);
        a->setLabelFormat(QStringLiteral("%g"));
        // A log axis needs bounds above 0. When no value is positive the top is 1 and the bottom
        // 0.01, two decades below.
        const double top = e.ymax > 0 ? e.ymax : 1;
        const double bottom = std::isfinite(e.yminPositive) ? e.yminPositive : top / 100;
        // Whole decades, so that every one is labelled: a range inside one
        // decade would show a single label, or none.
        const auto [lo, hi] = DecadeRange(bottom, top);
        m_ylow = lo;
        m_yhigh = hi;
        a->setRange(lo, hi);
        a->setMinorTickCount(8);
        m_axisy = a;
    } else {
        auto* a = new QValueAxis;
        // The linear axis includes 0, and the top gets 6 % of headroom: values from 5 to 50 give
        // 0..53 before rounding. When all values are 0 the range is 0..1.
        const double lo = std::min(0.0, e.ymin);
        const double hi = e.ymax > lo ? e.ymax + 0.06 * (e.ymax - lo) : lo + 1;
        a->setRange(lo, hi);
        a->applyNiceNumbers();
        // Read back because applyNiceNumbers may have widened the range; AddTheory clips to the
        // bounds actually shown.
        m_ylow = a->min();
        m_yhigh = a->max();
        m_axisy = a;
    }
    m_axisy->setTitleText(Title(y));
    m_chart->addAxis(m_axisy, Qt::AlignLeft);
}

// Adds a series to the chart and ties it to the current axes. Qt accepts an axis only for a series
// and an axis already in the chart, so AddAxes must have run and addSeries comes first.
void CExperimentChartDlg::Attach(QLineSeries* s)
{
    m_chart->addSeries(s);
    s->attachAxis(m_axisx);
    s->attachAxis(m_axisy);
}

void CExperimentChartDlg::AddSeries(const Extent& e, bool logy)
{
    // Half the width of a cap, 0.8 % of the x range with its margins: for data from 0 to 100 that
    // is 0.008 * 106, about 0.85.
    const double cap = 0.008 * (e.xmax - e.xmin + 0.06 * e.xspan);
    for (size_t i = 0; i < m_drawn.size(); ++i) {
        const Drawn& d = m_drawn[i];
        // Colours start again when the palette runs out: the tenth series looks like the first.
        const QColor colour = kChartPalette[i % std::size(kChartPalette)];
        auto* s = new QLineSeries;
        s->setName(d.name);
        s->setColor(colour);
        s->setPointsVisible(true);
        // A log axis has no place for y <= 0. Such a point is left out of the line but stays in
        // m_drawn, and so in the CSV and the point count.
        for (const Point& p : d.points)
            if (!logy || p.y > 0) s->append(p.x, p.y);
        Attach(s);
        m_series.push_back(s);
        // Qt Charts has no error bars: each is a line of its own, with caps,
        // drawn as one path and kept out of the legend.
        for (const Point& p : d.points) {
            if (!p.hasCi || (logy && p.y <= 0)) continue;
            // A lower end at or below 0 cannot be drawn on a log axis, so the bar starts at the
            // bottom of the plot: a mean of 2 with an interval of 3 runs from m_ylow to 5.
            const double lo = logy && p.y - p.ci <= 0 ? m_ylow : p.y - p.ci;
            const double hi = p.y + p.ci;
            auto* bar = new QLineSeries;
            bar->setName(d.name);
            QPen pen(colour);
            pen.setWidthF(1.2);
            bar->setPen(pen);
            // One stroke: across the lower cap, back to its middle, up the bar and across the
            // upper cap.
            bar->append({{p.x - cap, lo}, {p.x + cap, lo}, {p.x, lo}, {p.x, hi}, {p.x - cap, hi}, {p.x + cap, hi}});
            Attach(bar);
            // The legend has a marker for the bar only once Attach has added it to the chart.
            for (QLegendMarker* m : m_chart->legend()->markers(bar)) m->setVisible(false);
            m_bars.push_back(bar);
        }
    }
}

void CExperimentChartDlg::AddTheory(bool logy)
{
    // The axis' end after rounding, so that the curves reach the right edge and do not stop at the
    // last point.
    const double to = m_axisx->max();
    auto curve = [&](const QString& name, double (*f)(double), Qt::PenStyle style, const QColor& colour) {
        QPen pen(colour);
        pen.setStyle(style);
        pen.setWidthF(1.5);
        constexpr int kSteps = 200;
        QList<QPointF> points;
        for (int i = 0; i <= kSteps; ++i) {
            const double g = to * i / kSteps;
            points.append(QPointF(g, f(g)));
        }
        // Cut where it leaves the plot: an exported picture is not
        // clipped for it (a curve below a log axis would run under it).
        QLineSeries* first = nullptr;
        // A curve cut into several pieces becomes several series of one name. Only the first keeps
        // its legend marker and is returned; a curve wholly outside the band returns null.
        for (const QList<QPointF>& piece : ClipToBand(points, m_ylow, m_yhigh, logy)) {
            auto* s = new QLineSeries;
            s->setName(name);
            s->setPen(pen);
            s->append(piece);
            Attach(s);
            if (first) {
                for (QLegendMarker* m : m_chart->legend()->markers(s)) m->setVisible(false);
            } else {
                first = s;
            }
        }
        return first;
    };
    m_pure = curve(QStringLiteral("pure ALOHA: G e^-2G"), PureAlohaPct, Qt::DashLine, QColor(0x80, 0x80, 0x80));
    m_slotted = curve(QStringLiteral("slotted ALOHA: G e^-G"), SlottedAlohaPct, Qt::DotLine, Qt::black);
}

void CExperimentChartDlg::Rebuild()
{
    // The chart deletes its series here, which leaves the pointers in m_series, m_bars, m_pure and
    // m_slotted dangling until they are reset below.
    m_chart->removeAllSeries();
    for (QAbstractAxis* a : m_chart->axes()) {
        // removeAxis hands the axis back to the caller, so without the delete each redraw would
        // leak two.
        m_chart->removeAxis(a);
        delete a;
    }
    m_series.clear();
    m_bars.clear();
    m_pure = m_slotted = nullptr;
    m_drawn = Collect();

    const QString x = m_xbox->currentData().toString();
    const QString y = m_ybox->currentData().toString();
    const bool logy = m_logbox->isChecked();
    const bool theoryApplies = x == QLatin1String("offered_pct") && y == QLatin1String("throughput_pct");
    m_theorybox->setEnabled(theoryApplies);
    // Until the user has clicked the box it follows the data. Afterwards it keeps its tick while x
    // and y change, though the curves are drawn only where they apply.
    if (!m_theorychosen) {
        const QSignalBlocker quiet(m_theorybox);
        m_theorybox->setChecked(theoryApplies && SeriesAreAloha(m_drawn));
    }
    const bool theory = theoryApplies && m_theorybox->isChecked();
    const Extent e = Measure(theory);
    AddAxes(e, x, y, logy);
    AddSeries(e, logy);
    if (theory) AddTheory(logy);
    m_chart->setTitle(QStringLiteral("%1 against %2").arg(MeasureLabel(y), Title(x)));
    // The point count covers m_drawn and not what a log axis has room for.
    m_info->setText(
        QStringLiteral("%1 series, %2 points, %3 error bars").arg(m_series.size()).arg(e.points).arg(m_bars.size()));
    // Comes last because the axes and series were made anew and have not been styled yet.
    StyleChart(m_chart, PresentationMode());
}

QString CExperimentChartDlg::CsvText() const
{
    const QString x = m_xbox->currentData().toString();
    const QString y = m_ybox->currentData().toString();
    // Only a measure has an interval, so the extra x column depends on this: offered_pct gives
    // "series,offered_pct,offered_pct_ci95,...", while an axis lambda gives "series,lambda,...".
    // Header and rows must test the same flag.
    const bool xMeasure = m_summary.Axis(x.toStdString()) < 0;
    QString out = QStringLiteral("series,%1,").arg(CsvQuoted(x));
    if (xMeasure) out += CsvQuoted(x + QStringLiteral("_ci95")) + QLatin1Char(',');
    out += QStringLiteral("%1,%2\n").arg(CsvQuoted(y), CsvQuoted(y + QStringLiteral("_ci95")));
    for (const Drawn& d : m_drawn) {
        for (const Point& p : d.points) {
            out += CsvQuoted(d.name) + QLatin1Char(',') + NumberText(p.x) + QLatin1Char(',');
            if (xMeasure) out += CsvQuoted(p.xci) + QLatin1Char(',');
            out += NumberText(p.y) + QLatin1Char(',') + (p.hasCi ? NumberText(p.ci) : QString()) + QLatin1Char('\n');
        }
    }
    return out;
}

namespace {

// The chart's exports: write says whether it wrote the whole file.
template <typename F>
bool Export(QWidget* parent, const QString& path, F&& write)
{
    // WholeSave expects an error text, empty for success, so write's bool is translated: the
    // device's own message when it has one, a general one otherwise.
    return WholeSave(
        parent, path,
        [&](QSaveFile& f) {
            if (write(f)) return QString();
            return f.errorString().isEmpty() ? QStringLiteral("it could not be written") : f.errorString();
        },
        QStringLiteral("The chart could not be exported to"));
}

}  // namespace

bool CExperimentChartDlg::ExportPng(const QString& path)
{
    // Taken before the file is opened, at the size the view has on screen.
    const QPixmap pixmap = m_view->grab();
    return Export(this, path, [&](QSaveFile& f) { return pixmap.save(&f, "PNG"); });
}

bool CExperimentChartDlg::ExportSvg(const QString& path)
{
    // The painter is ended inside the callback, while the file is still open, and end's result
    // tells whether the drawing was finished. The view box matches the size, so one unit is one
    // pixel of the view.
    return Export(this, path, [&](QSaveFile& f) {
        QSvgGenerator svg;
        svg.setOutputDevice(&f);
        svg.setSize(m_view->size());
        svg.setViewBox(QRect(QPoint(0, 0), m_view->size()));
        svg.setTitle(m_chart->title());
        QPainter painter;
        if (!painter.begin(&svg)) return false;
        painter.setRenderHint(QPainter::Antialiasing);
        m_view->render(&painter);
        return painter.end();
    });
}

bool CExperimentChartDlg::ExportCsv(const QString& path)
{
    return WholeSave(this, path, CsvText().toUtf8(), QStringLiteral("The chart could not be exported to"));
}

QString CExperimentChartDlg::ExportStart(const char* suffix) const
{
    if (m_source.isEmpty()) return QDir::homePath() + QStringLiteral("/chart") + QLatin1String(suffix);
    // Only the last suffix is dropped: "run.a.csv" suggests "run.a.chart.png" in the same folder.
    const QFileInfo info(m_source);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".chart") + QLatin1String(suffix));
}

void CExperimentChartDlg::OnOpen()
{
    const QString path = ChooseFile(this, FileChoice::Open, QStringLiteral("Open Experiment Summary"), m_source,
                                    QStringLiteral("Summaries (*.csv);;All files (*)"));
    // An empty path means that nothing was chosen. No experiment is known here, so the theory box
    // is ticked by itself only when a protocol axis names ALOHA.
    if (!path.isEmpty()) OpenSummary(path, QString());
}

void CExperimentChartDlg::OnExportPng()
{
    const QString path = ChooseFile(this, FileChoice::Save, QStringLiteral("Export Chart as PNG"), ExportStart(".png"),
                                    QStringLiteral("PNG images (*.png)"));
    if (!path.isEmpty()) ExportPng(path);
}

void CExperimentChartDlg::OnExportSvg()
{
    const QString path = ChooseFile(this, FileChoice::Save, QStringLiteral("Export Chart as SVG"), ExportStart(".svg"),
                                    QStringLiteral("SVG images (*.svg)"));
    if (!path.isEmpty()) ExportSvg(path);
}

void CExperimentChartDlg::OnExportCsv()
{
    // The suggested name ends in ".chart.csv", which keeps it apart from the summary it was drawn
    // from.
    const QString path = ChooseFile(this, FileChoice::Save, QStringLiteral("Export Chart Data as CSV"),
                                    ExportStart(".csv"), QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty()) ExportCsv(path);
}
