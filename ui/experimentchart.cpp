/*
 * Reads an experiment's summary table and plots one measure against an axis or another measure,
 * with error bars and optional ALOHA theory curves. OpenSummary and OpenRaw both pass through
 * ParseExperimentSummary to SetSummary, which fills the combo boxes and calls Rebuild. Rebuild
 * discards the chart's content, takes fresh points from Collect into m_drawn, chooses the axis
 * ranges and adds the series; changing a control runs it again. The CSV export writes m_drawn,
 * while PNG and SVG render the chart view.
 */
#include "experimentchart.h"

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
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "buttonrow.h"
#include "core/simulation.h"
#include "experimentapi.h"
#include "messagebox.h"
#include "prompts.h"
#include "userfiles.h"

namespace {

// A summary has a row per point, and an experiment at most a million tasks.
constexpr qint64 kMaxSummaryBytes = 256 * 1024 * 1024;

// Series take these in order of appearance, and the index wraps round, so a tenth series gets the
// first colour again.
const QColor kPalette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                           QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                           QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf), QColor(0xbc, 0xbd, 0x22)};

// Accepts the text when the whole of it, spaces at the ends aside, is one finite number, written
// with a point whatever the locale. An empty field, 12abc, inf and nan are refused. On false v may
// still have been changed, so callers must not use it.
bool ReadNumber(const QString& text, double& v)
{
    const QByteArray b = text.trimmed().toLatin1();
    if (b.isEmpty()) return false;
    const std::from_chars_result r = std::from_chars(b.constData(), b.constData() + b.size(), v);
    return r.ec == std::errc() && r.ptr == b.constData() + b.size() && std::isfinite(v);
}

QString NumberText(double v) { return QString::fromStdString(RoundTripText(v)); }

// Quotes a field where a comma, quote or line break would otherwise split it, and doubles the
// quotes inside: say "hi" becomes "say ""hi""". Other text is returned as it is.
QString CsvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString q = text;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Looks at the last part of a dotted key, so sources.2.protocol and default_protocol both count,
// but protocol.rate does not.
bool IsProtocolAxis(const QString& key)
{
    return key.section(QLatin1Char('.'), -1).endsWith(QLatin1String("protocol"));
}

// Whether an experiment's scenario runs ALOHA: its default protocol, or
// every source naming it. Only a hint for the theory curves, so any problem
// reading it counts as "no".
bool ScenarioIsAloha(const QString& experimentPath)
{
    using json = nlohmann::json;
    // Gives false for a file that cannot be opened as well as for one that is not JSON, so no
    // exception from the parser leaves this function.
    auto readJson = [](const QString& path, json& out) {
        std::ifstream in(QFile::encodeName(path).constData(), std::ios::binary);
        if (!in) return false;
        try {
            out = json::parse(in);
        } catch (const json::exception&) {
            return false;
        }
        return true;
    };
    json exp, scenario;
    // The checks for an object come first because value() throws on any other kind of JSON.
    if (experimentPath.isEmpty() || !readJson(experimentPath, exp) || !exp.is_object()) return false;
    const json s = exp.value("scenario", json());
    if (s.is_object()) {
        scenario = s;
    } else if (s.is_string()) {
        // The scenario is either written inside the experiment or named by a path, which is taken
        // relative to the experiment's own folder.
        const QString p = QFileInfo(experimentPath).dir().filePath(QString::fromStdString(s.get<std::string>()));
        if (!readJson(p, scenario) || !scenario.is_object()) return false;
    } else {
        return false;
    }
    const json dp = scenario.value("default_protocol", json());
    const bool defaultAloha = dp.is_string() && dp.get<std::string>() == "aloha";
    const json sources = scenario.value("sources", json::array());
    // With no sources listed, the default protocol alone decides.
    if (!sources.is_array() || sources.empty()) return defaultAloha;
    for (const json& src : sources) {
        // A source that names no protocol counts as "default" and follows the scenario's. With
        // default_protocol aloha, one source without a protocol and one with aloha give true; a
        // third with another protocol gives false. A source that is not an object ends up with an
        // empty name and gives false too.
        const json p = src.is_object() ? src.value("protocol", json("default")) : json();
        const std::string name = p.is_string() ? p.get<std::string>() : std::string();
        if (!(name == "aloha" || (name == "default" && defaultAloha))) return false;
    }
    return true;
}

}  // namespace

