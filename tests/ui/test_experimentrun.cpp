// A sweep run from the desktop program: the real tarno-cli as the child,
// progress from its lines, Cancel leaving a resumable raw file that Resume
// completes, and a failed child reported with its own message.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <nlohmann/json.hpp>

#include "experimentfixture.h"
#include "ui/common/messagebox.h"
#include "ui/common/prompts.h"
#include "ui/experiments/experimentchart.h"
#include "ui/experiments/experimentrun.h"

namespace {

class ExperimentRun : public ExperimentFixture {
protected:
    void SetUp() override
    {
        ExperimentFixture::SetUp();
        run = std::make_unique<CExperimentRunDlg>(settings.get());
    }
    void TearDown() override
    {
        run.reset();
        ExperimentFixture::TearDown();
    }
    ExperimentJob Write(const char* name, const std::string& text)
    {
        return JobFor(ExperimentFixture::Write(name, QByteArray::fromStdString(text)));
    }
    // Waits for the child to end; false when it did not within the time.
    bool WaitEnded(int ms)
    {
        QSignalSpy ended(run.get(), &CExperimentRunDlg::Ended);
        return run->IsRunning() ? ended.wait(ms) : true;
    }

    std::unique_ptr<CExperimentRunDlg> run;
};

std::string Experiment(double length, int replications)
{
    return R"({"scenario": ")" + std::string(TARNO_EXAMPLES) + R"(/slotted-aloha.json", "length": )" +
           std::to_string(length) + R"(, "replications": )" + std::to_string(replications) +
           R"(, "vary": [{"key": "default_protocol", "values": ["aloha", "fhop"]},
                          {"key": "lambda_scale", "values": [1, 4]}]})";
}

TEST(SweepProgressLine, ReadsThePlainLineOnly)
{
    const auto p = ParseSweepProgress("tasks 12/40  elapsed 3s  left 7s");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->done, 12);
    EXPECT_EQ(p->total, 40);
    EXPECT_EQ(p->elapsed, 3);
    EXPECT_EQ(p->left, 7);
    for (const char* bad : {"tasks 41/40  elapsed 3s  left 7s", "tasks 1/4 elapsed 3s", "e.json: replications: bad",
                            "tasks x/40  elapsed 3s  left 7s"})
        EXPECT_FALSE(ParseSweepProgress(bad)) << bad;
}

