#pragma once
#include <QDialog>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "scenario/summarytable.h"

class QAbstractAxis;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineSeries;
class QValueAxis;
struct Experiment;

// A measure's name for people: "throughput_pct" is "Throughput (%)".
QString MeasureLabel(const QString& name);
// An axis's or measure's title with the unit its values count in, where
// it has none yet and the unit is known: presentation mode's titles.
QString WithUnit(const QString& title, const QString& name);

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
    void SetSummary(const SummaryTable& summary, const QString& title, bool scenarioIsAloha = false);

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
    const SummaryTable& Summary() const { return m_summary; }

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

    // Where the points and their intervals lie.
    struct Extent {
        double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY, yminPositive = INFINITY;
        double xspan = 1;
        size_t points = 0;
    };

    std::vector<Drawn> Collect() const;
    Extent Measure(bool theory) const;
    void AddAxes(const Extent& e, const QString& x, const QString& y, bool logy);
    void AddSeries(const Extent& e, bool logy);
    void AddTheory(bool logy);
    void Attach(QLineSeries* s);
    bool SeriesAreAloha(const std::vector<Drawn>& drawn) const;
    QString ExportStart(const char* suffix) const;
    // An axis's name as it is, a measure's as MeasureLabel says it.
    QString Title(const QString& name) const;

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
    QValueAxis* m_axisx = nullptr;
    QAbstractAxis* m_axisy = nullptr;
    double m_ylow = 0;   // the y axis's low end
    double m_yhigh = 0;  // and its high end

    SummaryTable m_summary;
    std::vector<Drawn> m_drawn;
    bool m_scenarioaloha = false;
    bool m_theorychosen = false;  // the user has ticked or cleared the box
    QString m_source;             // the file shown, where exports start
};
