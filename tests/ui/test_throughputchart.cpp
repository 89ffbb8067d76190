// The "Throughput vs Load" window: reading the automation's data file,
// points as trials end, the classical curves, exports, and its place among
// the main frame's windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <cmath>
#include <memory>

#include "automation/automationstate.h"
#include "core/eventqueue.h"
#include "core/runcontrol.h"
#include "core/simulation.h"
#include "framefixture.h"
#include "simstate.h"
#include "sources/datasource.h"
#include "ui/common/messagebox.h"
#include "ui/common/prompts.h"
#include "ui/experiments/throughputchart.h"
#include "ui/shell/mainframe.h"
#include "ui/shell/windows.h"

namespace {

// Two automations as the program appends them, the second interrupted after
// two trials, with the exponent form the data file uses for small numbers.
const char* const kTwoRuns =
    "\n\n\n---------------AUTOMATION RESULTS----------------\n\n\nTITLE : Th. vs Load - at 128 kbps\n\n\nLoad\t\tTh.\n"
    "\n5.e-002\t\t8.867\n0.1\t\t16.77\n0.5\t\t36.93\n4\t\t0.1667"
    "\n\n\n---------------AUTOMATION RESULTS----------------\n\n\nTITLE : Th. vs Load - at 128 kbps\n\n\nLoad\t\tTh.\n"
    "\n5.e-002\t\t8.9\n0.1\t\t5.e-002";

// The head of one automation, with no trials after it. Tests append points to it, or use it alone
// as a file that holds no run.
QString Header()
{
    return QStringLiteral("\n\n\n---------------AUTOMATION RESULTS----------------\n\n\nTITLE : T\n\n\nLoad\t\tTh.\n");
}

// The assertion returns from this helper only, so a caller carries on after a failure. The file is
// closed, and so flushed, when f goes out of scope.
void Write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A file that cannot be opened and an empty one both give an empty array.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Plain pairs can be compared with == and printed by gtest when a check fails.
std::vector<std::pair<double, double>> Pairs(const ThroughputRun& r)
{
    std::vector<std::pair<double, double>> out;
    for (const ThroughputPoint& p : r.points) out.emplace_back(p.load, p.percentage);
    return out;
}

using Pts = std::vector<std::pair<double, double>>;

// "5.e-002" has to be read as 0.05, and the last line counts although no line end follows it.
// Exact equality works because the text and the literal round to the same double.
TEST(ThroughputData, ReadsEachAutomationOfTheFile)
{
    const ThroughputData d = ParseThroughputData(kTwoRuns);
    ASSERT_EQ(d.runs.size(), 2u);
    EXPECT_EQ(d.runs[0].title, "Th. vs Load - at 128 kbps");
    EXPECT_EQ(Pairs(d.runs[0]), (Pts{{0.05, 8.867}, {0.1, 16.77}, {0.5, 36.93}, {4, 0.1667}}));
    EXPECT_EQ(Pairs(d.runs[1]), (Pts{{0.05, 8.9}, {0.1, 0.05}}));
    // Blank lines, rulers, titles and column heads are expected parts of the file and are not
    // counted as unread.
    EXPECT_EQ(d.unreadLines, 0);
}

TEST(ThroughputData, SkipsWhatCannotBeReadAndKeepsTheRest)
{
    // In the garbage case eight lines are dropped: a word, decimal commas, three fields, one
    // field, a negative load, nan, inf, and 1e400, which overflows a double. The good points
    // before and after them still join the same run.
    struct Case {
        const char* name;
        // A byte array with an explicit length, since the binary case begins with a zero byte that
        // would end a C string. Its line end splits the five bytes into two unread lines.
        QByteArray text;
        Pts first;  // the points of the first run read
        size_t runs;
        int unread;
    };
    const QByteArray h = Header().toLatin1();
    const Case cases[] = {
        {"points before any header", "0.2\t\t26.86\n0.25 30.88", {{0.2, 26.86}, {0.25, 30.88}}, 1, 0},
        {"windows line ends", h + "\r\n0.2\t\t26.86\r\n0.3\t\t33.01\r\n", {{0.2, 26.86}, {0.3, 33.01}}, 1, 0},
        {"garbage among points",
         h + "\n0.2\t\t26.86\nhello\n0,3\t\t33,01\n0.4\t\t36.3\t\t1\n0.4\n-0.1\t\t3\n0.5\t\tnan\ninf\t\t1\n1e400\t\t2"
             "\n0.6\t\t36.14",
         {{0.2, 26.86}, {0.6, 36.14}},
         1,
         8},
        {"a header without trials is no run", h + h + "\n0.05\t\t8.8", {{0.05, 8.8}}, 1, 0},
        {"a locale's decimal comma is not read", h + "\n0,05\t\t8,8", {}, 0, 1},
        {"empty", "", {}, 0, 0},
        {"binary", QByteArray("\x00\x01\xff\n\x7f", 5), {}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThroughputData d = ParseThroughputData(c.text);
        ASSERT_EQ(d.runs.size(), c.runs);
        // Cases that expect no run have no first run to compare; the assertion above has already
        // checked their count.
        if (!d.runs.empty()) {
            EXPECT_EQ(Pairs(d.runs[0]), c.first);
        }
        EXPECT_EQ(d.unreadLines, c.unread);
    }
}

// Runs the chart window by itself, without the main frame. Messages and file choices are answered
// by the fixture, so no box or chooser waits for a user.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageSink([this](const QString& text) { messages << text; });
        // Opening and saving share this one answer. It is read at the moment of the call, so a
        // test sets chosen just before it triggers the action.
        SetFileChooser([this](FileChoice, const QString&) { return chosen; });
        chart = std::make_unique<CThroughputChartDlg>();
        chart->show();
    }
    void TearDown() override
    {
        // The window goes first, while the sinks that refer to this fixture are still set.
        chart.reset();
        SetMessageSink(nullptr);
        SetFileChooser(nullptr);
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Names in the chart's own order, which the tests rely on: series from a file come before that
    // of a running automation.
    std::vector<QString> Names() const
    {
        std::vector<QString> out;
        for (QLineSeries* s : chart->MeasuredSeries()) out.push_back(s->name());
        return out;
    }
    // Includes the two classical curves, so the size is the number of measured series plus two.
    QStringList Legend() const
    {
        QStringList out;
        for (QLegendMarker* m : chart->Chart()->legend()->markers()) out << m->label();
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<CThroughputChartDlg> chart;
    QStringList messages;
    QString chosen;
};

TEST_F(ChartTest, ShowsTheClassicalCurvesOnFixedAxesBeforeAnyPoint)
{
    EXPECT_EQ(chart->windowTitle(), "Throughput vs Load");
    EXPECT_EQ(chart->Chart()->title(), "Throughput vs Load");
    EXPECT_EQ(chart->AxisG()->min(), 0);
    // G is twice the load, so 8 is just enough for the automation's last load of 4.
    EXPECT_EQ(chart->AxisG()->max(), 8);
    EXPECT_EQ(chart->AxisS()->min(), 0);
    EXPECT_EQ(chart->AxisS()->max(), 0.5);
    EXPECT_TRUE(chart->AxisG()->titleText().startsWith("Offered load G"));
    EXPECT_TRUE(chart->AxisS()->titleText().startsWith("Throughput S"));
    EXPECT_TRUE(chart->Chart()->legend()->isVisible());
    // The escapes are a middle dot and a true minus sign, so a hyphen in the series name would not
    // match.
    EXPECT_EQ(Legend(), QStringList({QStringLiteral("Slotted ALOHA: S = G\u00b7e^(\u2212G)"),
                                     QStringLiteral("Pure ALOHA: S = G\u00b7e^(\u22122G)")}));

    // Each curve peaks where theory says: slotted 1/e at G = 1, pure 1/(2e) at 1/2.
    struct Curve {
        QLineSeries* series;
        double g, s;
    };
    for (const Curve& c :
         {Curve{chart->SlottedCurve(), 1.0, std::exp(-1.0)}, Curve{chart->PureCurve(), 0.5, std::exp(-1.0) / 2}}) {
        // Starts below any possible throughput, so the first point of the curve always replaces
        // it.
        QPointF top(0, -1);
        for (const QPointF& p : c.series->points())
            if (p.y() > top.y()) top = p;
        // The curves are sampled, so the highest sample may lie a little beside the true peak. The
        // curve is flat there, which is why the height can be held to a much tighter tolerance
        // than the position.
        EXPECT_NEAR(top.x(), c.g, 0.03);
        EXPECT_NEAR(top.y(), c.s, 1e-4);
        EXPECT_NEAR(c.series->points().back().x(), 8, 1e-9);
    }
}

TEST_F(ChartTest, EachTrialAddsItsPointAndEachAutomationItsSeries)
{
    // Arguments are the trial, the number of trials, the load and the percentage. The point is
    // drawn at G = 2 * 0.05 = 0.1 and S = 8.867 / 100 = 0.08867.
    chart->AddTrial(1, 35, 0.05, 8.867);
    ASSERT_EQ(chart->MeasuredSeries().size(), 1u);
    QLineSeries* first = chart->MeasuredSeries()[0];
    EXPECT_EQ(first->points(), QList<QPointF>({QPointF(0.1, 0.08867)}));
    chart->AddTrial(2, 35, 0.5, 36.93);
    EXPECT_EQ(first->points().size(), 2);
    EXPECT_DOUBLE_EQ(first->points()[1].x(), 1.0);
    EXPECT_DOUBLE_EQ(first->points()[1].y(), 0.3693);
    EXPECT_EQ(chart->InfoLabel()->text(), "Automation in progress: trial 2 of 35");
    // The last trial's load, summed step by step as the automation does, is
    // a rounding error above 4; the axis stays.
    double last = 0;
    // Twenty steps of 0.05 reach 1 and fifteen of 0.2 go on to 4, with the rounding error on top.
    // G then lies a hair past 8, and widening the axis for that would squeeze the whole chart.
    for (int k = 0; k < 35; ++k) last += last < 1.0 ? 0.05 : 0.2;
    // Guards the premise: if the sum did not exceed 4, the axis check below would prove nothing.
    ASSERT_GT(last, 4.0);
    chart->AddTrial(3, 35, last, 0.1667);
    EXPECT_EQ(chart->AxisG()->max(), 8);
    EXPECT_EQ(chart->AxisS()->max(), 0.5);
    // Closes the current series, so the next trial 1 opens a second one and leaves the first with
    // its three points.
    chart->EndAutomation();

    // Gives G = 12 and S = 0.62, past both fixed ranges of 8 and 0.5.
    chart->AddTrial(1, 35, 6, 62);
    ASSERT_EQ(chart->MeasuredSeries().size(), 2u);
    EXPECT_EQ(first->points().size(), 3);
    EXPECT_EQ(chart->MeasuredSeries()[1]->points().size(), 1);
    EXPECT_NE(chart->MeasuredSeries()[1]->color(), first->color());
    // Points beyond the fixed ranges widen the axes to round ends.
    EXPECT_EQ(chart->AxisG()->max(), 20);
    EXPECT_DOUBLE_EQ(chart->AxisS()->max(), 0.7);
    // The classical curves have to be extended along with the axis, or they would stop at 8.
    EXPECT_NEAR(chart->SlottedCurve()->points().back().x(), 20, 1e-9);
    EXPECT_EQ(Legend().size(), 4);
}

TEST_F(ChartTest, OpensADataFileAsOneSeriesPerAutomation)
{
    const QString file = Path("data.txt");
    Write(file, kTwoRuns);
    // Finished before the file is opened, so its series is dropped; otherwise a trial already in
    // the file would appear twice.
    chart->AddTrial(1, 1, 0.3, 30);
    chart->EndAutomation();           // a finished automation is in the file already
    chart->AddTrial(1, 35, 0.2, 26);  // one still running is kept
    chosen = file;
    chart->OnOpenDataFile();
    EXPECT_TRUE(messages.isEmpty());
    const std::vector<QString> names = Names();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "data.txt #1");
    EXPECT_EQ(names[1], "data.txt #2");
    EXPECT_TRUE(names[2].startsWith("Automation at ")) << names[2].toStdString();
    EXPECT_EQ(chart->MeasuredSeries()[0]->points().size(), 4);
    // The file says 5.e-002 percent, and 0.05 / 100 is 0.0005.
    EXPECT_DOUBLE_EQ(chart->MeasuredSeries()[1]->points()[1].y(), 0.0005);
    EXPECT_EQ(chart->InfoLabel()->text(), "data.txt: 2 automations");
    // The running automation's next trial still reaches its own series.
    chart->AddTrial(2, 35, 0.25, 30);
    // Index 2, because opening the file put its two series in front of the running one. The
    // automation must find its series again after that shift.
    EXPECT_EQ(chart->MeasuredSeries()[2]->points().size(), 2);
    EXPECT_EQ(Legend().size(), 5);
}

TEST_F(ChartTest, ManyAutomationsShowTheLatestAndUnreadableFilesChangeNothing)
{
    QByteArray many;
    // Run k holds one point with percentage k and one bad line, so the percentage tells which run
    // a series came from and the file has 20 unread lines in all.
    for (int k = 1; k <= 20; ++k) many += (Header() + QStringLiteral("\n0.5\t\t%1\nbad line").arg(k)).toLatin1();
    const QString file = Path("many.txt");
    Write(file, many);
    ASSERT_TRUE(chart->OpenDataFile(file));
    const std::vector<QString> names = Names();
    ASSERT_EQ(names.size(), static_cast<size_t>(CThroughputChartDlg::kMaxFileSeries));
    // With 12 of 20 shown, the first is 20 - 12 + 1 = 9. The number is the run's place in the
    // file, not on the chart.
    EXPECT_EQ(names.front(), "many.txt #9");
    EXPECT_EQ(names.back(), "many.txt #20");
    EXPECT_DOUBLE_EQ(chart->MeasuredSeries().back()->points()[0].y(), 0.2);
    EXPECT_EQ(chart->InfoLabel()->text(), "many.txt: 20 automations, the last 12 shown; 20 lines could not be read");

    // Snapshot of the good state; each failed open below must leave both the points and the label
    // exactly like this.
    const QString info = chart->InfoLabel()->text();
    const QString csv = chart->CsvText();
    // A file with only unreadable lines and one with only a header both end up with no runs, and
    // so get the same message.
    Write(Path("junk.txt"), "no numbers\nhere at all\n");
    Write(Path("headers.txt"), Header().toLatin1());
    struct Case {
        QString path;
        const char* says;
    };
    for (const Case& c : {Case{Path("junk.txt"), "No throughput points could be read from"},
                          Case{Path("headers.txt"), "No throughput points could be read from"},
                          Case{Path("missing.txt"), "Cannot open the data file"}, Case{dir.path(), "is a folder"}}) {
        SCOPED_TRACE(c.path.toStdString());
        messages.clear();
        EXPECT_FALSE(chart->OpenDataFile(c.path));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(c.says)) << messages[0].toStdString();
        // The message shows the path with the platform's own separators, so the expected text has
        // to be converted too.
        EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(c.path))) << messages[0].toStdString();
        EXPECT_EQ(chart->CsvText(), csv);
        EXPECT_EQ(chart->InfoLabel()->text(), info);
    }
}

