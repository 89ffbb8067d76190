// The session comes back: the windows that were open, the last scenario,
// and the data file the throughput chart showed.
#include <gtest/gtest.h>

#include <QFile>

#include "framefixture.h"
#include "ui/common/prompts.h"
#include "ui/displays/bandwidthdlg.h"
#include "ui/displays/eventlog.h"
#include "ui/displays/futureevents.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "ui/displays/statsdlg.h"
#include "ui/experiments/throughputchart.h"
#include "ui/shell/mainframe.h"
#include "ui/shell/resolutiondlg.h"
#include "ui/shell/scenariofiles.h"
#include "ui/shell/windows.h"

namespace {

// Takes the program through an end and a fresh start on the same settings, and checks what the new
// frame brings back. A test leaves something in the store, either by using the windows or by
// setting a key, and then opens a frame. Between frames the old one is destroyed and
// ResetSimulationState clears the global simulation, so sources seen afterwards can only have been
// loaded anew. Texts meant for the user collect in messages, which must stay empty wherever a file
// is to be passed over silently.
class SessionTest : public FrameTest {};

TEST_F(SessionTest, WindowsScenarioAndChartComeBackAtTheNextStart)
{
    const QString data = dir.filePath("data.txt");
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A heading, then two points of load and throughput; the chart makes one measured series
        // of them.
        f.write("TITLE : Th. vs Load\n\nLoad\t\tTh.\n\n0.1\t\t16.77\n0.2\t\t26.86\n");
    }
    OpenFrame();
    const QString scenario = QStringLiteral(TARNO_EXAMPLES "/slotted-aloha.json");
    ASSERT_TRUE(frame->Scenarios().Open(scenario));
    frame->OnShowEventLog();
    frame->OnShowFutureEvents();
    frame->OnShowChart();
    ASSERT_TRUE(frame->ThroughputChart()->OpenDataFile(data));
    // Closed by hand while the others stay open, so the next start must leave this one hidden and
    // show the rest.
    dlg_bwshow->close();
    frame->close();
    frame.reset();
    ResetSimulationState();
    // Without this, the 20 sources counted below might be left over in theSim and not come from
    // the scenario being opened again.
    ASSERT_EQ(theSim.m_numsources, 0);

    OpenFrame();
    EXPECT_TRUE(frame->EventLog()->isVisible());
    EXPECT_TRUE(frame->FutureEvents()->isVisible());
    EXPECT_TRUE(frame->ThroughputChart()->isVisible());
    EXPECT_FALSE(dlg_bwshow->isVisible());
    EXPECT_TRUE(dlg_dsshow->isVisible());
    EXPECT_TRUE(dlg_display->isVisible());
    EXPECT_EQ(theSim.m_numsources, 20);
    EXPECT_EQ(frame->Scenarios().LastPath(), scenario);
    ASSERT_EQ(frame->ThroughputChart()->MeasuredSeries().size(), 1u);
    EXPECT_EQ(frame->ThroughputChart()->LastDataFile(), data);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // Files gone since are passed over without a word; every window closed
    // stays closed.
    ASSERT_TRUE(QFile::remove(data));
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QDialog* d : {static_cast<QDialog*>(dlg_dsshow), static_cast<QDialog*>(dlg_display),
                       static_cast<QDialog*>(dlg_zoom), static_cast<QDialog*>(frame->EventLog()),
                       static_cast<QDialog*>(frame->FutureEvents()), static_cast<QDialog*>(frame->ThroughputChart())})
        d->close();
    frame->close();
    frame.reset();
    ResetSimulationState();
    OpenFrame();
    EXPECT_FALSE(dlg_dsshow->isVisible());
    EXPECT_FALSE(frame->ThroughputChart()->isVisible());
    EXPECT_TRUE(frame->ThroughputChart()->MeasuredSeries().empty());
    // The scenario file still exists, so its sources return although the data file is gone and the
    // windows are closed.
    EXPECT_EQ(theSim.m_numsources, 20);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// An enlarged display comes back at its size, though at the start its
// sources are not there yet to fill it; it then has it as soon as they are.
TEST_F(SessionTest, AnEnlargedDisplayComesBackAtItsSize)
{
    OpenFrame();
    ASSERT_TRUE(frame->Scenarios().Open(QStringLiteral(TARNO_EXAMPLES "/slotted-aloha.json")));
    dlg_dsshow->Reset(theSim.m_numsources);
    const QSize enlarged(dlg_dsshow->width() + 40, dlg_dsshow->height() + 200);
    dlg_dsshow->resize(enlarged);
    ASSERT_EQ(dlg_dsshow->size(), enlarged);
    frame->close();
    frame.reset();
    ResetSimulationState();

    OpenFrame();
    ASSERT_EQ(theSim.m_numsources, 20);
    dlg_dsshow->Reset(theSim.m_numsources);  // as the next run's start does
    EXPECT_EQ(dlg_dsshow->size(), enlarged);
    // Made smaller by hand, it stays so.
    const QSize smaller = enlarged - QSize(0, 100);
    dlg_dsshow->resize(smaller);
    dlg_dsshow->Reset(theSim.m_numsources);
    EXPECT_EQ(dlg_dsshow->size(), smaller);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(SessionTest, ADataFileWithoutPointsIsPassedOverWithoutAWord)
{
    // Changed since the last session: the chart starts empty, and no box
    // says so at every start.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {{"empty", ""}, {"heading only", "TITLE : Th. vs Load\n\nLoad\t\tTh.\n"}, {"other text", "{}\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString data = dir.filePath("data.txt");
        {
            QFile f(data);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.text);
        }
        // The temporary QSettings writes its value out when it is destroyed at the end of this
        // statement, before the frame reads the store.
        Stored().setValue("Session/datafile", data);
        OpenFrame();
        EXPECT_TRUE(frame->ThroughputChart()->MeasuredSeries().empty());
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        frame.reset();
        ResetSimulationState();
    }
}

TEST_F(SessionTest, AScenarioNamedAtTheStartTakesThePlaceOfTheSessionsLast)
{
    OpenFrame();
    ASSERT_TRUE(frame->Scenarios().Open(QStringLiteral(TARNO_EXAMPLES "/slotted-aloha.json")));
    frame->close();
    frame.reset();
    ResetSimulationState();

    // Opened without a question about replacing the session's sources.
    QStringList questions;
    // Answers yes to whatever is asked and notes the text; the list must still be empty after both
    // starts.
    SetQuestionSink([&questions](const QString& text) {
        questions << text;
        return true;
    });
    const QString named = QStringLiteral(TARNO_EXAMPLES "/all-protocols.json");
    frame = std::make_unique<CMainFrame>(settingsFile, named);
    // Constructing the frame loads no scenario, neither the named one nor the session's last; that
    // waits for OpenStartFile.
    EXPECT_EQ(theSim.m_numsources, 0);
    frame->OpenStartFile();
    EXPECT_EQ(frame->Scenarios().LastPath(), named);
    EXPECT_GT(theSim.m_numsources, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    frame.reset();
    ResetSimulationState();

    // One that cannot be read says so, and names it.
    frame = std::make_unique<CMainFrame>(settingsFile, dir.filePath("gone.json"));
    frame->OpenStartFile();
    // A named file that fails leaves the simulation empty, with no falling back to an earlier
    // scenario.
    EXPECT_EQ(theSim.m_numsources, 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("gone.json"))) << messages[0].toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
    // The sink refers to the local questions, so it must be taken out before that list goes.
    SetQuestionSink(nullptr);
}

}  // namespace
