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

// The same for an experiment file, read as tarno-cli reads it. Only a hint
// for the theory curves, so a file that cannot be read counts as "no".
std::optional<Experiment> ExperimentHint(const QString& experimentPath)
{
    if (experimentPath.isEmpty()) return std::nullopt;
    std::string why;
    return ReadExperimentFile(QFile::encodeName(experimentPath).toStdString(), why);
}

}  // namespace

QString MeasureLabel(const QString& name) { return Text(::MeasureLabel(name.toStdString())); }

QString WithUnit(const QString& title, const QString& name)
{
    return Text(::WithUnit(title.toStdString(), name.toStdString()));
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
    if (ReadInputFile(QFile::encodeName(path).toStdString(), kMaxSummaryBytes, text, error)) {
        std::optional<SummaryTable> s = ReadSummaryCsv(text, error);
        if (s) {
            m_source = path;
            if (const std::optional<Experiment> x = ExperimentHint(experimentPath))
                SetSummary(*s, QFileInfo(path).fileName(), *x);
            else
                SetSummary(*s, QFileInfo(path).fileName());
            return true;
        }
        error = QuotedPath(QFile::encodeName(path).toStdString()) + ": " + error;
    }
    ShowMessage(this, QStringLiteral("The summary cannot be shown: %1.").arg(Text(error)), MessageIcon::Exclamation);
    return false;
}

bool CExperimentChartDlg::OpenRaw(const QString& experimentPath, const QStringList& rawPaths)
{
    std::string error;
    const std::optional<Experiment> experiment =
        ReadExperimentFile(QFile::encodeName(experimentPath).toStdString(), error);
    if (experiment) {
        std::vector<std::string> paths;
        for (const QString& p : rawPaths) paths.push_back(QFile::encodeName(p).toStdString());
        if (std::optional<SummaryTable> s = SummarizeRawFiles(*experiment, paths, error)) {
            m_source = rawPaths.value(0);
            SetSummary(*s, QFileInfo(rawPaths.value(0)).fileName(), *experiment);
            return true;
        }
    }
    ShowMessage(this, QStringLiteral("The raw lines cannot be shown: %1").arg(Text(error)), MessageIcon::Exclamation);
    return false;
}

void CExperimentChartDlg::SetSummary(const SummaryTable& summary, const QString& title, const Experiment& experiment)
{
    SetSummary(summary, title, ScenarioRunsOnly(experiment, "aloha"));
    m_experiment = experiment;
    Rebuild();
}

