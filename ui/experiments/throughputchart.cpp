#include "ui/experiments/throughputchart.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QTime>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "automation/automationstate.h"
#include "core/simulation.h"
#include "scenario/csv.h"
#include "ui/common/buttonrow.h"
#include "ui/common/messagebox.h"
#include "ui/common/prompts.h"
#include "ui/displays/presentation.h"
#include "ui/experiments/charttext.h"
#include "workbench/chartmodel.h"
#include "ui/shell/userfiles.h"

namespace {

// A data file grows by about a kilobyte per automation; this only keeps a
// wrong choice (a device, a disk image) from filling the memory.
constexpr qint64 kMaxDataFileBytes = 64 * 1024 * 1024;

// A whole token as a finite number in the C locale, whatever the user's
// locale says about decimal points.
bool ReadNumber(const QByteArray& token, double& value)
{
    // from_chars stops at the first character it cannot use, so the end pointer must reach the end
    // of the token: "1,5" and "3x" are refused. It also accepts "inf" and "nan", which the finite
    // test turns away.
    const char* first = token.constData();
    const char* last = first + token.size();
    const std::from_chars_result r = std::from_chars(first, last, value);
    return r.ec == std::errc() && r.ptr == last && std::isfinite(value);
}

// G and S are derived, and a division leaves noise in the last digits
// (8.867 / 100 is 0.08867000000000001); twelve digits are more than the data
// file holds.
QString DerivedText(double v) { return QString::number(v, 'g', 12); }

// Gives a printf-style format for QValueAxis. One decimal yields "%.1f"; above 1000 three
// significant digits keep the labels short, so 5000 reads 5e+03.
QString AxisFormat(double max, int decimals)
{
    return max > 1000 ? QStringLiteral("%.3g") : QStringLiteral("%.%1f").arg(decimals);
}

}  // namespace

// Reads the text line by line, with inRun telling whether there is a run to add to. A results
// heading starts a new run, while a title or a point starts one only if none is open, so a file
// that begins with bare points is still read. Blank lines do not end a run, and lines that fit no
// known form are counted rather than stopping the parse.
ThroughputData ParseThroughputData(const QByteArray& text)
{
    ThroughputData data;
    std::vector<ThroughputRun> runs;
    bool inRun = false;
    for (const QByteArray& raw : text.split('\n')) {
        // Trimming also removes the carriage return that a file with CRLF line ends leaves after
        // the split.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (line.contains("AUTOMATION RESULTS")) {
            runs.emplace_back();
            inRun = true;
            continue;
        }
        if (line.startsWith("TITLE :")) {
            if (!inRun) runs.emplace_back();
            inRun = true;
            // "TITLE :" is seven characters long, hence mid(7). A further title within the same
            // run replaces the earlier one.
            runs.back().title = QString::fromUtf8(line.mid(7).trimmed());
            continue;
        }
        // simplified() turns tabs and runs of spaces into single spaces, so a column-aligned point
        // line splits into exactly two tokens.
        const QList<QByteArray> tokens = line.simplified().split(' ');
        if (tokens.size() == 2 && tokens[0] == "Load" && tokens[1] == "Th.") continue;
        ThroughputPoint p;
        // The derived G is tested along with the raw load because G is what is drawn and what
        // scales the axis.
        if (tokens.size() != 2 || !ReadNumber(tokens[0], p.load) || !ReadNumber(tokens[1], p.percentage) ||
            p.load < 0 || p.percentage < 0 || !std::isfinite(OfferedLoadOfLoad(p.load))) {
            ++data.unreadLines;
            continue;
        }
        if (!inRun) runs.emplace_back();
        inRun = true;
        runs.back().points.push_back(p);
    }
    // A heading with no readable points after it leaves an empty run, which is dropped here. Run
    // numbers shown later therefore count only runs that have points.
    for (ThroughputRun& r : runs)
        if (!r.points.empty()) data.runs.push_back(std::move(r));
    return data;
}

// ---------------------------------------------------------------------------

