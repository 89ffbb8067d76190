#pragma once
#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

// One trial as the data file holds it: the collective load L (sum of the
// lambdas, per 62.5 ms) and the throughput as a percentage of capacity.
struct ThroughputPoint {
    double load = 0;
    double percentage = 0;
};

// The trials of one automation, in the order they ran.
struct ThroughputRun {
    QString title;
    std::vector<ThroughputPoint> points;
};

struct ThroughputData {
    std::vector<ThroughputRun> runs;  // only those with points
    int unreadLines = 0;              // lines that were neither header nor point
};

// Reads the data file the automation appends to: a header per automation,
// then a line "<load>\t\t<percentage>" per trial. Numbers are read in the C
// locale ("5.e-002" is 0.05); a line that is not a pair of finite numbers of
// 0 or more is skipped and counted. Points before any header form a run of
// their own.
ThroughputData ParseThroughputData(const QByteArray& text);

inline double ThroughputOf(double percentage) { return percentage / 100; }

// "Throughput vs Load": the automation's points against the offered load,
// beside the classical curves of slotted and pure ALOHA. Each automation is
// a series of its own; the one in progress grows point by point.
class CThroughputChartDlg : public QDialog {
    Q_OBJECT
public:
    explicit CThroughputChartDlg(QWidget* parent = nullptr);
    ~CThroughputChartDlg() override;

    // A trial of the automation in progress has ended; the first of an
    // automation starts its series.
    void AddTrial(int trial, int trials, double load, double percentage);
    // The automation in progress has ended; the next trial starts a new series.
    void EndAutomation();

    // Shows the automations of a data file in place of the series shown,
    // but for that of an automation still running. A file without a single
    // point changes nothing and says so, unless quiet (a file the user did
    // not name just now).
    bool OpenDataFile(const QString& path, bool quiet = false);
    bool ExportPng(const QString& path);
    bool ExportCsv(const QString& path);
    // The points shown, one line each: series, load, percentage, G, S.
    QString CsvText() const;

    // Where "Open Data File..." starts: the automation's data file.
    void SetDataFilePath(const QString& path) { m_datafile = path; }
    // The data file last shown, or the automation's once one has ended:
    // what the next start of the program shows again.
    const QString& LastDataFile() const { return m_lastdatafile; }

    QChart* Chart() const { return m_chart; }
    QChartView* View() const { return m_view; }
    QValueAxis* AxisG() const { return m_axisg; }
    QValueAxis* AxisS() const { return m_axiss; }
    QLabel* InfoLabel() const { return m_info; }
    // The measured series in the order they were added.
    std::vector<QLineSeries*> MeasuredSeries() const;
    QLineSeries* SlottedCurve() const { return m_slotted; }
    QLineSeries* PureCurve() const { return m_pure; }

    // At most this many automations of a file are drawn (the latest ones),
    // so that the legend stays readable.
    static constexpr int kMaxFileSeries = 12;

public slots:
    void OnOpenDataFile();
    void OnExportPng();
    void OnExportCsv();

private:
    struct Measured {
        QString name;
        std::vector<ThroughputPoint> points;
        QLineSeries* series = nullptr;
    };

    Measured& AddMeasured(const QString& name, const std::vector<ThroughputPoint>& points);
    void RemoveMeasured(size_t index);
    void AppendPoint(Measured& m, const ThroughputPoint& p);
    // Grows the axes (never below G 0..8, S 0..0.5) to hold every point.
    void FitAxes();
    void DrawCurves(double gmax);
    QColor NextColour();

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QValueAxis* m_axisg = nullptr;
    QValueAxis* m_axiss = nullptr;
    QLineSeries* m_slotted = nullptr;
    QLineSeries* m_pure = nullptr;
    QLabel* m_info = nullptr;
    QPushButton* m_openbutton = nullptr;
    QPushButton* m_pngbutton = nullptr;
    QPushButton* m_csvbutton = nullptr;

    std::vector<std::unique_ptr<Measured>> m_measured;
    Measured* m_live = nullptr;  // the automation in progress, if any
    int m_colours = 0;           // colours handed out so far
    double m_curvesto = 0;       // the G up to which the curves are drawn
    QString m_datafile;
    QString m_lastdatafile;
    QString m_lastexport;
};