TEST_F(ChartTest, ExportsThePointsAsCsvAndTheChartAsPng)
{
    const QString csv = Path("points.csv");
    chosen = csv;
    chart->OnExportCsv();
    EXPECT_EQ(messages, QStringList({"The chart has no points to export yet."}));
    // Refusing to export must happen before the file is created, or an empty file would be left
    // behind.
    EXPECT_FALSE(QFile::exists(csv));
    messages.clear();

    Write(Path("data.txt"), kTwoRuns);
    ASSERT_TRUE(chart->OpenDataFile(Path("data.txt")));
    chart->OnExportCsv();
    EXPECT_TRUE(messages.isEmpty());
    // The whole text is compared, which fixes the column order, the number format and the line
    // ends. In the fourth row, load 4 and 0.1667 percent become G = 8 and S = 0.001667.
    EXPECT_EQ(QString::fromUtf8(Read(csv)),
              "series,load,percentage,G,S\n"
              "data.txt #1,0.05,8.867,0.1,0.08867\n"
              "data.txt #1,0.1,16.77,0.2,0.1677\n"
              "data.txt #1,0.5,36.93,1,0.3693\n"
              "data.txt #1,4,0.1667,8,0.001667\n"
              "data.txt #2,0.05,8.9,0.1,0.089\n"
              "data.txt #2,0.1,0.05,0.2,0.0005\n");

    const QString png = Path("chart.png");
    chosen = png;
    chart->OnExportPng();
    EXPECT_TRUE(messages.isEmpty());
    QImage image;
    ASSERT_TRUE(image.load(png, "PNG"));
    // The picture has the size of the view as it stands on screen, so it depends on the window's
    // size.
    EXPECT_EQ(image.size(), chart->View()->grab().size());

    // A failed export says so and leaves the earlier file whole.
    for (const QString& target : {Path("no folder/x.csv"), dir.path()}) {
        // Neither target can be written: one lies in a folder that does not exist, the other is
        // itself a folder. Each export returns false and gives one message, in the order of the
        // calls.
        messages.clear();
        EXPECT_FALSE(chart->ExportCsv(target));
        EXPECT_FALSE(chart->ExportPng(target));
        ASSERT_EQ(messages.size(), 2);
        EXPECT_TRUE(messages[0].startsWith("The points could not be saved to")) << messages[0].toStdString();
        EXPECT_TRUE(messages[1].startsWith("The chart could not be saved to")) << messages[1].toStdString();
    }
    EXPECT_TRUE(Read(csv).startsWith("series,"));
}

