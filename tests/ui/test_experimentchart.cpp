// The experiment chart: series from a summary, error bars as the intervals
// say, the ALOHA curves where they mean something, and its exports.
#include <gtest/gtest.h>

#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QTemporaryDir>
#include <QValueAxis>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "scenario/experiment.h"
#include "ui/common/messagebox.h"
#include "ui/experiments/experimentchart.h"

namespace {

// Two protocols by three load scales, five replications; fhop at 2 was
// refused every time (no means), aloha at 0.5 has a single good replication.
const char* const kSummary =
    "default_protocol,lambda_scale,replications,errors,throughput_pct,throughput_pct_ci95,offered_pct,"
    "offered_pct_ci95,mean_delay_ms,mean_delay_ms_ci95\n"
    "aloha,0.5,5,4,10,,11,,5,\n"
    "aloha,1,5,0,18,1.5,22,2,8,1\n"
    "aloha,2,5,0,17,2,44,3,30,4\n"
    "fhop,0.5,5,0,11,0.5,11,0.5,4,0.2\n"
    "fhop,1,5,0,21,1,22,1,6,0.5\n"
    "fhop,2,5,5,,,,,,\n";

class ExperimentChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageSink([this](const QString& text) { messages << text; });
        std::string error;
        summary = ReadSummaryCsv(kSummary, error);
        ASSERT_TRUE(summary) << error;
        chart.resize(800, 500);
    }
    void TearDown() override { SetMessageSink(nullptr); }

    QStringList messages;
    std::optional<SummaryTable> summary;
    CExperimentChartDlg chart;
    QTemporaryDir dir;
};

