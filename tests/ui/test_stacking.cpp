// Which window is on top: the tool windows are lifted above the main window
// whenever it comes forward, but never over the window the user works in.
// Every raise asked for is recorded, since the offscreen platform stacks
// nothing itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include <QMdiArea>

#include "framefixture.h"
#include "ui/common/prompts.h"
#include "ui/displays/eventlog.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "ui/experiments/experimentdlg.h"
#include "ui/experiments/experimentrun.h"
#include "ui/shell/windowplaces.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"

namespace {

class StackingTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A modal box is lifted over everything while it is up; the order
        // below it is what counts.
        SetRaiseHook([this](QWidget* w) {
            if (w->windowModality() == Qt::NonModal) raised.push_back(w);
        });
    }
    void TearDown() override
    {
        SetRaiseHook(nullptr);
        FrameTest::TearDown();
        SetTarnoCliPath(QString());
    }

    // The program's own modal box over `over`, closed from inside its loop
    // as a user's OK would close it.
    static void ModalBoxAndOk(QWidget* over)
    {
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* m = QApplication::activeModalWidget()) m->close();
        });
        closer.start(10);
        SetMessageSink(nullptr);
        ShowMessage(over, QStringLiteral("Bad value"), MessageIcon::Exclamation);
    }

    // Waits until the main window has lifted its windows `times` times since
    // the record was cleared (it lifts them at once and again a moment
    // later), then says whether `top` was lifted last each time.
    ::testing::AssertionResult LiftedLast(QWidget* top, int times = 2)
    {
        const QWidget* tool = dlg_dsshow;
        const bool lifted =
            QTest::qWaitFor([&] { return std::count(raised.begin(), raised.end(), tool) >= times; }, kDeadlineMs);
        if (!lifted) return ::testing::AssertionFailure() << "the tool windows were not lifted " << times << " times";
        // Each lifting ends with the window that is to be on top.
        for (size_t i = 0; i < raised.size(); ++i) {
            if (raised[i] != tool) continue;
            size_t end = i;
            while (end + 1 < raised.size() && raised[end + 1] != tool) ++end;
            if (raised[end] != top)
                return ::testing::AssertionFailure()
                       << "a lifting ended with " << raised[end]->windowTitle().toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // The application's active window itself (a tool window counts as
    // active whenever its owner is).
    static bool ActiveSoon(QWidget* w)
    {
        return QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, kDeadlineMs);
    }

    std::vector<QWidget*> raised;
};

TEST_F(StackingTest, TheWindowInUseStaysActiveAndOnTopAfterAMessageBox)
{
    OpenFrame();
    frame->OnAddSources();
    frame->OnShowEventLog();
    CExperimentDlg* experiment = frame->Experiments()->Dialog();
    frame->Experiments()->OnNewExperiment();
    ASSERT_TRUE(ActiveSoon(experiment));

    // The box belongs to the dialog; whatever becomes active when it goes,
    // the dialog is given back.
    raised.clear();
    ModalBoxAndOk(experiment);
    EXPECT_TRUE(LiftedLast(experiment));
    EXPECT_TRUE(ActiveSoon(experiment));

    // A click on the main window lifts the tool windows over it, with the
    // one used last on top.
    dlg_dsadd->activateWindow();
    ASSERT_TRUE(ActiveSoon(dlg_dsadd));
    raised.clear();
    QTest::mouseClick(frame->MdiArea()->viewport(), Qt::LeftButton);
    EXPECT_TRUE(LiftedLast(dlg_dsadd));
}

TEST_F(StackingTest, TheExperimentWindowOpensInFrontOfTheToolWindows)
{
    SetTarnoCliPath(QStringLiteral(TARNO_CLI));
    OpenFrame();
    frame->OnShowEventLog();
    // The platform activates windows as they come up: let it settle first.
    ASSERT_TRUE(ActiveSoon(frame->EventLog()));
    const QString path = dir.filePath(QStringLiteral("e.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"scenario": ")" TARNO_EXAMPLES R"(/slotted-aloha.json", "length": 1e12})");
    f.close();
    // The question Run asks (an earlier result file is replaced) has just
    // closed when the window opens; the main window lifts its tool windows
    // once more a moment after a box: not over the new window.
    ModalBoxAndOk(frame->Experiments()->Dialog());
    frame->Experiments()->Run(JobFor(path), false);
    CExperimentRunDlg* run = frame->Experiments()->RunWindow();
    ASSERT_TRUE(run->isVisible());
    raised.clear();
    EXPECT_TRUE(LiftedLast(run, 1));
    run->StopNow();
}

}  // namespace