// The window in the main frame, during a real automation.
class ChartFrameTest : public AutomationFrameFixture {
protected:
    void Open() { OpenFrame(); }
};

// Triggering the command runs the automation inside the call, which returns only when it has
// ended. Everything observed or stopped in between therefore happens in timers, which must be
// started before the trigger.
TEST_F(ChartFrameTest, AutomationPointsArriveTrialByTrialAndTheStatusBarNamesTheFiles)
{
    Open();
    CThroughputChartDlg* chart = frame->ThroughputChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_FALSE(chart->isVisible());
    frame->ChartAction()->trigger();
    EXPECT_TRUE(chart->isVisible());

    // Watch the series between events: within trial k it holds the points
    // of the k - 1 trials before. Stop after the third trial.
    std::vector<int> seen;
    // Once false it stays false, so a single wrong count during the run is enough to fail the
    // check at the end.
    bool trialByTrial = true;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto series = chart->MeasuredSeries();
        const int n = series.empty() ? 0 : static_cast<int>(series[0]->points().size());
        // Only changes are recorded, so a run stopped after three points gives something like 0,
        // 1, 2, 3 however often the timer fires.
        if (seen.empty() || seen.back() != n) seen.push_back(n);
        // Checked only while a trial is running: during trial 3 the series must hold exactly 2
        // points.
        if (theSim.m_running && theAutomation.m_active) trialByTrial = trialByTrial && n == theAutomation.m_trial - 1;
        // The same command interrupts an automation that is active. Testing m_active keeps a later
        // tick from triggering it again once it has been stopped.
        if (n >= 3 && theAutomation.m_active) frame->CommandAction(ID_AUTOMATION)->trigger();
    });
    watch.start();
    const TestClock::time_point started = TestClock::now();
    QTimer deadline;
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        // Way out if the third point never comes: clearing the flag ends the automation, so the
        // trigger below can return.
        if (MsSince(started) > kDeadlineMs) theAutomation.m_active = false;
    });
    deadline.start(100);
    frame->CommandAction(ID_AUTOMATION)->trigger();
    watch.stop();
    deadline.stop();

    // The count only grew, and points came while the automation ran.
    EXPECT_TRUE(trialByTrial);
    // At least two different counts are needed to show that points arrived during the run and not
    // all at once.
    ASSERT_GE(seen.size(), 2u);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_GE(seen.back(), 3);
    EXPECT_EQ(messages, QStringList({"Automation Interrupted"}));

    // The points are those of the data file.
    const ThroughputData file = ParseThroughputData(Read(data));
    ASSERT_EQ(file.runs.size(), 1u);
    ASSERT_EQ(chart->MeasuredSeries().size(), 1u);
    const QList<QPointF> points = chart->MeasuredSeries().at(0)->points();
    ASSERT_EQ(static_cast<size_t>(points.size()), file.runs[0].points.size());
    for (int i = 0; i < points.size(); ++i) {
        // The chart draws G, twice the load that stands in the file.
        EXPECT_DOUBLE_EQ(points[i].x(), 2 * file.runs[0].points[i].load);
        // The file keeps about four significant digits, as in 36.93. Rounding is then off by up to
        // 0.005 percent, which is 5e-5 as a fraction.
        EXPECT_NEAR(points[i].y(), file.runs[0].points[i].percentage / 100, 5e-5);
    }
    EXPECT_EQ(frame->MessagePane()->text(),
              QStringLiteral("Automation interrupted: results appended to %1, plot data to %2")
                  .arg(QDir::toNativeSeparators(results), QDir::toNativeSeparators(data)));

    // The next run start says nothing about files any more; a refused
    // automation adds no series.
    frame->OnRunStart();
    EXPECT_EQ(frame->MessagePane()->text(), "Ready");
    theSim.AddSource(std::make_unique<CPoissonSource>());
    frame->CommandAction(ID_AUTOMATION)->trigger();
    EXPECT_EQ(chart->MeasuredSeries().size(), 1u);
}

