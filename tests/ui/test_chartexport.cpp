// A logarithmic y axis: whole decades, each labelled, and nothing drawn
// outside the plot, since an exported picture is not clipped for it (the
// decades and the cutting are the chart model's, tests/test_chartmodel.cpp).
#include <gtest/gtest.h>

#include <QChart>
#include <QFile>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QValueAxis>
#include <cmath>

#include "ui/common/messagebox.h"
#include "ui/experiments/experimentchart.h"

namespace {

TEST(LogAxis, TheAlohaChartOnALogAxisDrawsOnlyInsideThePlot)
{
    SetMessageSink([](const QString&) {});
    std::string error;
    const auto summary = ReadSummaryCsv(
        "lambda_scale,replications,errors,throughput_pct,throughput_pct_ci95,offered_pct,offered_pct_ci95\n"
        "1,3,0,18,1,20,1\n2,3,0,30,2,60,2\n4,3,0,25,3,120,4\n",
        error);
    ASSERT_TRUE(summary) << error;
    CExperimentChartDlg chart;
    chart.resize(800, 500);
    chart.SetSummary(*summary, "t", true);
    chart.SetX("offered_pct");
    chart.SetLogY(true);
    ASSERT_NE(chart.SlottedCurve(), nullptr);
    ASSERT_NE(chart.PureCurve(), nullptr);

    const auto* y = qobject_cast<QLogValueAxis*>(chart.SlottedCurve()->attachedAxes().value(1));
    const auto* x = qobject_cast<QValueAxis*>(chart.SlottedCurve()->attachedAxes().value(0));
    ASSERT_NE(y, nullptr);
    ASSERT_NE(x, nullptr);
    // Its ends on decades, so that each decade between them has its label.
    EXPECT_DOUBLE_EQ(std::log10(y->min()), std::round(std::log10(y->min())));
    EXPECT_DOUBLE_EQ(std::log10(y->max()), std::round(std::log10(y->max())));
    EXPECT_GE(std::log10(y->max() / y->min()), 1.0);

    int series = 0;
    for (QAbstractSeries* a : chart.Chart()->series()) {
        const auto* s = qobject_cast<QLineSeries*>(a);
        ASSERT_NE(s, nullptr);
        ++series;
        for (const QPointF& p : s->points()) {
            EXPECT_GE(p.y(), y->min() * (1 - 1e-12)) << s->name().toStdString();
            EXPECT_LE(p.y(), y->max() * (1 + 1e-12)) << s->name().toStdString();
            EXPECT_GE(p.x(), x->min()) << s->name().toStdString();
            EXPECT_LE(p.x(), x->max()) << s->name().toStdString();
        }
    }
    EXPECT_GE(series, 3);

    // The export holds the curves as drawn.
    QTemporaryDir dir;
    const QString svg = dir.filePath("c.svg");
    chart.show();
    ASSERT_TRUE(chart.ExportSvg(svg));
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<path"));
    SetMessageSink(nullptr);
}

}  // namespace
