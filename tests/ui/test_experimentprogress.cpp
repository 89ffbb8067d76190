// The experiment window from the first second: what is under way before a
// task ends, on how many workers, and a Cancel that keeps the tasks under
// way; New Experiment opening a saved file and coming back as it was left.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include "childprocs.h"
#include "experimentfixture.h"
#include "ui/common/messagebox.h"
#include "ui/experiments/experimentdlg.h"
#include "ui/experiments/experimentrun.h"

namespace {

class ExperimentProgress : public ExperimentFixture {};

TEST(SweepProgressLineRunning, ReadsTheTasksUnderWayAndAnUnknownTimeLeft)
{
    const auto first = ParseSweepProgress("tasks 0/6  running 2  elapsed 1s  left ?");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->done, 0);
    EXPECT_EQ(first->running, 2);
    EXPECT_EQ(first->left, -1);
    const auto later = ParseSweepProgress("tasks 3/6  running 2  elapsed 9s  left 8s");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->running, 2);
    EXPECT_EQ(later->left, 8);
    // A line without the tasks under way still reads.
    const auto plain = ParseSweepProgress("tasks 3/6  elapsed 9s  left 8s");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->running, -1);
    EXPECT_FALSE(ParseSweepProgress("tasks 3/6  running x  elapsed 9s  left 8s"));
}

TEST_F(ExperimentProgress, ShowsTheTasksUnderWayFirstAndCancelKeepsThem)
{
    // Six tasks of a few seconds each (the sanitizers make a run about ten
    // times slower), on two of the machine's workers.
#ifdef TARNO_SANITIZED
    const char* length = "3e8";
#else
    const char* length = "3e9";
#endif
    const QString path = Write("slow.json", QByteArray(R"({"scenario": ")" TARNO_EXAMPLES R"(/slotted-aloha.json",
        "length": )") + length + R"(, "replications": 6})");
    const ExperimentJob job = JobFor(path);
    CExperimentRunDlg run(settings.get());
    ASSERT_TRUE(run.Start(job, false, 2));
    const pid_t sweep = static_cast<pid_t>(run.ProcessId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return childprocs::LiveChildren(sweep).size() == 2; }, 30000));

    // Before any task has ended: what is under way, and how long it has been.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.StatusLabel()->text().contains("2 under way"); }, 30000))
        << run.StatusLabel()->text().toStdString();
    EXPECT_TRUE(run.StatusLabel()->text().startsWith("0 of 6 tasks done")) << run.StatusLabel()->text().toStdString();
    EXPECT_TRUE(run.StatusLabel()->text().contains("elapsed"));
    EXPECT_TRUE(run.StatusLabel()->text().contains("once a task has finished"));

    // Cancel lets them finish and keeps them; no other starts.
    QSignalSpy ended(&run, &CExperimentRunDlg::Ended);
    run.CancelButton()->click();
    EXPECT_EQ(run.CancelButton()->text(), "Stop Now");
    ASSERT_TRUE(ended.wait(120000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    const QList<QByteArray> kept = Lines(job.raw);
    EXPECT_GE(kept.size(), 2);
    EXPECT_LT(kept.size(), 6);
    for (int i = 0; i < kept.size(); ++i) EXPECT_EQ(nlohmann::json::parse(kept[i].toStdString())["task"], i);
    EXPECT_FALSE(run.ResumeButton()->isHidden());
    EXPECT_EQ(run.CancelButton()->text(), "Cancel");
}

TEST_F(ExperimentProgress, NewExperimentOpensASavedFileAndComesBackAsItWasLeft)
{
    QDir().mkpath(dir.filePath("scen"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARNO_EXAMPLES "/slotted-aloha.json"), dir.filePath("scen/s.json")));
    const QString byPath = Write("bypath.json", R"({"scenario": "scen/s.json", "length": 20000, "replications": 3,
        "seed": 7, "vary": [{"key": "default_protocol", "values": ["aloha", "fhop"]},
                            {"key": "lambda_scale", "values": [0.5, 1, 2]}]})");
    QWidget frame;
    {
        CExperimentCommands commands(&frame, settings.get(), nullptr);
        CExperimentDlg* d = commands.Dialog();
        ASSERT_TRUE(d->LoadFrom(byPath));
        ASSERT_NO_FATAL_FAILURE(
            ExpectFileAndAxes(d, dir.filePath("scen/s.json"), {"aloha, fhop", "0.5, 1, 2"}, "18 tasks"));
        EXPECT_EQ(d->LengthEdit()->text(), "20000");
        EXPECT_EQ(d->SeedEdit()->text(), "7");
        // Edited, and left so.
        d->ReplicationsEdit()->setText("4");
        d->WorkersBox()->setValue(1);
        d->Recount();
    }
    {
        CExperimentCommands commands(&frame, settings.get(), nullptr);
        CExperimentDlg* d = commands.Dialog();
        EXPECT_TRUE(d->FileButton()->isChecked());
        EXPECT_EQ(d->ReplicationsEdit()->text(), "4");
        EXPECT_EQ(d->SeedEdit()->text(), "7");
        EXPECT_EQ(d->WorkersBox()->value(), 1);
        EXPECT_EQ(d->TaskLabel()->text(), "24 tasks");
    }

    // A scenario kept inside the file is offered as such.
    const QString inlined = Write("inline.json", R"({"scenario": {"default_protocol": "aloha",
        "sources": [{"type": "poisson", "count": 3, "lambda": 0.001}]}, "length": 20000})");
    CExperimentCommands commands(&frame, settings.get(), nullptr);
    CExperimentDlg* d = commands.Dialog();
    ASSERT_TRUE(d->LoadFrom(inlined));
    EXPECT_TRUE(d->SavedButton()->isVisibleTo(d));
    EXPECT_TRUE(d->SavedButton()->isChecked());
    EXPECT_EQ(d->AxisCount(), 0);
    EXPECT_EQ(d->TaskLabel()->text(), "1 task");
    // Not an experiment file: one message, the fields as they were.
    EXPECT_FALSE(d->LoadFrom(Write("bad.json", "[1, 2]")));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(d->SavedButton()->isChecked());
}