TEST_F(ExperimentRun, ATinyExperimentRunsToItsSummary)
{
    const ExperimentJob job = Write("tiny.json", Experiment(20000, 3));
    QSignalSpy ready(run.get(), &CExperimentRunDlg::SummaryReady);
    ASSERT_TRUE(run->Start(job, false));
    ASSERT_TRUE(WaitEnded(300000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(Lines(job.raw).size(), 12);
    EXPECT_EQ(Lines(job.summary).size(), 5);  // header and four points
    EXPECT_EQ(run->Progress()->value(), run->Progress()->maximum());
    EXPECT_TRUE(run->ChartButton()->isEnabled());
    EXPECT_FALSE(ReadUnfinishedExperiment(*settings));
}

TEST_F(ExperimentRun, CancelLeavesWholeLinesAndResumeFinishes)
{
    // Long enough that the first progress line comes well before the end
    // (the sanitizers make every task about ten times slower), which is
    // soon after the first task.
#ifdef TARNO_SANITIZED
    const double length = 5e6;
#else
    const double length = 5e7;
#endif
    const ExperimentJob job = Write("long.json", Experiment(length, 30));
    ASSERT_TRUE(run->Start(job, false, 2));
    // Until the first progress line, however loaded the machine; the wait
    // returns as soon as the window shows it.
    QSignalSpy progressed(run->Progress(), &QProgressBar::valueChanged);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < deadline && run->IsRunning() && run->Progress()->value() <= 0)
        progressed.wait(1000);
    ASSERT_TRUE(run->IsRunning()) << "the sweep ended before it could be cancelled";
    EXPECT_TRUE(run->StatusLabel()->text().contains("of 120 tasks done")) << run->StatusLabel()->text().toStdString();
    // Closing the window asks first; No leaves the sweep running in sight.
    int asked = 0;
    SetQuestionSink([&](const QString&) {
        ++asked;
        return false;
    });
    run->close();
    SetQuestionSink(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(run->isVisible());
    EXPECT_TRUE(run->IsRunning());
    run->CancelButton()->click();
    ASSERT_TRUE(WaitEnded(300000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_FALSE(run->ResumeButton()->isHidden());
    const auto unfinished = ReadUnfinishedExperiment(*settings);
    ASSERT_TRUE(unfinished);
    EXPECT_EQ(unfinished->raw, job.raw);
    const QList<QByteArray> partial = Lines(job.raw);
    ASSERT_LT(partial.size(), 120);
    EXPECT_TRUE(run->StatusLabel()->text().contains(QStringLiteral("with %1 of 120 tasks done").arg(partial.size())))
        << run->StatusLabel()->text().toStdString();
    for (const QByteArray& line : partial)
        EXPECT_TRUE(nlohmann::json::accept(line.toStdString())) << line.toStdString();

    QSignalSpy ready(run.get(), &CExperimentRunDlg::SummaryReady);
    run->ResumeButton()->click();
    ASSERT_TRUE(run->IsRunning());
    // On the workers the sweep was limited to, not on every core.
    EXPECT_TRUE(run->StatusLabel()->text().startsWith("Resuming on 2 workers"))
        << run->StatusLabel()->text().toStdString();
    ASSERT_TRUE(WaitEnded(600000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(ready.count(), 1);
    const QList<QByteArray> all = Lines(job.raw);
    ASSERT_EQ(all.size(), 120);
    for (int i = 0; i < all.size(); ++i) EXPECT_EQ(nlohmann::json::parse(all[i].toStdString())["task"], i);
    EXPECT_FALSE(ReadUnfinishedExperiment(*settings));
}

TEST_F(ExperimentRun, ACancelThatLetsEveryTaskFinishEndsWithTheSummary)
{
    // Two tasks on two workers, long enough to be both under way when the
    // first progress line comes: Cancel lets them finish, and that is all.
#ifdef TARNO_SANITIZED
    const double length = 3e8;
#else
    const double length = 3e9;
#endif
    const ExperimentJob job = Write("two.json", R"({"scenario": ")" + std::string(TARNO_EXAMPLES) +
                                                    R"(/slotted-aloha.json", "length": )" + std::to_string(length) +
                                                    R"(, "replications": 2})");
    QSignalSpy ready(run.get(), &CExperimentRunDlg::SummaryReady);
    ASSERT_TRUE(run->Start(job, false, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->StatusLabel()->text().contains("2 under way"); }, 300000))
        << run->StatusLabel()->text().toStdString();
    run->CancelButton()->click();
    ASSERT_TRUE(WaitEnded(300000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(Lines(job.raw).size(), 2);
    EXPECT_EQ(Lines(job.summary).size(), 2);
    EXPECT_TRUE(run->StatusLabel()->text().startsWith("Finished")) << run->StatusLabel()->text().toStdString();
    EXPECT_TRUE(run->ChartButton()->isEnabled());
    EXPECT_TRUE(run->ResumeButton()->isHidden());
    EXPECT_EQ(ready.count(), 1);
    EXPECT_FALSE(ReadUnfinishedExperiment(*settings));
}

TEST_F(ExperimentRun, CancelCountsTheLinesAResumeKeeps)
{
    // Three tasks done, then what a resume does not keep: a line of another
    // experiment and a torn line.
    const ExperimentJob job = Write("kept.json", Experiment(20000, 2));
    const QString done = dir.filePath("done.jsonl");
    ASSERT_EQ(QProcess::execute(QString::fromUtf8(TARNO_CLI),
                                {"sweep", job.experiment, "--tasks", "0-2", "--out", done, "--jobs", "1"}),
              0);
    QFile left(done);
    ASSERT_TRUE(left.open(QIODevice::Append));
    left.write("{\"experiment\": \"0123456789abcdef\", \"task\": 3}\n{\"experiment\": ");
    left.close();
    // A stand-in for tarno-cli (sweep EXPERIMENT --out RAW ...): it reports
    // progress, and when interrupted leaves those lines and ends as an
    // interrupted sweep does.
    const QString cli = dir.filePath("fake-cli");
    QFile script(cli);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntrap 'cat \"" + done.toUtf8() +
                 "\" > \"$4\"; exit 130' INT\n"
                 "echo 'tasks 0/8  running 1  elapsed 0s  left ?' >&2\n"
                 "while :; do sleep 0.05; done\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    SetTarnoCliPath(cli);

    ASSERT_TRUE(run->Start(job, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->StatusLabel()->text().startsWith("0 of 8 tasks done"); }, 60000))
        << run->StatusLabel()->text().toStdString();
    run->CancelButton()->click();
    ASSERT_TRUE(WaitEnded(60000));
    EXPECT_TRUE(run->StatusLabel()->text().contains("with 3 of 8 tasks done"))
        << run->StatusLabel()->text().toStdString();
    EXPECT_FALSE(run->ResumeButton()->isHidden());
}

TEST_F(ExperimentRun, AFailedChildIsReportedWithItsMessage)
{
    // The file was fine when saved and broken since.
    const ExperimentJob job = Write(
        "bad.json", R"({"scenario": ")" + std::string(TARNO_EXAMPLES) + R"(/slotted-aloha.json", "replications": 0})");
    ASSERT_TRUE(run->Start(job, false));
    ASSERT_TRUE(WaitEnded(300000));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("replications")) << messages[0].toStdString();
    EXPECT_TRUE(run->StatusLabel()->text().contains("replications"));
    EXPECT_FALSE(ReadUnfinishedExperiment(*settings));  // running it again would fail again

    messages.clear();
    SetTarnoCliPath(dir.filePath("no-such-tarno-cli"));
    run->Start(job, false);
    ASSERT_TRUE(WaitEnded(300000));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("could not be started")) << messages[0].toStdString();
}

TEST_F(ExperimentRun, AnUnfinishedExperimentIsOfferedAtTheNextStart)
{
    const ExperimentJob job = Write("left.json", Experiment(20000, 2));
    WriteUnfinishedExperiment(*settings, job);
    QWidget frame;
    CExperimentCommands commands(&frame, settings.get(), nullptr);
    QStringList questions;
    SetQuestionSink([&](const QString& text) {
        questions << text;
        return true;
    });
    commands.OfferResume();
    SetQuestionSink(nullptr);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("left.json"));
    ASSERT_TRUE(commands.RunWindow()->IsRunning());
    QSignalSpy ended(commands.RunWindow(), &CExperimentRunDlg::Ended);
    ASSERT_TRUE(ended.wait(300000));
    EXPECT_EQ(Lines(job.raw).size(), 8);
    EXPECT_FALSE(ReadUnfinishedExperiment(*settings));
    EXPECT_FALSE(commands.ResumeAction()->isEnabled());
    // The chart opened on the summary.
    ASSERT_NE(commands.ChartWindow(), nullptr);
    EXPECT_TRUE(commands.ChartWindow()->isVisible());
}

TEST_F(ExperimentRun, ResultsOpenFromRawPiecesAndTheirExperiment)
{
    const ExperimentJob job = Write("pieces.json", Experiment(20000, 3));
    const QString a = dir.filePath("pieces-0.jsonl"), b = dir.filePath("pieces-6.jsonl");
    for (const auto& [range, out] : {std::pair{"0-5", a}, std::pair{"6-11", b}})
        ASSERT_EQ(QProcess::execute(QString::fromUtf8(TARNO_CLI),
                                    {"sweep", job.experiment, "--tasks", range, "--out", out, "--jobs", "1"}),
                  0);
    QWidget frame;
    CExperimentCommands commands(&frame, settings.get(), nullptr);
    QStringList answers, captions;
    SetFileChooser([&](FileChoice, const QString& caption) {
        captions << caption;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    });
    answers = QStringList{a + "\n" + b, job.experiment};
    commands.OnOpenResults();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    ASSERT_TRUE(commands.ChartWindow()->isVisible());
    EXPECT_EQ(commands.ChartWindow()->DataSeries().size(), 2u);  // aloha and fhop along lambda_scale
    EXPECT_EQ(commands.ChartWindow()->ErrorBars().size(), 4u);

    // Half the pieces: the summary's own refusal, once.
    answers = QStringList{a, job.experiment};
    commands.OnOpenResults();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("6")) << messages[0].toStdString();
    // A summary and raw lines at once cannot be shown together.
    messages.clear();
    answers = QStringList{a + "\n" + job.summary};
    commands.OnOpenResults();
    EXPECT_EQ(messages.size(), 1);
    SetFileChooser(nullptr);
}

}  // namespace