void CExperimentChartDlg::SetSummary(const SummaryTable& summary, const QString& title, bool scenarioIsAloha)
{
    m_summary = summary;
    m_scenarioaloha = scenarioIsAloha;
    m_experiment.reset();
    m_theorychosen = false;
    setWindowTitle(QStringLiteral("Experiment Results - %1").arg(title));
    const QSignalBlocker qx(m_xbox), qy(m_ybox);
    m_xbox->clear();
    m_ybox->clear();
    const ChartChoices choices = ChartChoicesOf(summary);
    for (const ChartChoice& c : choices.x) m_xbox->addItem(Text(c.label), Text(c.name));
    for (const ChartChoice& c : choices.y) m_ybox->addItem(Text(c.label), Text(c.name));
    m_ybox->setCurrentIndex(std::max(0, m_ybox->findData(Text(choices.y0))));
    m_xbox->setCurrentIndex(std::max(0, m_xbox->findData(Text(choices.x0))));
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

void CExperimentChartDlg::AddAxes(const ChartExtent& e, const QString& x, const QString& y, bool logy)
{
    const ChartFrame f = ChartFrameOf(e, logy);
    m_axisx = new QValueAxis;
    m_axisx->setTitleText(Title(x));
    m_axisx->setRange(f.xlo, f.xhi);
    m_axisx->applyNiceNumbers();
    m_chart->addAxis(m_axisx, Qt::AlignBottom);
    if (logy) {
        auto* a = new QLogValueAxis;
        a->setBase(10);
        a->setLabelFormat(QStringLiteral("%g"));
        // Whole decades, so that every one is labelled: a range inside one
        // decade would show a single label, or none.
        m_ylow = f.ylo;
        m_yhigh = f.yhi;
        a->setRange(f.ylo, f.yhi);
        a->setMinorTickCount(8);
        m_axisy = a;
    } else {
        auto* a = new QValueAxis;
        a->setRange(f.ylo, f.yhi);
        a->applyNiceNumbers();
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

void CExperimentChartDlg::AddSeries(const ChartExtent& e, bool logy)
{
    const double cap = 0.008 * (e.xmax - e.xmin + 0.06 * e.xspan);
    for (size_t i = 0; i < m_drawn.size(); ++i) {
        const ChartSeries& d = m_drawn[i];
        const QColor colour = kChartPalette[i % std::size(kChartPalette)];
        auto* s = new QLineSeries;
        s->setName(Text(d.name));
        s->setColor(colour);
        s->setPointsVisible(true);
        for (const ChartPoint& p : d.points)
            if (!logy || p.y > 0) s->append(p.x, p.y);
        Attach(s);
        m_series.push_back(s);
        // Qt Charts has no error bars: each is a line of its own, with caps,
        // drawn as one path and kept out of the legend.
        for (const ChartPoint& p : d.points) {
            if (!p.ci || (logy && p.y <= 0)) continue;
            const double lo = logy && p.y - *p.ci <= 0 ? m_ylow : p.y - *p.ci;
            const double hi = p.y + *p.ci;
            auto* bar = new QLineSeries;
            bar->setName(Text(d.name));
            QPen pen(colour);
            pen.setWidthF(1.2);
            bar->setPen(pen);
            bar->append({{p.x - cap, lo}, {p.x + cap, lo}, {p.x, lo}, {p.x, hi}, {p.x - cap, hi}, {p.x + cap, hi}});
            Attach(bar);
            for (QLegendMarker* m : m_chart->legend()->markers(bar)) m->setVisible(false);
            m_bars.push_back(bar);
        }
    }
}

void CExperimentChartDlg::AddTheory(const std::vector<const TheoryKind*>& theory, bool logy)
{
    const double to = m_axisx->max();
    for (const TheoryKind* kind : theory) {
        // Dashed grey, dotted black, and the carrier-sense curves in blue and purple.
        static const QColor colours[] = {QColor(0x80, 0x80, 0x80), QColor(Qt::black), QColor(0x20, 0x50, 0xa0),
                                         QColor(0x80, 0x30, 0xa0)};
        static const Qt::PenStyle styles[] = {Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
        const int style = kind->dash >= 0 && kind->dash < 4 ? kind->dash : 0;
        QPen pen(colours[style]);
        pen.setStyle(styles[style]);
        pen.setWidthF(1.5);
        // Cut where it leaves the plot: an exported picture is not
        // clipped for it (a curve below a log axis would run under it).
        QLineSeries* first = nullptr;
        for (const auto& piece : ClipToBand(TheoryPoints(*kind, to, m_theorya), m_ylow, m_yhigh, logy)) {
            auto* s = new QLineSeries;
            s->setName(Text(kind->name));
            s->setPen(pen);
            for (const auto& [g, y] : piece) s->append(g, y);
            Attach(s);
            if (first) {
                for (QLegendMarker* m : m_chart->legend()->markers(s)) m->setVisible(false);
            } else {
                first = s;
            }
        }
        if (kind->curve == PureAlohaPct) m_pure = first;
        if (kind->curve == SlottedAlohaPct) m_slotted = first;
    }
}

void CExperimentChartDlg::Rebuild()
{
    m_chart->removeAllSeries();
    for (QAbstractAxis* a : m_chart->axes()) {
        m_chart->removeAxis(a);
        delete a;
    }
    m_series.clear();
    m_bars.clear();
    m_pure = m_slotted = nullptr;
    const QString x = m_xbox->currentData().toString();
    const QString y = m_ybox->currentData().toString();
    m_drawn = ChartSeriesOf(m_summary, x.toStdString(), y.toStdString());
    const bool logy = m_logbox->isChecked();
    const std::vector<const TheoryKind*> theory = m_experiment
                                                      ? TheoryFor(x.toStdString(), y.toStdString(), *m_experiment)
                                                      : TheoryFor(x.toStdString(), y.toStdString());
    m_theorya = m_experiment ? TheoryDelay(*m_experiment) : 0;
    m_theorybox->setEnabled(!theory.empty());
    const bool carrierSense =
        std::any_of(theory.begin(), theory.end(), [](const TheoryKind* k) { return k->delayed != nullptr; });
    m_theorybox->setText(carrierSense ? QStringLiteral("ALOHA and CSMA theory") : QStringLiteral("ALOHA theory"));
    if (!m_theorychosen) {
        const QSignalBlocker quiet(m_theorybox);
        m_theorybox->setChecked(
            !theory.empty() &&
            (m_experiment ? AnyTheoryShownAtFirst(m_summary, m_drawn, theory, &*m_experiment)
                          : TheoryShownAtFirst(m_summary, m_drawn, theory.front()->protocol, m_scenarioaloha)));
    }
    const std::vector<const TheoryKind*> shown = m_theorybox->isChecked() ? theory : std::vector<const TheoryKind*>();
    const ChartExtent e = ChartExtentOf(m_drawn, shown, m_theorya);
    AddAxes(e, x, y, logy);
    AddSeries(e, logy);
    if (!shown.empty()) AddTheory(shown, logy);
    m_chart->setTitle(QStringLiteral("%1 against %2").arg(MeasureLabel(y), Title(x)));
    m_info->setText(
        QStringLiteral("%1 series, %2 points, %3 error bars").arg(m_series.size()).arg(e.points).arg(m_bars.size()));
    StyleChart(m_chart, PresentationMode());
}

QString CExperimentChartDlg::CsvText() const
{
    return Text(ChartCsv(m_summary, m_xbox->currentData().toString().toStdString(),
                         m_ybox->currentData().toString().toStdString(), m_drawn));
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