TEST_F(ChartFrameTest, ItsPlaceIsKeptWithTheOtherWindows)
{
    Open();
    CThroughputChartDlg* chart = frame->ThroughputChart();
    EXPECT_EQ(chart->parentWidget(), frame.get());
    frame->OnShowChart();
    chart->move(123, 134);
    chart->resize(640, 420);
    // Taken before closing, and with the window frame included, since this is the rectangle the
    // stored values are compared with.
    const QRect placed = chart->frameGeometry();
    chart->close();
    // The chart is already closed at this point, so its place must be kept for a hidden window as
    // well.
    EXPECT_TRUE(frame->close());
    // Destroyed so that the next Open() builds a new frame, which can know the place only from the
    // settings.
    frame.reset();
    QSettings s(settingsFile, QSettings::IniFormat);
    EXPECT_EQ(s.value("Dialog Positions/dlg_throughput.left").toInt(), placed.left());
    // The stored bottom is top plus height, one more than QRect::bottom() returns; using that here
    // would be off by one.
    EXPECT_EQ(s.value("Dialog Positions/dlg_throughput.bottom").toInt(), placed.top() + placed.height());

    Open();
    chart = frame->ThroughputChart();
    EXPECT_FALSE(chart->isVisible());  // hidden until asked for
    frame->OnShowChart();
    // Compared after showing, and as a whole rectangle, so both position and size have to survive
    // the restart.
    EXPECT_EQ(chart->frameGeometry(), placed);
}

}  // namespace