bool ExperimentSummary::IsNumericAxis(const QString& axis) const
{
    const int c = Column(axis);
    // Without rows there is nothing to show that the axis is numeric, so it is not offered as one.
    // Indexing row[c] below relies on the parser having checked that each row is as long as the
    // header.
    if (c < 0 || rows.empty()) return false;
    double v;
    for (const QStringList& row : rows)
        if (!ReadNumber(row[c], v)) return false;
    return true;
}

std::optional<ExperimentSummary> ParseExperimentSummary(const QByteArray& text, QString& error)
{
    // RFC 4180 records: quoted fields may hold commas, quotes and line breaks.
    std::vector<QStringList> records;
    QStringList record;
    // Gathered as bytes and decoded when the field is complete. Commas, quotes and line breaks are
    // single bytes that do not occur inside a longer UTF-8 sequence, so splitting on them cannot
    // cut a character in two.
    QByteArray field;
    // fieldStarted tells a field that has begun but is still empty, such as a quoted empty one,
    // from no field at all. Without it, such a field at the very end of the text would be lost.
    bool quoted = false, fieldStarted = false;
    int line = 1;
    auto endField = [&] {
        record << QString::fromUtf8(field);
        field.clear();
        fieldStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                // Two quotes in a row inside a quoted field stand for one; a single quote closes
                // the field.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only as its first character. Anywhere later it is taken as
        // an ordinary character.
        if (c == '"' && !fieldStarted && field.isEmpty()) {
            quoted = fieldStarted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n' || c == '\r') {
            // A carriage return with a line feed is one line end, and either alone is one as well.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endField();
            records.push_back(record);
            record.clear();
            ++line;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) {
        // The number is that of the line where the text ran out, since the parser was still
        // looking for the closing quote there.
        error = QStringLiteral("line %1: a quoted field is not closed").arg(line);
        return std::nullopt;
    }
    // A last row without a line end is still a row. Text ending in a comma gets here through the
    // non-empty record and is given its empty last field.
    if (fieldStarted || !field.isEmpty() || !record.isEmpty()) {
        endField();
        records.push_back(record);
    }
    // Blank lines (the one after the last row, say) are no rows.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const QStringList& r) { return r.size() == 1 && r[0].isEmpty(); }),
                  records.end());
    if (records.empty()) {
        error = QStringLiteral("the file is empty");
        return std::nullopt;
    }
    ExperimentSummary s;
    s.header = records[0];
    // The columns replications and errors separate the axes before them from the measures after
    // them. For the header load, replications, errors, throughput_pct, throughput_pct_ci95 the
    // index is 1: load is the one axis, and the measures start at column 3.
    const int reps = static_cast<int>(s.header.indexOf(QStringLiteral("replications")));
    if (reps < 0 || reps + 1 >= s.header.size() || s.header[reps + 1] != QLatin1String("errors")) {
        error = QStringLiteral("the first line has no \"replications\" and \"errors\" columns; it is not a summary");
        return std::nullopt;
    }
    for (int c = 0; c < reps; ++c) s.axes << s.header[c];
    // Measures come in pairs, the mean and then its interval, so the loop steps by two. Only the
    // mean is listed in measures; the interval is found later by adding _ci95 to the name.
    for (int c = reps + 2; c < s.header.size(); c += 2) {
        if (c + 1 >= s.header.size() || s.header[c + 1] != s.header[c] + QStringLiteral("_ci95")) {
            error = QStringLiteral("column %1 (%2) has no %2_ci95 beside it").arg(c + 1).arg(s.header[c]);
            return std::nullopt;
        }
        s.measures << s.header[c];
    }
    for (size_t r = 1; r < records.size(); ++r) {
        // Enforced here so that later code can index a row with any column of the header. The row
        // number in the message counts data rows, with the header and blank lines left out.
        if (records[r].size() != s.header.size()) {
            error = QStringLiteral("row %1 has %2 fields, the header %3")
                        .arg(r)
                        .arg(records[r].size())
                        .arg(s.header.size());
            return std::nullopt;
        }
        s.rows.push_back(records[r]);
    }
    return s;
}

