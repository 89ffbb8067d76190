#pragma once
#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class QAbstractAxis;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineSeries;

// An experiment's summary: the axis columns, then "replications" and
// "errors", then every measure as a pair NAME, NAME_ci95. Cells are kept as
// text; a number is read where one is plotted.
struct ExperimentSummary {
    QStringList axes;
    QStringList measures;
    QStringList header;
    std::vector<QStringList> rows;

    int Column(const QString& name) const { return static_cast<int>(header.indexOf(name)); }
    // Every row's cell of the axis reads as a finite number.
    bool IsNumericAxis(const QString& axis) const;
};

// Reads a summary CSV (RFC 4180 quoting); nothing, with error set to one
// line naming the row, when it is not one.
std::optional<ExperimentSummary> ParseExperimentSummary(const QByteArray& text, QString& error);

// A measure's name for people: "throughput_pct" is "Throughput (%)".
QString MeasureLabel(const QString& name);

// The classical ALOHA throughput in percent of capacity at an offered load
// in percent: pure S = G e^(-2G), slotted S = G e^(-G).
double PureAlohaPct(double offeredPct);
double SlottedAlohaPct(double offeredPct);

// The whole decades around lowest..highest (both above 0), ends on decades.
std::pair<double, double> DecadeRange(double lowest, double highest);
// The parts of a polyline that lie within lo..hi in y, each ended where it
// crosses a bound (in a log scale when logy; y <= 0 is outside then).
std::vector<QList<QPointF>> ClipToBand(const QList<QPointF>& points, double lo, double hi, bool logy);

// The experiment chart: a measure against an axis or another measure, one
// series per combination of the other axes, with the 95 % intervals as error
// bars and, for ALOHA against the offered load, the classical curves.
class CExperimentChartDlg : public QDialog {
    Q_OBJECT
public:
    explicit CExperimentChartDlg(QWidget* parent = nullptr);
    ~CExperimentChartDlg() override;

    // Shows a summary file. experimentPath, when known, tells whether the
    // scenario is ALOHA when no axis says so. A problem is shown as one message.
    bool OpenSummary(const QString& path, const QString& experimentPath);
    // Summarises raw lines as tarno-cli summarize does, and shows them.
    bool OpenRaw(const QString& experimentPath, const QStringList& rawPaths);
    // Shows a summary already read.
    void SetSummary(const ExperimentSummary& summary, const QString& title, bool scenarioIsAloha = false);

    // Chooses what is drawn; false when the name is not offered.
    bool SetX(const QString& name);
    bool SetY(const QString& name);
    void SetLogY(bool on);

    bool ExportPng(const QString& path);
    bool ExportSvg(const QString& path);
    bool ExportCsv(const QString& path);
    // The points drawn: series, x (and its 95 % half-width when x is a
    // measure), y, y's 95 % half-width.
    QString CsvText() const;

    QChart* Chart() const { return m_chart; }
    QChartView* View() const { return m_view; }
    QComboBox* XBox() const { return m_xbox; }
    QComboBox* YBox() const { return m_ybox; }
    QCheckBox* LogBox() const { return m_logbox; }
    QCheckBox* TheoryBox() const { return m_theorybox; }
    const std::vector<QLineSeries*>& DataSeries() const { return m_series; }
    const std::vector<QLineSeries*>& ErrorBars() const { return m_bars; }
    QLineSeries* PureCurve() const { return m_pure; }
    QLineSeries* SlottedCurve() const { return m_slotted; }
    const ExperimentSummary& Summary() const { return m_summary; }

public slots:
    void OnOpen();
    void OnExportPng();
    void OnExportSvg();
    void OnExportCsv();
    void Rebuild();

private:
    struct Point {
        double x, y, ci;
        bool hasCi;
        QString xci;  // x's interval as the summary has it, when x is a measure
    };
    struct Drawn {
        QString name;
        std::vector<Point> points;
    };

    std::vector<Drawn> Collect() const;
    bool SeriesAreAloha(const std::vector<Drawn>& drawn) const;
    QString ExportStart(const char* suffix) const;

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QComboBox* m_xbox = nullptr;
    QComboBox* m_ybox = nullptr;
    QCheckBox* m_logbox = nullptr;
    QCheckBox* m_theorybox = nullptr;
    QLabel* m_info = nullptr;
    std::vector<QLineSeries*> m_series;
    std::vector<QLineSeries*> m_bars;
    QLineSeries* m_pure = nullptr;
    QLineSeries* m_slotted = nullptr;

    ExperimentSummary m_summary;
    std::vector<Drawn> m_drawn;
    bool m_scenarioaloha = false;
    bool m_theorychosen = false;  // the user has ticked or cleared the box
    QString m_source;             // the file shown, where exports start
};