TEST_F(ExperimentChart, OneSeriesPerOtherAxisWithItsErrorBars)
{
    EXPECT_EQ(summary->axes, (std::vector<std::string>{"default_protocol", "lambda_scale"}));
    EXPECT_EQ(summary->measures, (std::vector<std::string>{"throughput_pct", "offered_pct", "mean_delay_ms"}));
    chart.SetSummary(*summary, "t");
    // The numeric axis is x by default, throughput y.
    EXPECT_EQ(chart.XBox()->currentData().toString(), "lambda_scale");
    ASSERT_EQ(chart.DataSeries().size(), 2u);
    EXPECT_EQ(chart.DataSeries()[0]->name(), "default_protocol=aloha");
    EXPECT_EQ(chart.DataSeries()[0]->count(), 3);
    EXPECT_EQ(chart.DataSeries()[1]->count(), 2);  // the refused point has no mean
    // A bar for every point with an interval: 2 of aloha, 2 of fhop.
    ASSERT_EQ(chart.ErrorBars().size(), 4u);
    double lo = INFINITY, hi = -INFINITY;
    for (const QPointF& p : chart.ErrorBars()[0]->points()) {
        EXPECT_NEAR(p.x(), 1.0, 0.05);  // the bar at x = 1 and its caps
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    EXPECT_DOUBLE_EQ(lo, 16.5);
    EXPECT_DOUBLE_EQ(hi, 19.5);
    EXPECT_EQ(chart.PureCurve(), nullptr);  // not against the offered load
    EXPECT_TRUE(messages.isEmpty());
}

// The chart model's table of cases, as the window shows them: its series
// and their points, the curves it draws at first, its CSV.
TEST_F(ExperimentChart, TheSharedTableThroughTheWindow)
{
    std::ifstream in(TARNO_WORKBENCH_CASES "/chart.json");
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json cases = nlohmann::json::parse(text.str()).at("cases");
    ASSERT_FALSE(cases.empty());
    for (const nlohmann::json& c : cases) {
        const std::string what = c.at("what");
        std::string error;
        const std::optional<SummaryTable> s = ReadSummaryCsv(c.at("summary").get<std::string>(), error);
        ASSERT_TRUE(s) << what << ": " << error;
        chart.SetSummary(*s, "t", c.at("scenarioAloha").get<bool>());
        EXPECT_EQ(chart.XBox()->currentData().toString().toStdString(), c.at("x0").get<std::string>()) << what;
        EXPECT_EQ(chart.YBox()->currentData().toString().toStdString(), c.at("y0").get<std::string>()) << what;
        ASSERT_TRUE(chart.SetX(QString::fromStdString(c.at("x"))) && chart.SetY(QString::fromStdString(c.at("y"))))
            << what;
        std::vector<std::pair<std::string, size_t>> shape;
        for (const QLineSeries* l : chart.DataSeries())
            shape.emplace_back(l->name().toStdString(), static_cast<size_t>(l->count()));
        EXPECT_EQ(shape, (c.at("series").get<std::vector<std::pair<std::string, size_t>>>())) << what;
        std::vector<std::string> theory;
        for (const QLineSeries* curve : {chart.PureCurve(), chart.SlottedCurve()})
            if (curve) theory.push_back(curve->name().toStdString());
        EXPECT_EQ(theory, c.at("theory").get<std::vector<std::string>>()) << what;
        EXPECT_EQ(chart.CsvText().toStdString(), c.at("csv").get<std::string>()) << what;
    }
}

TEST_F(ExperimentChart, AlohaCurvesAgainstOfferedLoadOnlyForAloha)
{
    chart.SetSummary(*summary, "t");
    ASSERT_TRUE(chart.SetX("offered_pct"));
    // Along the load scale, one series per protocol still.
    ASSERT_EQ(chart.DataSeries().size(), 2u);
    ASSERT_NE(chart.SlottedCurve(), nullptr);
    ASSERT_NE(chart.PureCurve(), nullptr);
    // In percent, as the measures, from no load to the end of the x axis.
    const QList<QPointF> slotted = chart.SlottedCurve()->points();
    ASSERT_GT(slotted.size(), 10);
    EXPECT_EQ(slotted.front().x(), 0);
    EXPECT_GE(slotted.back().x(), 44);
    for (const QPointF& p : slotted) EXPECT_NEAR(p.y(), p.x() * std::exp(-p.x() / 100), 1e-9);
    for (const QPointF& p : chart.PureCurve()->points()) EXPECT_NEAR(p.y(), p.x() * std::exp(-2 * p.x() / 100), 1e-9);
    EXPECT_NEAR(SlottedAlohaPct(100), 100 / M_E, 1e-12);
    // The CSV keeps x's interval too when x is a measure.
    EXPECT_TRUE(
        chart.CsvText().startsWith("series,offered_pct,offered_pct_ci95,throughput_pct,throughput_pct_ci95\n"
                                   "default_protocol=aloha,11,,10,\n"
                                   "default_protocol=aloha,22,2,18,1.5\n"))
        << chart.CsvText().toStdString();

    // Without an ALOHA series the curves are left off.
    SummaryTable fhopOnly = *summary;
    fhopOnly.rows.erase(fhopOnly.rows.begin(), fhopOnly.rows.begin() + 3);
    chart.SetSummary(fhopOnly, "t");
    chart.SetX("offered_pct");
    EXPECT_EQ(chart.SlottedCurve(), nullptr);
    EXPECT_FALSE(chart.TheoryBox()->isChecked());
    // ... unless the scenario itself is ALOHA and no axis says otherwise.
    SummaryTable oneAxis;
    std::string error;
    oneAxis = *ReadSummaryCsv(
        "lambda_scale,replications,errors,throughput_pct,throughput_pct_ci95,"
        "offered_pct,offered_pct_ci95\n1,3,0,18,1,20,1\n2,3,0,30,2,60,2\n",
        error);
    chart.SetSummary(oneAxis, "t", true);
    chart.SetX("offered_pct");
    ASSERT_EQ(chart.DataSeries().size(), 1u);
    EXPECT_NE(chart.SlottedCurve(), nullptr);
}

// An experiment that runs carrier sense gets its curves too, at the
// propagation delay of its scenario (12.5 ms of a 125-ms packet: a = 0.1).
TEST_F(ExperimentChart, CarrierSenseCurvesAtTheScenariosDelay)
{
    std::string error;
    const auto x = ParseExperiment(R"({"scenario": {"default_protocol": "csma", "propagation_ms": 12.5,
        "sources": [{"type": "poisson"}]}, "vary": [{"key": "lambda_scale", "values": [1, 2]}]})",
                                   "", error);
    ASSERT_TRUE(x) << error;
    const auto oneAxis = ReadSummaryCsv("lambda_scale,replications,errors,throughput_pct,throughput_pct_ci95,"
                                        "offered_pct,offered_pct_ci95\n1,3,0,40,1,50,1\n2,3,0,50,2,100,2\n",
                                        error);
    ASSERT_TRUE(oneAxis) << error;
    chart.SetSummary(*oneAxis, "t", *x);
    ASSERT_TRUE(chart.SetX("offered_pct"));
    EXPECT_TRUE(chart.TheoryBox()->isChecked());  // the scenario runs it alone
    EXPECT_EQ(chart.TheoryBox()->text(), "ALOHA and CSMA theory");
    const QLineSeries* csma = nullptr;
    for (QAbstractSeries* a : chart.Chart()->series())
        if (a->name() == "non-persistent CSMA (Kleinrock-Tobagi)") csma = qobject_cast<QLineSeries*>(a);
    ASSERT_NE(csma, nullptr);
    for (const QPointF& p : csma->points()) EXPECT_DOUBLE_EQ(p.y(), NonPersistentCsmaPct(p.x(), 0.1));
}