// A measure without an entry is shown under its column name, so new measures need no change here.
QString MeasureLabel(const QString& name)
{
    static const std::map<QString, QString> labels = {
        {QStringLiteral("throughput_pct"), QStringLiteral("Throughput (%)")},
        {QStringLiteral("offered_pct"), QStringLiteral("Offered load (%)")},
        {QStringLiteral("throughput_kbps"), QStringLiteral("Throughput (kbps)")},
        {QStringLiteral("delivered"), QStringLiteral("Packets delivered")},
        {QStringLiteral("dropped"), QStringLiteral("Packets dropped")},
        {QStringLiteral("retransmitted"), QStringLiteral("Retransmissions")},
        {QStringLiteral("mean_delay_ms"), QStringLiteral("Mean delay (ms)")},
    };
    const auto it = labels.find(name);
    return it != labels.end() ? it->second : name;
}

// G e^-2G with load and result in percent. The peak is at an offered load of 50, where it gives
// about 18.4.
double PureAlohaPct(double offeredPct)
{
    const double g = offeredPct / 100;
    return 100 * g * std::exp(-2 * g);
}

// G e^-G in percent. It peaks at an offered load of 100 with about 36.8, and lies above the pure
// curve at any load greater than 0, which Rebuild uses when it makes room for both.
double SlottedAlohaPct(double offeredPct)
{
    const double g = offeredPct / 100;
    return 100 * g * std::exp(-g);
}

// ---------------------------------------------------------------- window

std::pair<double, double> DecadeRange(double lowest, double highest)
{
    // A value on a decade gets the next one beyond it, so that it does not
    // sit on the frame.
    const double lo = std::pow(10.0, std::floor(std::log10(lowest) - 1e-9));
    // The small offsets push a value lying on a decade over to the next one: 10 to 100 gives 1 to
    // 1000, while 20 to 300 gives 10 to 1000. Both arguments must be positive for their logarithms
    // to exist.
    double hi = std::pow(10.0, std::ceil(std::log10(highest) + 1e-9));
    if (!(hi > lo)) hi = lo * 10;
    return {lo, hi};
}

// Splits a line into the pieces that lie between lo and hi, ending each at the bound where it
// leaves. On a linear scale with a band of 0 to 10, the line from (0, 0) to (10, 20) is cut at (5,
// 10).
std::vector<QList<QPointF>> ClipToBand(const QList<QPointF>& points, double lo, double hi, bool logy)
{
    // Where a segment crosses a bound, the crossing is found in the axis's
    // own scale: linear, or logarithmic in y.
    auto scale = [logy](double y) { return logy ? (y > 0 ? std::log10(y) : -1e300) : y; };
    auto inside = [&](double y) { return y >= lo && y <= hi && (!logy || y > 0); };
    auto cross = [&](const QPointF& a, const QPointF& b, double bound) {
        const double sa = scale(a.y()), sb = scale(b.y()), s = scale(bound);
        // The share of the way from a to b at which the bound is met. On a log axis from y 10 to y
        // 1000 with a bound of 100, it is (2 - 1) / (3 - 1), or half. A level segment would divide
        // by zero and takes its start instead.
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
            // Leaving the band closes the piece with the crossing point, and entering it starts a
            // new one there. Which bound was crossed is told by the side on which the outer point
            // lies.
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
    // The line ended inside the band, so its last piece has not been stored yet.
    if (!piece.isEmpty()) pieces.push_back(piece);
    return pieces;
}

CExperimentChartDlg::CExperimentChartDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Experiment Results"));
    setObjectName(QStringLiteral("dlg_experimentchart"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignRight);
    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);

    m_ybox = new QComboBox(this);
    m_xbox = new QComboBox(this);
    m_logbox = new QCheckBox(QStringLiteral("Logarithmic y"), this);
    m_theorybox = new QCheckBox(QStringLiteral("ALOHA theory"), this);
    // Stays disabled until Rebuild finds that x and y are the two quantities the theory relates.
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

    connect(m_ybox, &QComboBox::currentIndexChanged, this, &CExperimentChartDlg::Rebuild);
    connect(m_xbox, &QComboBox::currentIndexChanged, this, &CExperimentChartDlg::Rebuild);
    connect(m_logbox, &QCheckBox::toggled, this, &CExperimentChartDlg::Rebuild);
    // Uses clicked, which setChecked does not emit, so that only the user's own choice sets
    // m_theorychosen and not the default that Rebuild puts in the box.
    connect(m_theorybox, &QCheckBox::clicked, this, [this] {
        m_theorychosen = true;
        Rebuild();
    });
    connect(open, &QPushButton::clicked, this, &CExperimentChartDlg::OnOpen);
    connect(png, &QPushButton::clicked, this, &CExperimentChartDlg::OnExportPng);
    connect(svg, &QPushButton::clicked, this, &CExperimentChartDlg::OnExportSvg);
    connect(csv, &QPushButton::clicked, this, &CExperimentChartDlg::OnExportCsv);
}