CThroughputChartDlg::CThroughputChartDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Throughput vs Load"));
    setMinimumSize(480, 360);
    resize(760, 540);

    m_chart = new QChart;
    m_chart->setTitle(QStringLiteral("Throughput vs Load"));
    QFont titleFont = m_chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setBold(true);
    m_chart->setTitleFont(titleFont);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(6, 6, 12, 6));

    m_axisg = new QValueAxis;
    m_axiss = new QValueAxis;
    m_chart->addAxis(m_axisg, Qt::AlignBottom);
    m_chart->addAxis(m_axiss, Qt::AlignLeft);

    // The order matters: a series can be attached only to axes of the chart it belongs to, so the
    // axes are added to the chart first, then the series, and only then are the two attached.
    auto curve = [this](const QString& name, Qt::PenStyle style, const QColor& colour) {
        auto* s = new QLineSeries;
        s->setName(name);
        QPen pen(colour, 2, style);
        s->setPen(pen);
        m_chart->addSeries(s);
        s->attachAxis(m_axisg);
        s->attachAxis(m_axiss);
        return s;
    };
    m_slotted = curve(QStringLiteral("Slotted ALOHA: S = G\u00b7e^(\u2212G)"), Qt::DashLine, QColor(0x30, 0x30, 0x30));
    m_pure = curve(QStringLiteral("Pure ALOHA: S = G\u00b7e^(\u22122G)"), Qt::DotLine, QColor(0x80, 0x80, 0x80));

    // The view takes ownership of the chart, and the chart owns its axes and the series added to
    // it.
    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);

    m_info = new QLabel(this);
    m_info->setText(QStringLiteral("No points yet: run the automation or open a data file."));
    m_openbutton = new QPushButton(QStringLiteral("&Open Data File..."), this);
    m_pngbutton = new QPushButton(QStringLiteral("Export &PNG..."), this);
    m_csvbutton = new QPushButton(QStringLiteral("Export &CSV..."), this);
    // Enter in the window must not open a file dialog unasked.
    for (QPushButton* b : {m_openbutton, m_pngbutton, m_csvbutton}) b->setAutoDefault(false);
    connect(m_openbutton, &QPushButton::clicked, this, &CThroughputChartDlg::OnOpenDataFile);
    connect(m_pngbutton, &QPushButton::clicked, this, &CThroughputChartDlg::OnExportPng);
    connect(m_csvbutton, &QPushButton::clicked, this, &CThroughputChartDlg::OnExportCsv);

    QHBoxLayout* buttons = ButtonRow(m_info, {m_openbutton, m_pngbutton, m_csvbutton});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    // With no points yet, this sets G from 0 to 8 and S from 0 to 0.5. Both axes and both curves
    // must exist by now, because it can go on to DrawCurves.
    FitAxes();
    // The axis titles are set nowhere else. The curve names given above are replaced whenever this
    // callback runs, so a change to their wording has to be made in both places.
    FollowPresentation(this, [this](bool on) {
        // In large text the long titles would not fit beside the axes.
        m_axisg->setTitleText(on ? QStringLiteral("Offered load G (attempts/packet time)")
                                 : QStringLiteral("Offered load G (packet attempts per packet time)"));
        m_axiss->setTitleText(on ? QStringLiteral("S (packets/packet time)")
                                 : QStringLiteral("Throughput S (packets delivered per packet time)"));
        m_slotted->setName(on ? QStringLiteral("Slotted: G\u00b7e^(\u2212G)")
                              : QStringLiteral("Slotted ALOHA: S = G\u00b7e^(\u2212G)"));
        m_pure->setName(on ? QStringLiteral("Pure: G\u00b7e^(\u22122G)")
                           : QStringLiteral("Pure ALOHA: S = G\u00b7e^(\u22122G)"));
        StyleChart(m_chart, on);
    });
}

CThroughputChartDlg::~CThroughputChartDlg() = default;

