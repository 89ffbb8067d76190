// Every window of the program comes up wholly inside the screen's free area:
// not under a taskbar, not past an edge, wherever it was last left.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "framefixture.h"
#include "ui/common/screenarea.h"
#include "ui/displays/eventlog.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"

namespace {

class ScreenAreaTest : public FrameTest {
protected:
    static QRect Free() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    static bool Inside(QWidget* w) { return Free().contains(w->frameGeometry()); }
};

TEST_F(ScreenAreaTest, AWindowShownPastTheEdgeComesInside)
{
    OpenFrame();
    for (QDialog* d : {static_cast<QDialog*>(dlg_dsadd), static_cast<QDialog*>(frame->EventLog())}) {
        SCOPED_TRACE(d->windowTitle().toStdString());
        d->move(Free().right() - 60, Free().bottom() - 40);  // the title bar alone on the screen
        ASSERT_FALSE(Inside(d));
        if (d == dlg_dsadd)
            frame->OnAddSources();
        else
            frame->OnShowEventLog();
        EXPECT_TRUE(QTest::qWaitFor([d] { return Inside(d); }, kDeadlineMs))
            << d->frameGeometry().x() << "," << d->frameGeometry().y();
    }
}

TEST_F(ScreenAreaTest, APlaceKeptPartlyOffTheScreenComesInside)
{
    {
        QSettings s = Stored();
        const QRect kept(Free().left() + 40, Free().bottom() - 60, 300, 200);
        s.setValue("Dialog Positions/dlg_dsshow.left", kept.left());
        s.setValue("Dialog Positions/dlg_dsshow.top", kept.top());
        s.setValue("Dialog Positions/dlg_dsshow.right", kept.left() + kept.width());
        s.setValue("Dialog Positions/dlg_dsshow.bottom", kept.top() + kept.height());
    }
    OpenFrame();
    EXPECT_TRUE(QTest::qWaitFor([] { return Inside(dlg_dsshow); }, kDeadlineMs))
        << dlg_dsshow->frameGeometry().y() << " + " << dlg_dsshow->frameGeometry().height();
    // Moved no further than it had to.
    EXPECT_EQ(dlg_dsshow->frameGeometry().bottom(), Free().bottom());
}

TEST(ScreenArea, MovedInsideMovesAsLittleAsItCan)
{
    const QRect free(0, 0, 1366, 743);
    struct Case {
        QRect outer, inside;
    } cases[] = {
        {QRect(10, 10, 300, 200), QRect(10, 10, 300, 200)},
        {QRect(10, 600, 300, 200), QRect(10, 543, 300, 200)},    // under the taskbar
        {QRect(1200, -20, 300, 200), QRect(1066, 0, 300, 200)},  // past two edges
        {QRect(-50, 100, 1500, 900), QRect(0, 0, 1500, 900)},    // larger: its top left shows
    };
    for (const Case& c : cases) EXPECT_EQ(MovedInside(c.outer, free), c.inside);
}

}  // namespace
