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
#include "workbench/chartmodel.h"

class QAbstractAxis;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineSeries;
class QValueAxis;
struct Experiment;

// A measure's name for people, and a title with its unit (workbench/chartmodel.h).
QString MeasureLabel(const QString& name);
QString WithUnit(const QString& title, const QString& name);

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
    // The same, with the experiment it comes from: its scenario tells which
    // theory curves apply and at which propagation delay.
    void SetSummary(const SummaryTable& summary, const QString& title, const Experiment& experiment);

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
    void AddAxes(const ChartExtent& e, const QString& x, const QString& y, bool logy);
    void AddSeries(const ChartExtent& e, bool logy);
    void AddTheory(const std::vector<const TheoryKind*>& theory, bool logy);
    void Attach(QLineSeries* s);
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
    std::vector<ChartSeries> m_drawn;
    bool m_scenarioaloha = false;
    std::optional<Experiment> m_experiment;
    double m_theorya = 0;  // the propagation delay the curves are drawn at
    bool m_theorychosen = false;  // the user has ticked or cleared the box
    QString m_source;             // the file shown, where exports start
};