QColor CThroughputChartDlg::NextColour()
{
    constexpr int n = kChartPaletteSize;
    // The automation in progress keeps its colour to itself.
    QColor c = kChartPalette[m_colours++ % n];
    // Example: OpenDataFile restarts the count at 0 while the running automation holds palette
    // entry 0; the first run from the file then takes entry 1.
    if (m_live && c == m_live->series->color()) c = kChartPalette[m_colours++ % n];
    return c;
}

// The returned reference stays valid while other series come and go, because m_measured holds
// pointers and moving those does not move the Measured objects. m_live depends on this.
CThroughputChartDlg::Measured& CThroughputChartDlg::AddMeasured(const QString& name,
                                                                const std::vector<ThroughputPoint>& points)
{
    auto m = std::make_unique<Measured>();
    m->name = name;
    m->series = new QLineSeries;
    m->series->setName(name);
    const QColor colour = NextColour();
    m->series->setPen(QPen(colour, 1.5));
    m->series->setColor(colour);
    m->series->setPointsVisible(true);
    m->series->setMarkerSize(7);
    m_chart->addSeries(m->series);
    m->series->attachAxis(m_axisg);
    m->series->attachAxis(m_axiss);
    for (const ThroughputPoint& p : points) AppendPoint(*m, p);
    m_measured.push_back(std::move(m));
    StyleChart(m_chart, PresentationMode());
    return *m_measured.back();
}

// Keeps the two copies of a point in step: the raw values, which FitAxes and CsvText read, and the
// derived ones the chart draws. Adding to the series alone would leave the point out of the axis
// range and the export.
void CThroughputChartDlg::AppendPoint(Measured& m, const ThroughputPoint& p)
{
    m.points.push_back(p);
    m.series->append(OfferedLoadOfLoad(p.load), ThroughputOf(p.percentage));
}

// The index must be valid; it is not checked. Once the chart has given up the series it no longer
// owns it, so the series is deleted here, before the erase destroys the Measured that points to
// it.
void CThroughputChartDlg::RemoveMeasured(size_t index)
{
    Measured& m = *m_measured[index];
    if (&m == m_live) m_live = nullptr;
    m_chart->removeSeries(m.series);
    delete m.series;
    m_measured.erase(m_measured.begin() + static_cast<std::ptrdiff_t>(index));
}

std::vector<QLineSeries*> CThroughputChartDlg::MeasuredSeries() const
{
    std::vector<QLineSeries*> out;
    for (const auto& m : m_measured) out.push_back(m->series);
    return out;
}