CExperimentChartDlg::~CExperimentChartDlg() = default;

// Replaces the shown summary only once the new one has been read whole; on any failure the message
// is shown and the chart stays as it was. The three ways to fail share the one message at the end.
bool CExperimentChartDlg::OpenSummary(const QString& path, const QString& experimentPath)
{
    QFile file(path);
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (file.size() > kMaxSummaryBytes) {
        error = QStringLiteral("it is larger than any summary (%1 bytes)").arg(file.size());
    } else {
        const std::optional<ExperimentSummary> s = ParseExperimentSummary(file.readAll(), error);
        if (s) {
            // Kept as the place where the file dialogs and the suggested export names start.
            m_source = path;
            SetSummary(*s, QFileInfo(path).fileName(), ScenarioIsAloha(experimentPath));
            return true;
        }
    }
    ShowMessage(this, QStringLiteral("%1 cannot be shown: %2.").arg(QuotedFile(path), error), MessageIcon::Exclamation);
    return false;
}

// Summarises the raw files into memory as CSV text and hands that to the same parser as a summary
// read from disk, so both ways in obey the same rules. Reading the experiment and summarising
// report through why, the parser through error.
bool CExperimentChartDlg::OpenRaw(const QString& experimentPath, const QStringList& rawPaths)
{
    std::string why;
    const std::optional<Experiment> experiment =
        ReadExperimentFile(QFile::encodeName(experimentPath).toStdString(), why);
    QString error;
    if (experiment) {
        std::vector<std::string> paths;
        for (const QString& p : rawPaths) paths.push_back(QFile::encodeName(p).toStdString());
        std::ostringstream out;
        if (SummarizeRaw(*experiment, paths, out, why)) {
            const std::optional<ExperimentSummary> s =
                ParseExperimentSummary(QByteArray::fromStdString(out.str()), error);
            if (s) {
                // The first raw file stands for the lot in the title and in the export names.
                // value(0) gives an empty string rather than failing when the list is empty.
                m_source = rawPaths.value(0);
                SetSummary(*s, QFileInfo(rawPaths.value(0)).fileName(), ScenarioIsAloha(experimentPath));
                return true;
            }
        } else {
            error = QString::fromStdString(why);
        }
    } else {
        error = QString::fromStdString(why);
    }
    ShowMessage(this, QStringLiteral("The raw lines cannot be shown: %1").arg(error), MessageIcon::Exclamation);
    return false;
}

void CExperimentChartDlg::SetSummary(const ExperimentSummary& summary, const QString& title, bool scenarioIsAloha)
{
    m_summary = summary;
    m_scenarioaloha = scenarioIsAloha;
    // A new summary gets its own default for the theory curves, whatever was chosen for the one
    // before.
    m_theorychosen = false;
    setWindowTitle(QStringLiteral("Experiment Results - %1").arg(title));
    // Clearing and filling the boxes changes their current index, and each change would run
    // Rebuild on half-filled boxes. With their signals blocked, the one call at the end does the
    // work.
    const QSignalBlocker qx(m_xbox), qy(m_ybox);
    m_xbox->clear();
    m_ybox->clear();
    for (const QString& a : summary.axes)
        if (summary.IsNumericAxis(a)) m_xbox->addItem(a, a);
    // The first numeric axis, else the offered load.
    int x = m_xbox->count() > 0 ? 0 : -1;
    for (const QString& m : summary.measures) {
        m_xbox->addItem(MeasureLabel(m), m);
        m_ybox->addItem(MeasureLabel(m), m);
    }
    // findData gives -1 when the measure is missing, and the first entry is taken then.
    m_ybox->setCurrentIndex(std::max(0, m_ybox->findData(QStringLiteral("throughput_pct"))));
    if (x < 0) x = m_xbox->findData(QStringLiteral("offered_pct"));
    m_xbox->setCurrentIndex(std::max(0, x));
    Rebuild();
}

