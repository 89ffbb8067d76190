// Leaving the program while an experiment runs: the question comes while
// every window is still up, No keeps everything, and Yes leaves no window
// and no process of the sweep behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>

#include "childprocs.h"
#include "framefixture.h"
#include "ui/common/prompts.h"
#include "ui/experiments/experimentdlg.h"
#include "ui/experiments/experimentrun.h"

namespace {

class ExitTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        SetTarnoCliPath(QStringLiteral(TARNO_CLI));
    }
    void TearDown() override
    {
        SetQuestionSink(nullptr);
        FrameTest::TearDown();
        SetTarnoCliPath(QString());
    }

    // Two tasks that would run for days.
    ExperimentJob WriteLongExperiment()
    {
        const QString path = dir.filePath(QStringLiteral("long.json"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"scenario": ")" TARNO_EXAMPLES R"(/slotted-aloha.json", "length": 1e12, "replications": 2})");
        return JobFor(path);
    }
};

TEST_F(ExitTest, ExitDuringAnExperimentAsksFirstAndLeavesNothingBehind)
{
    OpenFrame();
    CExperimentCommands* commands = frame->Experiments();
    commands->Run(WriteLongExperiment(), false);
    CExperimentRunDlg* run = commands->RunWindow();
    ASSERT_TRUE(run->IsRunning());
    const pid_t sweep = static_cast<pid_t>(run->ProcessId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return childprocs::LiveChildren(sweep).size() == 2; }, kDeadlineMs))
        << "the sweep did not start its two workers";
    const std::vector<pid_t> workers = childprocs::LiveChildren(sweep);

    // No: asked with the main window and the experiment's window still up,
    // and everything goes on as it was.
    int asked = 0;
    bool upWhenAsked = false;
    SetQuestionSink([&](const QString& text) {
        ++asked;
        upWhenAsked = frame->isVisible() && run->isVisible();
        EXPECT_TRUE(text.contains(QStringLiteral("still running"))) << text.toStdString();
        return false;
    });
    frame->close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(upWhenAsked);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(run->isVisible());
    EXPECT_TRUE(run->IsRunning());
    for (pid_t w : workers) EXPECT_TRUE(childprocs::Alive(w));

    // Yes: the sweep and its workers are gone before the window is, and no
    // window of the program stays on screen.
    asked = 0;
    SetQuestionSink([&](const QString&) {
        ++asked;
        return true;
    });
    frame->close();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(run->IsRunning());
    EXPECT_FALSE(childprocs::Alive(sweep));
    for (pid_t w : workers)
        EXPECT_TRUE(QTest::qWaitFor([w] { return !childprocs::Alive(w); }, kDeadlineMs))
            << "worker " << w << " lives on";
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << "still shown: " << w->windowTitle().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

}  // namespace