// The set-up kept in the settings is outside text too: read under the
// experiment reader's limits, a refused one is said once and the dialog
// starts afresh; one past them is not written in place of the last.
TEST_F(ExperimentProgress, ASetUpThatTheReaderRefusesIsSaidAndLeftOut)
{
    const QByteArray start = R"({"replications": "9", )";
    const struct {
        const char* name;
        QByteArray kept;
        const char* inMessage;
    } cases[] = {
        {"nested too deep", start + R"("axes": )" + QByteArray(100, '[') + QByteArray(100, ']') + "}",
         "nested more than 32 levels deep"},
        {"too large", start + R"("seed": ")" + QByteArray(17 << 20, '1') + R"("})", "larger than 16 MB"},
        {"not JSON", start, "not valid JSON"},
    };
    QWidget frame;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setValue("Experiments/setup", QString::fromUtf8(c.kept));
        messages.clear();
        CExperimentCommands commands(&frame, settings.get(), nullptr);
        CExperimentDlg* d = commands.Dialog();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.inMessage))) << messages[0].left(300).toStdString();
        EXPECT_EQ(d->ReplicationsEdit()->text(), "5");
    }

    settings->setValue("Experiments/setup", R"({"replications": "9"})");
    CExperimentCommands commands(&frame, settings.get(), nullptr);
    CExperimentDlg* d = commands.Dialog();
    d->AddAxis("lambda", "0.001" + QString(17 << 20, '0'));
    d->Recount();
    EXPECT_EQ(settings->value("Experiments/setup").toString(), R"({"replications": "9"})");
    d->AddAxis("count", "1 2");
    d->Axes()->removeRow(0);
    d->Recount();
    EXPECT_TRUE(settings->value("Experiments/setup").toString().contains("count"));
}

}  // namespace