TEST_F(ExperimentChart, LogarithmicDelayKeepsBarsAbovePositiveFloor)
{
    chart.SetSummary(*summary, "t");
    chart.SetY("mean_delay_ms");
    chart.SetLogY(true);
    ASSERT_FALSE(chart.DataSeries().empty());
    const auto* axis = qobject_cast<QLogValueAxis*>(chart.DataSeries()[0]->attachedAxes().value(1));
    ASSERT_NE(axis, nullptr);
    for (const QLineSeries* bar : chart.ErrorBars())
        for (const QPointF& p : bar->points()) EXPECT_GT(p.y(), 0);
}

TEST_F(ExperimentChart, ExportsPngSvgAndTheCsvBehindIt)
{
    chart.SetSummary(*summary, "t");
    chart.show();
    const QString png = dir.filePath("c.png"), svg = dir.filePath("c.svg"), csv = dir.filePath("c.csv");
    ASSERT_TRUE(chart.ExportPng(png));
    ASSERT_TRUE(chart.ExportSvg(svg));
    ASSERT_TRUE(chart.ExportCsv(csv));
    EXPECT_FALSE(QImage(png).isNull());
    QFile s(svg);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    EXPECT_TRUE(s.readAll().contains("<svg"));
    QFile c(csv);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(c.readAll()),
              "series,lambda_scale,throughput_pct,throughput_pct_ci95\n"
              "default_protocol=aloha,0.5,10,\n"
              "default_protocol=aloha,1,18,1.5\n"
              "default_protocol=aloha,2,17,2\n"
              "default_protocol=fhop,0.5,11,0.5\n"
              "default_protocol=fhop,1,21,1\n");
    // A folder that does not exist: one message, nothing else.
    EXPECT_FALSE(chart.ExportCsv(dir.filePath("no/such/c.csv")));
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(ExperimentChart, FilesAreReadAsTarnoCliReadsThem)
{
    // A summary file is read with the same checks as tarno-cli's inputs.
    const struct {
        QString path;
        const char* says;
    } bad[] = {
        {dir.path(), "is a directory"},
        {"/dev/zero", "larger than 256 MB"},
        {dir.filePath("none.csv"), "cannot be opened"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.says);
        messages.clear();
        EXPECT_FALSE(chart.OpenSummary(b.path, QString()));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QLatin1String(b.says))) << messages[0].toStdString();
    }
    // The experiment beside it, only a hint for the theory curves, is read
    // as tarno-cli reads it too: a file of brackets is no experiment, and no
    // trouble either.
    QFile summaryFile(dir.filePath("s.csv")), deep(dir.filePath("deep.json"));
    ASSERT_TRUE(summaryFile.open(QIODevice::WriteOnly) && deep.open(QIODevice::WriteOnly));
    summaryFile.write(kSummary);
    deep.write(QByteArray(4 << 20, '['));
    summaryFile.close();
    deep.close();
    messages.clear();
    ASSERT_TRUE(chart.OpenSummary(dir.filePath("s.csv"), dir.filePath("deep.json")));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(chart.Summary().rows.size(), 6u);
}

TEST(ExperimentSummaryFile, ReadsQuotingAndRefusesWhatIsNoSummary)
{
    std::string error;
    const auto s = ReadSummaryCsv(
        "protocol,replications,errors,throughput_pct,throughput_pct_ci95\r\n"
        "\"my \"\"own\"\", u\",2,0,1.5,\r\n",
        error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->rows.size(), 1u);
    EXPECT_EQ(s->rows[0].values[0], "my \"own\", u");
    EXPECT_EQ(s->rows[0].mean[0], 1.5);
    EXPECT_FALSE(s->rows[0].ci95[0]);
    EXPECT_FALSE(s->IsNumericAxis(0));

    const struct {
        const char* text;
        const char* inError;
    } bad[] = {
        {"", "empty"},
        {"a,b,c\n1,2,3\n", "not a summary"},
        {"k,replications,errors,m,m_ci\n", "m_ci95"},
        {"k,replications,errors,m,m_ci95\n1,2,3\n", "row 1"},
        {"k,replications,errors,m,m_ci95\n\"1,2,0,1,1\n", "quoted"},
        {"k,replications,errors,m,m_ci95\n1,2,0,x,1\n", "row 1, m: not a number"},
        {"k,replications,errors,m,m_ci95\n1,-2,0,1,1\n", "whole numbers"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_FALSE(ReadSummaryCsv(b.text, error));
        EXPECT_NE(error.find(b.inError), std::string::npos) << error;
    }
}

}  // namespace
