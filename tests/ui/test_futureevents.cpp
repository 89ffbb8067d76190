// Future Events: the next events of the queue in the order the run handles
// them, following a run that stands still and steps.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include "framefixture.h"
#include "sources/datasource.h"
#include "ui/displays/eventlog.h"
#include "ui/displays/futureevents.h"
#include "ui/shell/windows.h"

namespace {

class FutureEventsTest : public FrameTest {
protected:
    // The rows' times, kinds and sources as shown.
    static std::vector<std::tuple<QString, QString, QString>> Shown(const QTableWidget* t)
    {
        std::vector<std::tuple<QString, QString, QString>> rows;
        for (int r = 0; r < t->rowCount(); ++r)
            rows.emplace_back(t->item(r, 1)->text(), t->item(r, 3)->text(), t->item(r, 4)->text());
        return rows;
    }
    static std::vector<std::tuple<QString, QString, QString>> Expected(size_t n)
    {
        std::vector<CSimEvent> events{*theSim.m_curevent};
        for (const CSimEvent& e : theEventQueue.PendingInOrder()) events.push_back(e);
        events.resize(std::min(n, events.size()));
        std::vector<std::tuple<QString, QString, QString>> rows;
        for (const CSimEvent& e : events)
            rows.emplace_back(QString::number(e.m_time, 'f', 3),
                              e.m_type == kEventArrival    ? QStringLiteral("arrival")
                              : e.m_type == kEventDelivery ? QStringLiteral("delivery")
                                                           : QStringLiteral("end of transmission"),
                              QString::number(e.m_source + 1));
        return rows;
    }
};

TEST_F(FutureEventsTest, ShowsTheNextEventsAndFollowsEachStep)
{
    OpenFrame();
    AddSources(6, "aloha", 0.004);
    frame->OnShowEventLog();
    frame->OnShowFutureEvents();
    CFutureEventsDlg* future = frame->FutureEvents();
    ASSERT_TRUE(future->isVisible());
    EXPECT_EQ(future->Table()->rowCount(), 0);
    EXPECT_TRUE(future->Note()->text().startsWith("No run")) << future->Note()->text().toStdString();
    future->CountBox()->setValue(8);

    int steps = 0;
    bool checked = true;
    QString handledFirst;
    uint64_t stepped = 0;  // the run's events when the last step was asked for
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, frame.get(), [&] {
        if (!theSim.m_paused || (steps > 0 && theRunControl.RunEvents() == stepped)) return;
        // Standing still, once the view has looked again: the list is the
        // queue's order, from the event the run stands before.
        const auto shown = Shown(future->Table());
        if (shown.empty() || std::get<0>(shown.front()) != QString::number(theSim.m_curevent->m_time, 'f', 3)) return;
        checked = checked && shown == Expected(8);
        if (steps > 0) {
            // The first of the last look is the event the step handled.
            frame->EventLog()->Flush();
            const CEventLogModel* m = frame->EventLog()->Model();
            checked = checked && CEventLogModel::Text(m->Row(m->rowCount() - 1), CEventLogModel::kTime) == handledFirst;
        }
        if (steps++ == 20) {
            timer.stop();
            theRunControl.StopRun();
            return;
        }
        handledFirst = std::get<0>(shown.front());
        stepped = theRunControl.RunEvents();
        frame->OnRunStep();
    });
    timer.start();
    QTimer::singleShot(30000, frame.get(), [] { theRunControl.StopRun(); });
    frame->OnRunStep();  // starts the run and stands before its first event
    EXPECT_EQ(steps, 21);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

}  // namespace
