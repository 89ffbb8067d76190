// Inspectors: a double-clicked source's own window and a clicked packet's,
// several at once, following a run that goes on under them.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "framefixture.h"
#include "pictures/marks.h"
#include "sources/datasource.h"
#include "ui/displays/bandwidthdlg.h"
#include "ui/displays/eventlog.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"
#include "ui/sources/inspectors.h"

namespace {

using pictures::BandwidthMarkAt;
using pictures::MarkBox;
using pictures::MarkHit;
using pictures::TimelineMarkAt;
using pictures::TimelineMarkBox;

TEST(MarkHit, FindsTheMarkDrawnOnTopWhereItIsDrawn)
{
    // As the displays draw them: an arrival 120 ms old of source 2 lasting
    // 125 ms is the box (47, 78, 59, 88) at 10 ms a pixel; a delivery now in
    // the band 0 to 63 kbps is (32, 30, 44, 45).
    CEventRing history;
    auto push = [&](int type, double time, int source, double duration, int low = 0, int high = 0) {
        // colour, type, time, source, flags, band, created, duration
        const CSimEvent e{kDefaultEventColour, type, time, source, 0, low, high, 0.0, duration};
        history.reserve_one();
        history.push_back_in_room(e);
    };
    push(kEventArrival, 880, 2, 125);
    push(kEventDelivery, 1000, 0, 125, 0, 63);
    push(kEventArrival, 890, 2, 125);  // drawn over the first, 1 pixel to the left
    const double now = 1000;
    struct Case {
        bool timeline;
        int x, y;
        ptrdiff_t index;
    } cases[] = {
        {true, 47, 78, 2},   {true, 58, 87, 0},   {true, 59, 80, -1},
        {true, 50, 88, -1},  {true, 46, 80, 2},  // only the later one reaches there
        {true, 50, 80, 2},                       // both: the one on top
        {true, 50, 50, -1},  {false, 32, 30, 1},  {false, 43, 44, 1},
        {false, 44, 30, -1}, {false, 32, 45, -1},
    };
    for (const Case& c : cases) {
        const MarkHit hit =
            c.timeline ? TimelineMarkAt(history, now, 10, c.x, c.y) : BandwidthMarkAt(history, now, 10, c.x, c.y);
        EXPECT_EQ(hit.index, c.index) << (c.timeline ? "timeline " : "bandwidth ") << c.x << "," << c.y;
    }
}

class InspectorTest : public FrameTest {
protected:
    void OpenWith(int n)
    {
        OpenFrame();
        AddSources(n, "aloha", 0.002);
        dlg_dsadd->RefreshFromSim();
    }
    static QString Value(const CInspectorDlg* d, const QString& name)
    {
        for (const InspectorRow& r : d->Rows())
            if (r.name == name) return r.value;
        return QString();
    }
};

TEST_F(InspectorTest, SourcesOpenFromEveryListAndFollowTheRunWithoutHoldingIt)
{
    OpenWith(4);
    CInspectors* inspectors = frame->Inspectors();
    int pass = 0;
    double attemptedWhenOpen = 0;
    QString sentWhenOpen;
    CSourceInspectorDlg* second = nullptr;
    During(20, [&] {
        if (theSim.m_stats.m_attempted == 0) return true;  // under way first
        if (pass++ == 0) {
            // The timeline row of source 2, the list row of source 3, the
            // event log's row of source 1: three windows at once.
            QTest::mouseDClick(dlg_dsshow, Qt::LeftButton, {}, QPoint(100, 30 + 15));
            emit dlg_dsadd->SourceDoubleClicked(2);
            emit frame->EventLog()->SourceActivated(0);
            const auto open = inspectors->SourceInspectors();
            if (open.size() != 3) return false;
            second = open[0];
            attemptedWhenOpen = theSim.m_stats.m_attempted;
            sentWhenOpen = Value(second, "Packets sent");
            return true;
        }
        // The run goes on under them, and they follow it.
        return !(theSim.m_stats.m_attempted > attemptedWhenOpen + 50 &&
                 Value(second, "Packets sent") != sentWhenOpen) &&
               pass < 3000;
    });
    const auto open = inspectors->SourceInspectors();
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open[0]->Index(), 1);
    EXPECT_EQ(open[1]->Index(), 2);
    EXPECT_EQ(open[2]->Index(), 0);
    for (CSourceInspectorDlg* d : open) {
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d->isModal());
    }
    EXPECT_GT(theSim.m_stats.m_attempted, attemptedWhenOpen + 50);
    EXPECT_NE(Value(second, "Packets sent"), sentWhenOpen);
    EXPECT_EQ(Value(second, "Protocol instance"), "ALOHA (instance 2)");
    EXPECT_EQ(Value(second, "Lambda"), "0.002 packets/ms");
    EXPECT_EQ(Value(second, "Band"), "0 to 64 kbps (64 kbps)");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // The same source again brings its window forward; a deleted one says so.
    emit dlg_dsadd->SourceDoubleClicked(1);
    EXPECT_EQ(inspectors->SourceInspectors().size(), 3u);
    theSim.RemoveSource(1);
    second->Refresh();
    EXPECT_EQ(Value(second, "Source"), "deleted");
    EXPECT_EQ(open[1]->Index(), 1);  // the one after it moved up
}

TEST_F(InspectorTest, AClickOnAMarkShowsThatPacket)
{
    OpenWith(4);
    frame->OnShowEventLog();
    bool clicked = false;
    CSimEvent mark;
    During(20, [&] {
        if (!theSim.m_paused) {
            if (theSim.m_stats.m_sent >= 3) frame->OnRunPause();
            return true;
        }
        frame->EventLog()->Flush();
        // The newest arrival on the timeline, clicked where it is drawn.
        const CEventRing& history = theEventQueue.History();
        for (size_t i = history.size(); i-- > 0 && !clicked;) {
            MarkBox box;
            if (!TimelineMarkBox(history[i], theSim.m_time, theSim.m_dsusec, box) || box.right <= box.left) continue;
            // The event the run stands before is drawn already; it has no fate yet.
            if (history[i].m_time == theSim.m_curevent->m_time && history[i].m_source == theSim.m_curevent->m_source)
                continue;
            mark = history[i];
            const QPoint canvas(static_cast<int>(box.left), static_cast<int>(box.top) + 5);
            const QPoint client = canvas + dlg_dsshow->DisplayRect().topLeft() -
                                  QPoint(dlg_dsshow->HScroll()->value(), dlg_dsshow->VScroll()->value());
            if (!dlg_dsshow->DisplayRect().contains(client)) continue;
            QSignalSpy shown(dlg_dsshow, &CDisplayWindow::MarkClicked);
            QTest::mouseClick(dlg_dsshow, Qt::LeftButton, {}, client);
            clicked = shown.wait(10000);
        }
        return false;
    });
    ASSERT_TRUE(clicked);
    CPacketInspectorDlg* packet = frame->Inspectors()->PacketInspector();
    ASSERT_NE(packet, nullptr);
    EXPECT_TRUE(packet->isVisible());
    EXPECT_EQ(Value(packet, "Source"), QString::number(mark.m_source + 1));
    EXPECT_EQ(Value(packet, "Arrived at"), QStringLiteral("%1 ms").arg(mark.m_time, 0, 'f', 3));
    // The event log was recording: it knows what became of it.
    const QString fate = Value(packet, "Fate");
    EXPECT_TRUE(fate == "sent" || fate == "retried" || fate == "lost in a collision") << fate.toStdString();
}

}  // namespace
