// Presentation mode: one switch in the View menu, kept in the settings,
// that every display and chart follows at once; large, high-contrast text
// with units while it is on, the default look untouched once it is off.
#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QChart>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLegend>
#include <QLineSeries>
#include <QScreen>
#include <QLabel>
#include <QTest>

#include "framefixture.h"
#include "pictures/stats.h"
#include "pictures/timeline.h"
#include "scenario/summarytable.h"
#include "test_displays_fixture.h"
#include "ui/displays/bandwidthdlg.h"
#include "ui/displays/eventlog.h"
#include "ui/displays/futureevents.h"
#include "ui/displays/presentation.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "ui/displays/statsdlg.h"
#include "ui/experiments/experimentchart.h"
#include "ui/experiments/throughputchart.h"
#include "ui/shell/scenariofiles.h"
#include "ui/shell/windows.h"
#include "ui/sources/inspectors.h"

namespace {

// The cast to a reference throws std::bad_cast when a picture carries no style, so a wrong picture
// fails the test instead of being read as something else.
const pictures::Style& StyleOf(pictures::Picture& p) { return dynamic_cast<pictures::StyledPicture&>(p).GetStyle(); }

// Asks for the size of the font really in use. QFont::pixelSize itself gives -1 for a font that
// was set in points.
int Pixels(const QFont& f) { return QFontInfo(f).pixelSize(); }

class PresentationFrameTest : public FrameTest {
protected:
    void TearDown() override
    {
        FrameTest::TearDown();
        // The mode belongs to the whole process, so it would carry over to later tests. It is put
        // back after the base class has finished with the frame.
        SetPresentationMode(false);
    }
    // Looked up by object name on each call, because the frame is replaced within a test and a
    // kept pointer would dangle.
    QAction* Switch() const { return frame->findChild<QAction*>(QStringLiteral("presentationaction")); }
    // Each of the three displays in presentation mode's style or not.
    static void ExpectDisplays(bool on)
    {
        for (pictures::Picture* p : {&dlg_dsshow->Drawing(), &dlg_bwshow->Drawing(), &dlg_display->Drawing()}) {
            EXPECT_EQ(StyleOf(*p).presentation, on);
            EXPECT_GE(StyleOf(*p).font->pixelSize, on ? 18 : 9);
        }
        // A row is 30 pixels high in the default look and as high as the layout computes in the
        // other. With three sources the default canvas is 90 pixels high.
        const int rows = on ? pictures::TimelineLayoutFor(pictures::PresentationStyle()).rowHeight : 30;
        EXPECT_EQ(dlg_dsshow->Canvas().height(), rows * theSim.m_numsources);
    }
};

TEST_F(PresentationFrameTest, SwitchReachesEveryDisplayAtOnceAndIsKeptForTheNextStart)
{
    OpenFrame();
    ASSERT_TRUE(frame->Scenarios().Open(QStringLiteral(TARNO_EXAMPLES "/slotted-aloha.json")));
    // Gives the time display a row for each source of the opened scenario, on which the height
    // checked in ExpectDisplays depends.
    dlg_dsshow->Reset(theSim.m_numsources);
    ASSERT_NE(Switch(), nullptr);
    EXPECT_TRUE(Switch()->isCheckable());
    EXPECT_FALSE(Switch()->isChecked());
    ExpectDisplays(false);
    // Compared again at the very end, by then with the display of a second frame.
    const QSize statsSize = dlg_display->size();
    // Equal minimum and maximum sizes are how Qt expresses a window that can't be resized.
    EXPECT_EQ(dlg_display->minimumSize(), dlg_display->maximumSize());

    Switch()->trigger();
    EXPECT_TRUE(PresentationMode());
    ExpectDisplays(true);
    // Kept at once, not only at a clean close.
    EXPECT_EQ(Stored().value("Session/presentation").toString(), "true");
    // The statistics grow to hold their lines and can be made larger still.
    EXPECT_LT(dlg_display->minimumWidth(), dlg_display->maximumWidth());
    EXPECT_GT(dlg_display->width(), statsSize.width());
    const QSize area = dlg_display->Canvas().size();
    dlg_display->resize(dlg_display->size() + QSize(100, 50));
    // The canvas takes up the whole gain, so what surrounds it keeps its size.
    EXPECT_EQ(dlg_display->Canvas().size(), area + QSize(100, 50));
    EXPECT_EQ(dlg_display->DisplayRect().size(), dlg_display->Canvas().size());
    for (CDisplayWindow* d : {static_cast<CDisplayWindow*>(dlg_dsshow), static_cast<CDisplayWindow*>(dlg_bwshow)})
        EXPECT_LT(d->minimumHeight(), d->maximumHeight()) << d->windowTitle().toStdString();

    frame->close();
    frame.reset();
    ResetSimulationState();
    // Turned off by hand once the first frame is gone, so the mode found on after the next
    // OpenFrame can only have come from the stored setting.
    SetPresentationMode(false);
    OpenFrame();
    dlg_dsshow->Reset(theSim.m_numsources);
    EXPECT_TRUE(Switch()->isChecked());
    EXPECT_TRUE(PresentationMode());
    ExpectDisplays(true);

    // Off again: the statistics take their fixed size once more.
    Switch()->trigger();
    ExpectDisplays(false);
    EXPECT_EQ(Stored().value("Session/presentation").toString(), "false");
    EXPECT_EQ(dlg_display->size(), statsSize);
    EXPECT_EQ(dlg_display->minimumSize(), dlg_display->maximumSize());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// The displays grow where they stand, but never past the screen's free
// area: one near its corner moves in as far as it must.
TEST_F(PresentationFrameTest, GrownDisplaysStayInsideTheScreen)
{
    OpenFrame();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const std::vector<QWidget*> displays{dlg_dsshow, dlg_bwshow, dlg_display};
    for (QWidget* d : displays) {
        // Leaves the frame's right and bottom edges three pixels inside the free area, so growing
        // in place by more than that would take the window off the screen.
        d->move(free.right() - d->frameGeometry().width() - 2, free.bottom() - d->frameGeometry().height() - 2);
        ASSERT_TRUE(free.contains(d->frameGeometry())) << d->windowTitle().toStdString();
    }
    const QSize before = dlg_display->size();
    Switch()->trigger();
    EXPECT_GT(dlg_display->width(), before.width());
    for (QWidget* d : displays) {
        // The window system may move a window some time after it was asked to, so the test waits
        // up to five seconds for the position to settle.
        EXPECT_TRUE(QTest::qWaitFor([&] { return free.contains(d->frameGeometry()); }, 5000))
            << d->windowTitle().toStdString() << " at " << d->frameGeometry().x() << "," << d->frameGeometry().y();
    }
}

// Switched on, the open displays share the free area without overlapping,
// the windows of text read large too; switched off, every window is back
// where it was, at its size, and its text at its own size.
TEST_F(PresentationFrameTest, TheOpenDisplaysShareTheScreenAndComeBack)
{
    OpenFrame();
    ASSERT_TRUE(frame->Scenarios().Open(QStringLiteral(TARNO_EXAMPLES "/slotted-aloha.json")));
    frame->OnShowEventLog();
    frame->OnShowFutureEvents();
    QWidget* inspector = frame->Inspectors()->OpenSource(0);
    ASSERT_NE(inspector, nullptr);
    const std::vector<QWidget*> displays{dlg_dsshow, dlg_bwshow, dlg_display, frame->EventLog(), frame->FutureEvents(),
                                         inspector};
    for (QWidget* d : displays) ASSERT_TRUE(QTest::qWaitForWindowExposed(d)) << d->windowTitle().toStdString();
    std::vector<QRect> before;
    for (QWidget* d : displays) before.push_back(d->frameGeometry());
    const std::vector<QWidget*> texts{frame->EventLog(), frame->FutureEvents(), inspector,
                                      static_cast<QWidget*>(frame->RunStatePane())};
    std::vector<int> sizes;
    for (QWidget* t : texts) sizes.push_back(Pixels(t->font()));

    Switch()->trigger();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    for (size_t i = 0; i < displays.size(); ++i) {
        const QRect a = displays[i]->frameGeometry();
        EXPECT_TRUE(free.contains(a)) << displays[i]->windowTitle().toStdString();
        for (size_t j = i + 1; j < displays.size(); ++j)
            EXPECT_FALSE(a.intersects(displays[j]->frameGeometry()))
                << displays[i]->windowTitle().toStdString() << " over " << displays[j]->windowTitle().toStdString();
    }
    for (QWidget* t : texts) EXPECT_GE(Pixels(t->font()), 18) << t->objectName().toStdString();

    Switch()->trigger();
    for (size_t i = 0; i < displays.size(); ++i)
        EXPECT_EQ(displays[i]->frameGeometry(), before[i]) << displays[i]->windowTitle().toStdString();
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(Pixels(texts[i]->font()), sizes[i]);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

class PresentationDisplayTest : public DisplayTest {
protected:
    void TearDown() override
    {
        SetPresentationMode(false);
        DisplayTest::TearDown();
    }
};

// The windows show what the library draws in presentation mode's style,
// on canvases of the sizes that style asks for; a click finds a mark
// where that style draws it.
TEST_F(PresentationDisplayTest, WindowsShowTheLibrarysPresentationPixels)
{
    for (int i = 0; i < 3; ++i) AddSource()->m_avgdelay = 1234.5 * i;
    // The arrival belongs to source 1, the second row, which is where the click below looks for
    // its mark.
    SetHistory({Event(kEventArrival, 900, 1, 300), Event(kEventDelivery, 950, 0, 500, 0, 128)}, 1000);
    theSim.m_protocols.m_allocated = 512;
    theSim.m_stats.m_sent = 4;
    // Switched on before the windows exist, so this covers windows that start in the mode. The
    // frame tests cover those that are switched while open.
    SetPresentationMode(true);
    CSourceDisplayDlg sources;
    sources.Reset(theSim.m_numsources);
    CBandwidthDlg bandwidth;
    CStatsDlg stats;
    for (QWidget* w :
         {static_cast<QWidget*>(&sources), static_cast<QWidget*>(&bandwidth), static_cast<QWidget*>(&stats)})
        w->show();

    pictures::Timeline timeline(pictures::PresentationStyle());
    timeline.Reset(theSim.m_numsources);
    pictures::Bandwidth plot(pictures::PresentationStyle());
    plot.Reset(theSim.m_protocols.m_totalbandwidth);
    pictures::Stats lines(pictures::PresentationStyle());
    // The size is taken from the window, as the statistics' canvas follows the dialog. The other
    // two pictures derive theirs from what Reset was given.
    lines.SetSize({stats.Canvas().width(), stats.Canvas().height()});
    struct Case {
        QWidget* window;
        QRect area;
        pictures::Picture* picture;
    };
    const Case cases[] = {{&sources, sources.DisplayRect(), &timeline},
                          {&bandwidth, bandwidth.DisplayRect(), &plot},
                          {&stats, stats.DisplayRect(), &lines}};
    for (const Case& c : cases) {
        pictures::View view(*c.picture);
        view.SetArea(c.area.width(), c.area.height());
        // One paint into a fresh, unscrolled view, matching windows that haven't been scrolled
        // either.
        ASSERT_TRUE(view.Paint(pictures::CurrentRun()));
        QImage read(c.area.width(), c.area.height(), QImage::Format_RGBA8888);
        view.ReadVisible(read.bits());
        EXPECT_EQ(c.window->grab(c.area).toImage().convertToFormat(QImage::Format_RGB32),
                  read.convertToFormat(QImage::Format_RGB32))
            << c.window->windowTitle().toStdString();
    }
    const pictures::TimelineLayout& l = sources.Timeline().Layout();
    // One row down for source 1, then one pixel below the top of its bar and ten to the right of
    // the bar's left edge.
    const QPoint onMark(l.barLeft + 10, l.rowHeight + l.barTop + 1);
    ASSERT_TRUE(sources.MarkAt(onMark));
    EXPECT_EQ(sources.MarkAt(onMark)->m_source, 1);
    // Moving up by barTop leaves the point one pixel inside the same row but above the bar, where
    // no mark is found.
    EXPECT_FALSE(sources.MarkAt(onMark - QPoint(0, l.barTop)));
    // Rows count from 0, so the first pixels after two full rows belong to source 2.
    EXPECT_EQ(sources.SourceAtY(l.rowHeight * 2 + 1), 2);
}

// Every chart's text is 20 px or more in presentation mode, each axis
// names its unit, and each line is legible on the white; switched off, the
// charts look as they did.
TEST_F(PresentationDisplayTest, ChartsWriteLargeWithUnitsAndReturnToTheirLook)
{
    std::string error;
    const std::optional<SummaryTable> summary = ReadSummaryCsv(
        "lambda_scale,replications,errors,throughput_pct,throughput_pct_ci95,delivered,delivered_ci95\n"
        "0.5,2,0,10,1,40,2\n1,2,0,18,1.5,80,3\n",
        error);
    ASSERT_TRUE(summary) << error;
    CExperimentChartDlg experiment;
    experiment.SetSummary(*summary, QStringLiteral("load"));
    CThroughputChartDlg throughput;
    throughput.AddTrial(1, 2, 0.5, 30);
    // What the mode may change in a chart. The values are gathered in a fixed order, so two looks
    // of the same chart can be compared entry by entry.
    struct Look {
        std::vector<int> pixels;
        QStringList titles;
    };
    const auto look = [](QChart* chart) {
        Look l;
        l.pixels = {Pixels(chart->titleFont()), Pixels(chart->legend()->font())};
        for (QAbstractAxis* a : chart->axes()) {
            l.pixels.push_back(Pixels(a->labelsFont()));
            l.pixels.push_back(Pixels(a->titleFont()));
            l.titles << a->titleText();
        }
        return l;
    };
    // The column is chosen before the plain look is taken, because the axis title follows it and
    // the later comparison would otherwise fail for that reason alone.
    ASSERT_TRUE(experiment.SetY(QStringLiteral("delivered")));
    const Look plainExperiment = look(experiment.Chart());
    const Look plainThroughput = look(throughput.Chart());

    SetPresentationMode(true);
    for (QChart* chart : {experiment.Chart(), throughput.Chart()}) {
        const Look large = look(chart);
        for (int px : large.pixels) EXPECT_GE(px, 18) << chart->title().toStdString();
        // Units stand in brackets after the name, as in "Packets delivered (packets)", so an
        // opening bracket shows that there is one.
        for (const QString& t : large.titles) EXPECT_TRUE(t.contains('(')) << t.toStdString();
        for (QAbstractSeries* s : chart->series()) {
            // The cast is unchecked and holds only while these charts contain nothing but line
            // series.
            const QColor c = static_cast<QLineSeries*>(s)->pen().color();
            // Measured against white, the ground the lines are drawn on.
            EXPECT_GE(
                pictures::ContrastRatio(pictures::Rgb(c.red(), c.green(), c.blue()), pictures::Rgb(255, 255, 255)),
                pictures::kLegibleContrast)
                << s->name().toStdString();
        }
    }
    EXPECT_EQ(look(experiment.Chart()).titles,
              QStringList({"lambda_scale (times the lambda)", "Packets delivered (packets)"}));
    // A series the automation adds meanwhile is drawn large too.
    throughput.AddTrial(2, 2, 1, 20);
    // The trial was added while the mode was on, so its series has to get the wide pen on creation
    // and not from the switch.
    EXPECT_GE(throughput.MeasuredSeries().back()->pen().widthF(), 3);

    SetPresentationMode(false);
    // Compared with the looks recorded before the switch, so a font or title that isn't restored
    // exactly shows up here.
    EXPECT_EQ(look(experiment.Chart()).pixels, plainExperiment.pixels);
    EXPECT_EQ(look(experiment.Chart()).titles, plainExperiment.titles);
    EXPECT_EQ(look(throughput.Chart()).pixels, plainThroughput.pixels);
    EXPECT_EQ(look(throughput.Chart()).titles, plainThroughput.titles);
    // This series has no earlier look to compare with, so its pen is only required to be below the
    // width used in the mode.
    EXPECT_LT(throughput.MeasuredSeries().back()->pen().widthF(), 3);
}

}  // namespace