// Gives false, changing nothing, when name is not offered as x. Otherwise the box's signal runs
// Rebuild if the index really changes.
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

// Turns the table's rows into named series for the chosen x and y. Rows that agree in the axes
// other than the one being followed belong to one series. With axes protocol and load and x set to
// load, the names are protocol=aloha and so on, and each series runs along load.
std::vector<CExperimentChartDlg::Drawn> CExperimentChartDlg::Collect() const
{
    std::vector<Drawn> drawn;
    const QString x = m_xbox->currentData().toString();
    const QString y = m_ybox->currentData().toString();
    const int xc = m_summary.Column(x), yc = m_summary.Column(y), cic = m_summary.Column(y + QStringLiteral("_ci95"));
    // An axis is a set value and has no interval, so one is looked up only when x is a measure.
    const int xcic = m_summary.axes.contains(x) ? -1 : m_summary.Column(x + QStringLiteral("_ci95"));
    if (xc < 0 || yc < 0) return drawn;
    // The axis the points of a series run along: x itself, or, when x is a
    // measure, the innermost numeric axis (else the innermost).
    QString along;
    if (m_summary.axes.contains(x)) {
        along = x;
    } else {
        for (const QString& a : m_summary.axes)
            if (m_summary.IsNumericAxis(a)) along = a;
        if (along.isEmpty() && !m_summary.axes.isEmpty()) along = m_summary.axes.back();
    }
    // The other axes name a point's series; their columns are looked up once.
    std::vector<std::pair<QString, int>> others;
    for (const QString& a : m_summary.axes)
        if (a != along) others.emplace_back(a, m_summary.Column(a));
    std::map<QString, size_t> index;
    for (const QStringList& row : m_summary.rows) {
        QStringList parts;
        for (const auto& [a, c] : others) parts << QStringLiteral("%1=%2").arg(a, row[c]);
        // When no other axis remains there is a single series, named after the measure.
        const QString name = parts.isEmpty() ? MeasureLabel(y) : parts.join(QStringLiteral(", "));
        auto it = index.find(name);
        // The index finds a name's series quickly, while drawn keeps the order in which the names
        // first appear, and with it the colours. The series is made before the numbers are tested,
        // so one without any usable point still exists.
        if (it == index.end()) {
            it = index.emplace(name, drawn.size()).first;
            drawn.push_back({name, {}});
        }
        Point p{0, 0, 0, false, xcic >= 0 ? row[xcic] : QString()};
        // A point whose every replication was refused has no mean.
        if (!ReadNumber(row[xc], p.x) || !ReadNumber(row[yc], p.y)) continue;
        // A missing, unreadable or zero interval means no error bar.
        p.hasCi = cic >= 0 && ReadNumber(row[cic], p.ci) && p.ci > 0;
        drawn[it->second].points.push_back(p);
    }
    // The line joins its points in this order, so without sorting it would run back and forth.
    // Points with equal x keep the order of their rows.
    for (Drawn& d : drawn)
        std::stable_sort(d.points.begin(), d.points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    return drawn;
}

// When the experiment itself varies the protocol, the scenario's own setting says little, so the
// series names decide, and one ALOHA series is enough. Otherwise the hint taken from the scenario
// file is used.
bool CExperimentChartDlg::SeriesAreAloha(const std::vector<Drawn>& drawn) const
{
    bool protocolAxis = false;
    for (const QString& a : m_summary.axes) protocolAxis = protocolAxis || IsProtocolAxis(a);
    if (!protocolAxis) return m_scenarioaloha;
    for (const Drawn& d : drawn)
        if (d.name.contains(QStringLiteral("protocol=aloha"))) return true;
    return false;
}

void CExperimentChartDlg::Rebuild()
{
    // This deletes the series, so the pointers kept in m_series, m_bars, m_pure and m_slotted are
    // dropped below before anything can use them.
    m_chart->removeAllSeries();
    for (QAbstractAxis* a : m_chart->axes()) {
        m_chart->removeAxis(a);
        // removeAxis hands the axis back to the caller, who has to delete it.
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
    // Until the user clicks the box, it follows the data at each rebuild. After that the choice is
    // kept, though it has no effect while x and y do not fit the theory.
    if (!m_theorychosen) {
        const QSignalBlocker quiet(m_theorybox);
        m_theorybox->setChecked(theoryApplies && SeriesAreAloha(m_drawn));
    }
    const bool theory = theoryApplies && m_theorybox->isChecked();

    // Starting from infinities lets the first point set each bound. yminPositive is kept apart for
    // the logarithmic axis, which cannot start from zero or less.
    double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY, yminPositive = INFINITY;
    size_t points = 0;
    for (const Drawn& d : m_drawn) {
        for (const Point& p : d.points) {
            ++points;
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
            // The ends of the error bars count towards the range, so that the bars fit inside the
            // plot.
            const double lo = p.y - (p.hasCi ? p.ci : 0), hi = p.y + (p.hasCi ? p.ci : 0);
            ymin = std::min(ymin, lo);
            ymax = std::max(ymax, hi);
            if (p.y > 0) yminPositive = std::min(yminPositive, p.y);
            if (lo > 0) yminPositive = std::min(yminPositive, lo);
        }
    }
    if (points == 0) {
        // An empty chart still needs finite ranges for its axes.
        xmin = 0, xmax = 1, ymin = 0, ymax = 1, yminPositive = 1;
    }
    if (theory) {
        xmin = std::min(xmin, 0.0);
        // Makes room for the slotted curve, the higher of the two. From a load of 100 on, its peak
        // of 100 / e is in view; below that the curve is still rising, so its value at the right
        // end is its highest.
        ymax = std::max(ymax, xmax >= 100 ? 100 / M_E : SlottedAlohaPct(xmax));
    }
    // When the points share one x, a width is made up around it: at 50 it is 10, which gives 45 to
    // 55 before the margins. Without this the axis would have no extent.
    const double xspan = xmax > xmin ? xmax - xmin : std::max(1.0, std::fabs(xmax) * 0.2);
    if (!(xmax > xmin)) {
        xmin -= xspan / 2;
        xmax += xspan / 2;
    }
    auto* axisX = new QValueAxis;
    axisX->setTitleText(m_summary.axes.contains(x) ? x : MeasureLabel(x));
    // Loads, rates and counts are never negative: no room is made below 0.
    const double xlo = xmin >= 0 ? std::max(0.0, xmin - 0.03 * xspan) : xmin - 0.03 * xspan;
    axisX->setRange(xlo, xmax + 0.03 * xspan);
    axisX->applyNiceNumbers();
    m_chart->addAxis(axisX, Qt::AlignBottom);

    QAbstractAxis* axisY = nullptr;
    double ylow = 0;
    double yhigh = 0;
    if (logy) {
        auto* a = new QLogValueAxis;
        a->setBase(10);
        a->setLabelFormat(QStringLiteral("%g"));
        const double top = ymax > 0 ? ymax : 1;
        // Only reached as infinite when no y is above zero. Data of nothing but zeros gives 0.01
        // to 1 here, and DecadeRange widens that to 0.001 to 10.
        const double bottom = std::isfinite(yminPositive) ? yminPositive : top / 100;
        // Whole decades, so that every one is labelled: a range inside one
        // decade would show a single label, or none.
        const auto [lo, hi] = DecadeRange(bottom, top);
        ylow = lo;
        yhigh = hi;
        a->setRange(lo, hi);
        // One for each of the multiples 2 to 9 between two decades.
        a->setMinorTickCount(8);
        axisY = a;
    } else {
        auto* a = new QValueAxis;
        // The linear axis takes in zero, so that heights can be compared, and leaves 6 percent
        // above the highest value. If everything is zero, it runs from 0 to 1.
        const double lo = std::min(0.0, ymin);
        const double hi = ymax > lo ? ymax + 0.06 * (ymax - lo) : lo + 1;
        a->setRange(lo, hi);
        a->applyNiceNumbers();
        // applyNiceNumbers may move the ends, so they are read back: the theory curves must be cut
        // at the range really shown.
        ylow = a->min();
        yhigh = a->max();
        axisY = a;
    }
    axisY->setTitleText(MeasureLabel(y));
    m_chart->addAxis(axisY, Qt::AlignLeft);

    // The order matters: a series has to belong to the chart before it can be attached to the
    // chart's axes, and both axes were added above.
    auto attach = [&](QLineSeries* s) {
        m_chart->addSeries(s);
        s->attachAxis(axisX);
        s->attachAxis(axisY);
    };
    // Half the width of an error bar's cap, in units of x, so that caps keep their share of the
    // plot whatever the scale. For x from 0 to 100 it is 0.848.
    const double cap = 0.008 * (xmax - xmin + 0.06 * xspan);
    for (size_t i = 0; i < m_drawn.size(); ++i) {
        const Drawn& d = m_drawn[i];
        const QColor colour = kPalette[i % std::size(kPalette)];
        auto* s = new QLineSeries;
        s->setName(d.name);
        s->setColor(colour);
        s->setPointsVisible(true);
        // Points at or below zero have no place on a logarithmic axis and are left out of the
        // line, though they stay in m_drawn and so in the CSV export.
        for (const Point& p : d.points)
            if (!logy || p.y > 0) s->append(p.x, p.y);
        attach(s);
        m_series.push_back(s);
        // Qt Charts has no error bars: each is a line of its own, with caps,
        // drawn as one path and kept out of the legend.
        for (const Point& p : d.points) {
            if (!p.hasCi || (logy && p.y <= 0)) continue;
            // A bar reaching down to zero or below is drawn to the bottom of a logarithmic plot
            // instead.
            const double lo = logy && p.y - p.ci <= 0 ? ylow : p.y - p.ci;
            const double hi = p.y + p.ci;
            auto* bar = new QLineSeries;
            bar->setName(d.name);
            QPen pen(colour);
            pen.setWidthF(1.2);
            bar->setPen(pen);
            // The path runs across the lower cap, back to its middle, up the stem and across the
            // upper cap. Going back over a cap draws on the same line, so nothing extra shows.
            bar->append({{p.x - cap, lo}, {p.x + cap, lo}, {p.x, lo}, {p.x, hi}, {p.x - cap, hi}, {p.x + cap, hi}});
            attach(bar);
            // The markers exist only once the series is in the chart, so this has to follow
            // attach.
            for (QLegendMarker* m : m_chart->legend()->markers(bar)) m->setVisible(false);
            m_bars.push_back(bar);
        }
    }
    if (theory) {
        // Taken from the axis rather than from xmax, so that the curves reach the right edge after
        // the margin and the rounding.
        const double to = axisX->max();
        auto curve = [&](const QString& name, double (*f)(double), Qt::PenStyle style, const QColor& colour) {
            QPen pen(colour);
            pen.setStyle(style);
            pen.setWidthF(1.5);
            constexpr int kSteps = 200;
            QList<QPointF> points;
            for (int i = 0; i <= kSteps; ++i) {
                // The steps give 201 points; on an axis ending at 100 they lie 0.5 apart.
                const double g = to * i / kSteps;
                points.append(QPointF(g, f(g)));
            }
            // Cut where it leaves the plot: an exported picture is not
            // clipped for it (a curve below a log axis would run under it).
            QLineSeries* first = nullptr;
            for (const QList<QPointF>& piece : ClipToBand(points, ylow, yhigh, logy)) {
                auto* s = new QLineSeries;
                s->setName(name);
                s->setPen(pen);
                s->append(piece);
                attach(s);
                // A curve cut into several pieces is several series, of which the first alone
                // stays in the legend. If no piece lies inside the plot, the result is null, as it
                // is when the theory is off.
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
    m_chart->setTitle(
        QStringLiteral("%1 against %2").arg(MeasureLabel(y), m_summary.axes.contains(x) ? x : MeasureLabel(x)));
    m_info->setText(
        QStringLiteral("%1 series, %2 points, %3 error bars").arg(m_series.size()).arg(points).arg(m_bars.size()));
}

// Writes the series from m_drawn, so the rows follow the chart's choice of x and y and are sorted
// by x. The interval of x gets a column only when x is a measure, and its text is passed on as the
// summary had it. A point without an interval leaves that field empty.
QString CExperimentChartDlg::CsvText() const
{
    const QString x = m_xbox->currentData().toString();
    const QString y = m_ybox->currentData().toString();
    const bool xMeasure = !m_summary.axes.contains(x);
    QString out = QStringLiteral("series,%1,").arg(CsvField(x));
    if (xMeasure) out += CsvField(x + QStringLiteral("_ci95")) + QLatin1Char(',');
    out += QStringLiteral("%1,%1_ci95\n").arg(CsvField(y));
    for (const Drawn& d : m_drawn) {
        for (const Point& p : d.points) {
            out += CsvField(d.name) + QLatin1Char(',') + NumberText(p.x) + QLatin1Char(',');
            if (xMeasure) out += CsvField(p.xci) + QLatin1Char(',');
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
    return WholeSave(
        parent, path,
        [&](QSaveFile& f) {
            // An empty string tells WholeSave that the write succeeded. An image writer can fail
            // without the file reporting an error, so a general reason is given then; an empty one
            // would pass for success.
            if (write(f)) return QString();
            return f.errorString().isEmpty() ? QStringLiteral("it could not be written") : f.errorString();
        },
        QStringLiteral("The chart could not be exported to"));
}

}  // namespace

bool CExperimentChartDlg::ExportPng(const QString& path)
{
    // The picture is taken before the file is involved, and has the size of the view on screen.
    const QPixmap pixmap = m_view->grab();
    return Export(this, path, [&](QSaveFile& f) { return pixmap.save(&f, "PNG"); });
}

bool CExperimentChartDlg::ExportSvg(const QString& path)
{
    return Export(this, path, [&](QSaveFile& f) {
        QSvgGenerator svg;
        svg.setOutputDevice(&f);
        svg.setSize(m_view->size());
        svg.setViewBox(QRect(QPoint(0, 0), m_view->size()));
        svg.setTitle(m_chart->title());
        // Declared after the generator so that it is destroyed first: a painter must not outlive
        // the device it paints on.
        QPainter painter;
        if (!painter.begin(&svg)) return false;
        painter.setRenderHint(QPainter::Antialiasing);
        m_view->render(&painter);
        // Ending the painter completes the SVG, so its result belongs to the outcome of the write.
        return painter.end();
    });
}

bool CExperimentChartDlg::ExportCsv(const QString& path)
{
    return WholeSave(this, path, CsvText().toUtf8(), QStringLiteral("The chart could not be exported to"));
}

// Suggests a file beside the summary, with .chart added so that exporting CSV does not propose the
// summary itself: run.v2.csv gives run.v2.chart.csv. With nothing opened from a file yet, it is
// chart in the home folder.
QString CExperimentChartDlg::ExportStart(const char* suffix) const
{
    if (m_source.isEmpty()) return QDir::homePath() + QStringLiteral("/chart") + QLatin1String(suffix);
    const QFileInfo info(m_source);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".chart") + QLatin1String(suffix));
}

void CExperimentChartDlg::OnOpen()
{
    const QString path = ChooseFile(this, FileChoice::Open, QStringLiteral("Open Experiment Summary"), m_source,
                                    QStringLiteral("Summaries (*.csv);;All files (*)"));
    // An empty path means that nothing was chosen. No experiment is known here, so the theory
    // curves come on by themselves only if the series names show ALOHA.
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
    const QString path = ChooseFile(this, FileChoice::Save, QStringLiteral("Export Chart Data as CSV"),
                                    ExportStart(".csv"), QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty()) ExportCsv(path);
}