// The first trial after a finished automation finds m_live null and starts a new series named by
// the time of day. The trial numbers serve only the status text; the points drawn come from load
// and percentage.
void CThroughputChartDlg::AddTrial(int trial, int trials, double load, double percentage)
{
    const ThroughputPoint p{load, percentage};
    // Nothing the automation computes is beyond this, but a point that could
    // not be drawn is better left out than allowed to break the axes.
    if (!std::isfinite(OfferedLoadOfLoad(load)) || !std::isfinite(percentage)) return;
    if (!m_live)
        m_live = &AddMeasured(
            QStringLiteral("Automation at %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))), {});
    AppendPoint(*m_live, p);
    m_info->setText(QStringLiteral("Automation in progress: trial %1 of %2").arg(trial).arg(trials));
    FitAxes();
}

// The series stays on the chart, but without m_live it counts as finished: the next AddTrial
// starts another, and the next data file opened removes it. Does nothing when no trial was
// plotted.
void CThroughputChartDlg::EndAutomation()
{
    if (!m_live) return;
    m_info->setText(QStringLiteral("%1: %2 trials").arg(m_live->name).arg(m_live->points.size()));
    m_live = nullptr;
    // Its trials are in the automation's data file now.
    m_lastdatafile = m_datafile;
}

void CThroughputChartDlg::FitAxes()
{
    double gmax = 0, smax = 0;
    for (const auto& m : m_measured)
        for (const ThroughputPoint& p : m->points) {
            gmax = std::max(gmax, OfferedLoadOfLoad(p.load));
            smax = std::max(smax, ThroughputOf(p.percentage));
        }
    const ThroughputAxes axes = ThroughputAxesOf(gmax, smax);
    const double g = axes.g, s = axes.s;
    const bool least = g == ThroughputAxes().g;
    m_axisg->setRange(0, g);
    m_axisg->setTickCount(least ? 9 : 11);
    m_axisg->setMinorTickCount(least ? 1 : 0);
    m_axisg->setLabelFormat(AxisFormat(g, 0));
    m_axiss->setRange(0, s);
    m_axiss->setTickCount(s <= 1 ? static_cast<int>(std::lround(s * 10)) + 1 : 11);
    m_axiss->setMinorTickCount(s <= 0.5 ? 1 : 0);
    m_axiss->setLabelFormat(AxisFormat(s, s <= 1 ? 1 : 2));
    if (g != m_curvesto) DrawCurves(g);
}

void CThroughputChartDlg::DrawCurves(double gmax)
{
    m_curvesto = gmax;
    const AutomationCurves curves = AutomationCurvesTo(gmax);
    auto points = [](const std::vector<std::pair<double, double>>& from) {
        QList<QPointF> out;
        out.reserve(static_cast<qsizetype>(from.size()));
        for (const auto& [g, s] : from) out.append(QPointF(g, s));
        return out;
    };
    m_slotted->replace(points(curves.slotted));
    m_pure->replace(points(curves.pure));
}

// Reads and parses before touching the chart, so a file that fails leaves the present series in
// place. With quiet set, failure is told only by the return value.
bool CThroughputChartDlg::OpenDataFile(const QString& path, bool quiet)
{
    QString error;
    const std::optional<QByteArray> bytes =
        ReadUserFile(path, QStringLiteral("data file"), kMaxDataFileBytes,
                     QStringLiteral("is larger than 64 MB, too large for a data file."), error);
    ThroughputData data;
    if (bytes) {
        data = ParseThroughputData(*bytes);
        if (data.runs.empty())
            error = QStringLiteral("No throughput points could be read from %1.").arg(QuotedFile(path));
    }
    // Failure is judged by the error text alone, which covers both a failed read and a file that
    // held no points.
    if (!error.isEmpty()) {
        if (!quiet) ShowMessage(this, error, MessageIcon::Exclamation);
        return false;
    }

    // Going backwards keeps the indices still to be visited unchanged by each erase. Series of
    // finished automations go too.
    for (size_t i = m_measured.size(); i-- > 0;)
        if (m_measured[i].get() != m_live) RemoveMeasured(i);
    const int total = static_cast<int>(data.runs.size());
    // When a file has two runs more than kMaxFileSeries, first is 2 and the names start at #3, so
    // each number still tells the run's place in the file.
    const int first = std::max(0, total - kMaxFileSeries);
    const QString name = QFileInfo(path).fileName();
    m_colours = 0;
    for (int k = first; k < total; ++k) AddMeasured(QStringLiteral("%1 #%2").arg(name).arg(k + 1), data.runs[k].points);
    // The automation in progress stays last in the legend.
    if (m_live) {
        QLineSeries* s = m_live->series;
        // Adding the series again puts its legend entry last. Taking it out of the chart also
        // detaches its axes, so both are attached again.
        m_chart->removeSeries(s);
        m_chart->addSeries(s);
        s->attachAxis(m_axisg);
        s->attachAxis(m_axiss);
        auto it =
            std::find_if(m_measured.begin(), m_measured.end(), [this](const auto& m) { return m.get() == m_live; });
        // The same move in m_measured keeps the CSV rows and MeasuredSeries in legend order: live,
        // #1, #2 becomes #1, #2, live. m_live itself stays valid, as only the owning pointers
        // move.
        std::rotate(it, it + 1, m_measured.end());
    }
    FitAxes();
    m_lastdatafile = path;

    QString info = QStringLiteral("%1: %2 automation%3").arg(name).arg(total).arg(total == 1 ? "" : "s");
    if (first > 0) info += QStringLiteral(", the last %1 shown").arg(kMaxFileSeries);
    if (data.unreadLines > 0)
        info +=
            QStringLiteral("; %1 line%2 could not be read").arg(data.unreadLines).arg(data.unreadLines == 1 ? "" : "s");
    m_info->setText(info);
    m_datafile = path;
    return true;
}

// Writes one row per measured point, with the raw values beside the derived G and S; the
// theoretical curves are not included. The name is quoted because it can come from a file name,
// which may contain a comma.
QString CThroughputChartDlg::CsvText() const
{
    QString text = QStringLiteral("series,load,percentage,G,S\n");
    for (const auto& m : m_measured)
        for (const ThroughputPoint& p : m->points)
            text += CsvQuoted(m->name) + QLatin1Char(',') + NumberText(p.load) + QLatin1Char(',') +
                    NumberText(p.percentage) + QLatin1Char(',') + DerivedText(OfferedLoadOfLoad(p.load)) +
                    QLatin1Char(',') + DerivedText(ThroughputOf(p.percentage)) + QLatin1Char('\n');
    return text;
}

// Refuses an export without points before any file is written. m_lastexport changes only after a
// successful save, and both kinds of export share it.
bool CThroughputChartDlg::ExportCsv(const QString& path)
{
    bool any = false;
    for (const auto& m : m_measured) any = any || !m->points.empty();
    if (!any) {
        ShowMessage(this, QStringLiteral("The chart has no points to export yet."), MessageIcon::Exclamation);
        return false;
    }
    const QByteArray bytes = CsvText().toUtf8();
    if (!WholeSave(this, path, bytes, QStringLiteral("The points could not be saved to"))) return false;
    m_lastexport = path;
    return true;
}

bool CThroughputChartDlg::ExportPng(const QString& path)
{
    // Grabs the view as it appears on screen, so the picture has the window's current size and
    // presentation style but not the buttons. No points are required, since the theoretical curves
    // are there regardless.
    const QPixmap picture = m_view->grab();
    // An empty string reports success to WholeSave. Otherwise an error of the file itself is
    // preferred, and the encoding message is used when the file reports none.
    const auto write = [&](QSaveFile& f) {
        if (picture.save(&f, "PNG")) return QString();
        return f.error() != QFileDevice::NoError ? f.errorString() : QStringLiteral("the picture could not be encoded");
    };
    if (!WholeSave(this, path, write, QStringLiteral("The chart could not be saved to"))) return false;
    m_lastexport = path;
    return true;
}

void CThroughputChartDlg::OnOpenDataFile()
{
    const QString path = ChooseFile(this, FileChoice::Open, QStringLiteral("Open Data File"), m_datafile,
                                    QStringLiteral("Data files (*.txt);;All files (*)"));
    if (!path.isEmpty()) OpenDataFile(path);
}

namespace {

// Asks where to export to, starting beside the last export (or at home) with
// the name given.
QString ChooseExport(QWidget* parent, const QString& last, const QString& name, const QString& caption,
                     const QString& filter)
{
    // Example: after an export to /a/x.csv, a PNG export suggests /a/throughput.png.
    const QString start =
        last.isEmpty() ? QDir::homePath() + QLatin1Char('/') + name : QFileInfo(last).dir().filePath(name);
    return ChooseFile(parent, FileChoice::Save, caption, start, filter);
}

}  // namespace

void CThroughputChartDlg::OnExportPng()
{
    const QString path = ChooseExport(this, m_lastexport, QStringLiteral("throughput.png"),
                                      QStringLiteral("Export PNG"), QStringLiteral("PNG images (*.png)"));
    if (!path.isEmpty()) ExportPng(path);
}

void CThroughputChartDlg::OnExportCsv()
{
    const QString path = ChooseExport(this, m_lastexport, QStringLiteral("throughput.csv"),
                                      QStringLiteral("Export CSV"), QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty()) ExportCsv(path);
}
