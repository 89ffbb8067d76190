#include "ui/experiments/experimentrun.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

#include "core/simulation.h"
#include "scenario/rawfile.h"
#include "ui/common/buttonrow.h"
#include "ui/common/messagebox.h"
#include "ui/common/newaction.h"
#include "ui/common/prompts.h"
#include "ui/experiments/experimentapi.h"
#include "ui/experiments/experimentchart.h"
#include "ui/shell/scenariofiles.h"
#include "ui/shell/userfiles.h"
#include "ui/shell/windowplaces.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"

namespace {

// The path is a local static, built on first use, and handed out by reference so that
// SetTarnoCliPath can assign to it.
QString& CliOverride()
{
    static QString path;
    return path;
}

// The settings group of the one job that can be resumed. Reading, writing and forgetting all go
// through this name and must agree on it and on the three keys below it.
const char* const kSection = "Unfinished Experiment";
// The New Experiment dialog as it was left, and the workers a sweep gets.
const char* const kSetupKey = "Experiments/setup";
const char* const kWorkersKey = "Experiments/workers";

// How long a cancelled sweep may take to write its last lines and stop
// before it is killed.
constexpr int kTerminateGraceMs = 10000;

// Rounds to the nearest second before choosing the units, so 59.6 becomes 60 and reads "1 min 0
// s", not "60 s". From an hour on the seconds are dropped: 3725 gives "1 h 2 min".
QString Duration(double seconds)
{
    const long long s = static_cast<long long>(seconds + 0.5);
    if (s < 60) return QStringLiteral("%1 s").arg(s);
    if (s < 3600) return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s / 60 % 60);
}

// The tasks a resume keeps: the whole raw lines of the experiment up to the
// first that it would not take, read as --resume reads them (every whole
// line counts when the experiment could not be read).
qint64 KeptTasks(const Experiment* experiment, const QString& raw)
{
    RawFile file;
    std::string line, why;
    if (!file.Open(QFile::encodeName(raw).toStdString(), why)) return 0;
    qint64 kept = 0;
    // The count goes up only after the body has run, so the line that breaks the loop is left out:
    // with a bad third line the result is 2.
    for (RawRecord record; file.Next(line) == RawFile::Read::kLine; ++kept)
        if (experiment && ParseRawLine(*experiment, line, record, why) != RawCheck::kValid) break;
    return kept;
}

// The settings file is outside text as an experiment file is: the set-up
// kept there is read under the same limits, and one refused is said once
// and leaves the dialog as it starts.
void RestoreSetup(QSettings& settings, CExperimentDlg& dialog, QWidget* frame)
{
    // The set-up is stored as a string and comes back as UTF-8 bytes. A missing key gives an empty
    // array, which leaves the dialog's starting values alone without a message.
    const QByteArray kept = settings.value(QString::fromLatin1(kSetupKey)).toByteArray();
    if (kept.isEmpty()) return;
    std::string why;
    if (const std::optional<nlohmann::ordered_json> setup = ReadLimitedJson(kept.toStdString(), why)) {
        dialog.ApplySetup(*setup);
        return;
    }
    ShowMessage(frame,
                QStringLiteral("The New Experiment set-up kept in the settings is not used: %1. The dialog starts "
                               "afresh.")
                    .arg(QString::fromStdString(why)),
                MessageIcon::Exclamation);
}

}  // namespace

// An empty path takes the override away again and brings back the search in FindTarnoCli.
void SetTarnoCliPath(const QString& path) { CliOverride() = path; }

QString FindTarnoCli()
{
    // An override is returned without looking at the disk; a wrong one shows up later, when the
    // launch fails and OnError reports it.
    if (!CliOverride().isEmpty()) return CliOverride();
    const QString name = QStringLiteral("tarno-cli");
    const QDir here(QCoreApplication::applicationDirPath());
    // The program's own folder comes first, then its parent: for /opt/x/bin that is /opt/x/bin and
    // /opt/x. A file without execute permission is passed over and the search goes on.
    for (const QString& dir : {here.path(), QFileInfo(here.path()).path()}) {
        const QFileInfo candidate(QDir(dir).filePath(name));
        if (candidate.isFile() && candidate.isExecutable()) return candidate.absoluteFilePath();
    }
    // The PATH is the last resort. The result is empty when nothing is found, which Start tests
    // for before it changes any state.
    return QStandardPaths::findExecutable(name);
}

std::optional<ExperimentJob> ReadUnfinishedExperiment(QSettings& settings)
{
    // The group must be closed again before the function returns: the same QSettings object also
    // serves the "Experiments/" keys, which would otherwise be looked up inside this group.
    settings.beginGroup(QString::fromLatin1(kSection));
    ExperimentJob job{settings.value(QStringLiteral("experiment")).toString(),
                      settings.value(QStringLiteral("raw")).toString(),
                      settings.value(QStringLiteral("summary")).toString()};
    settings.endGroup();
    // An experiment file that is gone cannot be resumed.
    if (job.experiment.isEmpty() || job.raw.isEmpty() || job.summary.isEmpty() || !QFileInfo(job.experiment).isFile())
        return std::nullopt;
    return job;
}

void WriteUnfinishedExperiment(QSettings& settings, const ExperimentJob& job)
{
    settings.beginGroup(QString::fromLatin1(kSection));
    settings.setValue(QStringLiteral("experiment"), job.experiment);
    settings.setValue(QStringLiteral("raw"), job.raw);
    settings.setValue(QStringLiteral("summary"), job.summary);
    settings.endGroup();
    // QSettings may hold changes back for a while; syncing now puts the job on disk before the
    // sweep is launched, so a crash straight afterwards still finds it.
    settings.sync();
}

void ForgetUnfinishedExperiment(QSettings& settings)
{
    // Removing the group's name takes the three keys under it away together, so no half entry
    // stays behind.
    settings.remove(QString::fromLatin1(kSection));
    settings.sync();
}

// ---------------------------------------------------------------- run window

CExperimentRunDlg::CExperimentRunDlg(QSettings* settings, QWidget* parent)
    : QDialog(parent, Qt::Tool),
      m_settings(settings)
{
    setWindowTitle(QStringLiteral("Experiment"));
    setObjectName(QStringLiteral("dlg_experimentrun"));
    m_name = new QLabel(this);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_progress = new QProgressBar(this);
    // A range of 0 to 1 with value 0 draws an empty bar. A range of 0 to 0 would show the moving
    // busy bar, which Start uses on purpose.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_resume = new QPushButton(QStringLiteral("Resume"), this);
    m_chart = new QPushButton(QStringLiteral("Show Chart"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    QHBoxLayout* buttons = ButtonRow(nullptr, {m_resume, m_chart, m_cancel, close});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_name);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    resize(460, 150);
    m_resume->setVisible(false);
    m_chart->setEnabled(false);

    connect(m_cancel, &QPushButton::clicked, this, &CExperimentRunDlg::OnCancel);
    connect(m_resume, &QPushButton::clicked, this, &CExperimentRunDlg::OnResume);
    // The job is read when the button is pressed, so the chart is that of the latest sweep, not of
    // the one current when the button was made.
    connect(m_chart, &QPushButton::clicked, this, [this] { emit SummaryReady(m_sweep.job); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(&m_process, &QProcess::readyReadStandardError, this, &CExperimentRunDlg::ReadStderr);
    connect(&m_process, &QProcess::finished, this, &CExperimentRunDlg::OnFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &CExperimentRunDlg::OnError);
    m_killtimer = new QTimer(this);
    m_killtimer->setSingleShot(true);
    // Armed by StopAtOnce and stopped by OnFinished. It kills a sweep that has not obeyed the
    // terminate request within the grace time.
    connect(m_killtimer, &QTimer::timeout, this, [this] {
        if (IsRunning()) m_process.kill();
    });
    SetRunning(false);
}

CExperimentRunDlg::~CExperimentRunDlg()
{
    if (!IsRunning()) return;
    // Waiting for the process can deliver its finished signal from inside the wait. Without the
    // disconnect, OnFinished would then run on a window that is being destroyed, and emit signals
    // from it.
    m_process.disconnect(this);
    StopNow();
}

// Blocks the caller, for up to the grace time and one second more, because no event loop can be
// counted on at exit. StopAtOnce is the variant for a program that goes on running.
void CExperimentRunDlg::StopNow()
{
    if (!IsRunning()) return;
    // The program is closing: the sweep stops at once, leaving whole raw
    // lines, so that the experiment can be resumed next time.
    m_sweep.cancelled = true;
    // The cancelled flag must be set before this: when the signals are still connected, OnFinished
    // may run inside the wait and would otherwise report a failure instead of a cancel.
    m_process.terminate();
    if (!m_process.waitForFinished(kTerminateGraceMs)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

// Starting hides Resume and disables the chart, but ending does not bring them back: whether they
// apply depends on the outcome, which OnFinished works out.
void CExperimentRunDlg::SetRunning(bool running)
{
    m_cancel->setEnabled(running);
    if (running) {
        m_resume->setVisible(false);
        m_chart->setEnabled(false);
    }
}

// False means that nothing was started and the earlier sweep's state is untouched. True means only
// that the launch was asked for; a launch that fails is reported through OnError.
bool CExperimentRunDlg::Start(const ExperimentJob& job, bool resume, int workers)
{
    if (IsRunning()) {
        ShowMessage(this, QStringLiteral("An experiment is running already."), MessageIcon::Exclamation);
        return false;
    }
    const QString cli = FindTarnoCli();
    if (cli.isEmpty()) {
        ShowMessage(this,
                    QStringLiteral("tarno-cli was not found beside the program, in its parent folder or on the "
                                   "PATH; the experiment cannot run."),
                    MessageIcon::Exclamation);
        return false;
    }
    // Built aside and moved in whole, for two reasons. It clears what the last sweep left, such as
    // the cancelled flag and the pending text. And OnResume passes m_sweep.job itself by
    // reference, so clearing m_sweep before the job is copied would empty the argument too.
    Sweep sweep;
    sweep.job = job;
    sweep.resuming = resume;
    sweep.workers = workers;
    // A resumed sweep counts only the tasks it still has to run; the bar
    // shows the whole experiment.
    std::string why;
    // An experiment file that cannot be read does not stop the launch: the task count is then not
    // set here, the bar follows the totals of the progress lines, and any refusal is left to
    // tarno-cli.
    sweep.experiment = ReadExperimentFile(QFile::encodeName(job.experiment).toStdString(), why);
    if (sweep.experiment) sweep.tasks = static_cast<qint64>(TaskCount(*sweep.experiment));
    m_sweep = std::move(sweep);
    m_cancel->setText(QStringLiteral("Cancel"));
    m_name->setText(QDir::toNativeSeparators(job.experiment));
    m_progress->setRange(0, 0);  // busy until the first progress line
    m_status->setText(QStringLiteral("%1 on %2...")
                          .arg(resume ? QStringLiteral("Resuming") : QStringLiteral("Starting"),
                               workers == 1  ? QStringLiteral("1 worker")
                               : workers > 1 ? QStringLiteral("%1 workers").arg(workers)
                                             : QStringLiteral("every core")));
    // Each path is an argument of its own and passes through no shell, so spaces in file names
    // need no quoting.
    QStringList args{QStringLiteral("sweep"),     job.experiment, QStringLiteral("--out"), job.raw,
                     QStringLiteral("--summary"), job.summary};
    if (resume) args << QStringLiteral("--resume");
    // With 0 workers the option is left out, which is the case the status text calls "every core".
    if (workers > 0) args << QStringLiteral("--jobs") << QString::number(workers);
    // Remembered before it starts, so that even a crash of the program
    // leaves it resumable.
    if (m_settings) WriteUnfinishedExperiment(*m_settings, job);
    // Progress and messages are read from the error channel alone; standard output goes to the
    // null device below, so the two cannot mix within a line.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_LINUX
    // Should the program die without stopping it, the sweep stops too: a
    // sweep left behind would write the raw file that a resume then writes
    // as well.
    const pid_t parent = ::getpid();
    // This runs in the child between fork and exec, where only plain system calls are in order: no
    // Qt calls and no allocation.
    m_process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then the death signal would not
        // come. A changed parent id shows this, and the child leaves before it becomes the sweep.
        // The id must therefore be taken before the fork.
        if (::getppid() != parent) ::_exit(1);
    });
#endif
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // The clock covers this launch only, so "Finished in" after a resume leaves out the time of
    // the earlier runs.
    m_clock.start();
    m_process.start(cli, args);
    SetRunning(true);
    show();
    return true;
}

// A read may end in the middle of a line, so the text after the last break waits in pending for
// the next read. From "a\rb\nc" the lines a and b are handled and c stays.
void CExperimentRunDlg::ReadStderr()
{
    m_sweep.pending += m_process.readAllStandardError();
    // A terminal's bar would redraw with carriage returns; treat them as breaks.
    // The lines are cut in one pass and their text dropped once at the end.
    qsizetype start = 0;
    for (qsizetype i = 0; i < m_sweep.pending.size(); ++i) {
        if (m_sweep.pending[i] != '\n' && m_sweep.pending[i] != '\r') continue;
        // Only a whole line is decoded, so a multi-byte character split between two reads is put
        // together first.
        const QString line = QString::fromUtf8(m_sweep.pending.constData() + start, i - start).trimmed();
        start = i + 1;
        if (!line.isEmpty()) HandleLine(line);
    }
    m_sweep.pending.remove(0, start);
    // A child that writes without line breaks must not fill the memory.
    if (m_sweep.pending.size() > 64 * 1024) m_sweep.pending = m_sweep.pending.right(4096);
}

// A line that is not progress replaces the message before it, so OnFinished gives the last such
// line as the reason for a failure.
void CExperimentRunDlg::HandleLine(const QString& line)
{
    if (const std::optional<SweepProgress> p = ParseSweepProgress(line.toStdString())) {
        ShowProgress(*p);
        return;
    }
    m_sweep.lastmessage = line;
}

void CExperimentRunDlg::ShowProgress(const SweepProgress& line)
{
    SweepProgress p = line;
    // The child of a resumed sweep counts only what is left. With 100 tasks in the experiment and
    // 60 still to run, its "10 of 60" becomes 50 of 100, as the 40 missing from its total are
    // added to both numbers.
    if (m_sweep.tasks > p.total) {
        p.done += m_sweep.tasks - p.total;
        p.total = m_sweep.tasks;
    }
    // Kept for later: OnCancel takes the number of tasks under way from it, and OnFinished the
    // total when the experiment file could not be read.
    m_sweep.last = p;
    // Above a million tasks the bar counts in thousands: 1234567 of 2500000 is shown as 1234 of
    // 2500. The text below keeps the exact numbers.
    const int scale = p.total > 1000000 ? 1000 : 1;  // QProgressBar counts in int
    // At least 1, since a maximum of 0 would turn the bar back into the busy one.
    m_progress->setRange(0, static_cast<int>(std::max<qint64>(1, p.total / scale)));
    m_progress->setValue(static_cast<int>(p.done / scale));
    if (m_sweep.cancelled) return;  // the status says what the cancel does
    QString text = QStringLiteral("%1 of %2 tasks done").arg(p.done).arg(p.total);
    // A negative number of running tasks, or of seconds left, means that it is not known.
    if (p.running >= 0) text += QStringLiteral(", %1 under way").arg(p.running);
    text += QStringLiteral(", %1 elapsed, ").arg(Duration(static_cast<double>(p.elapsed)));
    text += p.left < 0 ? QStringLiteral("the time left is known once a task has finished")
                       : QStringLiteral("about %1 left").arg(Duration(static_cast<double>(p.left)));
    m_status->setText(text);
}

// Two stages: the first press sends an interrupt and lets the tasks under way finish, the second
// goes to StopAtOnce. The button's text changes to match, and the cancelled flag tells the presses
// apart.
void CExperimentRunDlg::OnCancel()
{
    if (!IsRunning()) return;
    if (m_sweep.cancelled) {
        // Pressed again: the tasks under way are not waited for.
        StopAtOnce();
        return;
    }
    m_sweep.cancelled = true;
    // An unknown number counts as 0 here and so takes the plural wording, as any number but 1
    // does.
    const qint64 underway = m_sweep.last.running >= 0 ? m_sweep.last.running : 0;
    m_status->setText(
        QStringLiteral("Cancelling: %1 under way finish%2 and are kept; no other starts. Stop Now discards them.")
            .arg(underway == 1 ? QStringLiteral("the task") : QStringLiteral("the tasks"))
            .arg(underway == 1 ? QStringLiteral("es") : QString()));
    m_cancel->setText(QStringLiteral("Stop Now"));
#ifdef Q_OS_UNIX
    ::kill(static_cast<pid_t>(m_process.processId()), SIGINT);
#else
    m_process.terminate();
#endif
}

// Returns without waiting; the end arrives through OnFinished as usual. It sets the cancelled flag
// itself because reject can call it with no Cancel pressed before.
void CExperimentRunDlg::StopAtOnce()
{
    if (!IsRunning()) return;
    m_sweep.cancelled = true;
    m_status->setText(QStringLiteral("Stopping now..."));
    m_cancel->setEnabled(false);
    m_process.terminate();
    m_killtimer->start(kTerminateGraceMs);
}

// On as many workers as the sweep it completes: a limit set for a shared
// machine holds for the rest of the work too.
void CExperimentRunDlg::OnResume() { Start(m_sweep.job, true, m_sweep.workers); }

void CExperimentRunDlg::reject()
{
    // Escape and the close button both come here: hiding the window would
    // leave a sweep running out of sight.
    if (IsRunning()) {
        if (!AskQuestion(this, QStringLiteral("The experiment is still running. Stop it now? The tasks done are kept "
                                              "and Resume runs the rest; Cancel in this window keeps the tasks under "
                                              "way too.")))
            return;
        StopAtOnce();
    }
    // The window closes while the sweep may still be stopping. OnFinished goes on updating it, so
    // it shows the outcome and Resume when it is opened again.
    QDialog::reject();
}

void CExperimentRunDlg::OnError(QProcess::ProcessError error)
{
    // Other errors, a crash among them, leave the clean-up to OnFinished. A process that failed to
    // start sends no finished signal, so its clean-up has to happen here.
    if (error != QProcess::FailedToStart) return;
    SetRunning(false);
    m_progress->setRange(0, 1);
    m_status->setText(QStringLiteral("tarno-cli could not be started."));
    // Lines kept from an earlier sweep can still be resumed once it starts.
    if (m_settings && !m_sweep.resuming) ForgetUnfinishedExperiment(*m_settings);
    ShowMessage(this, QStringLiteral("tarno-cli could not be started: %1").arg(m_process.errorString()),
                MessageIcon::Exclamation);
    emit Ended(-1, false);
}

void CExperimentRunDlg::OnFinished(int exitCode, QProcess::ExitStatus status)
{
    m_killtimer->stop();
    ReadStderr();
    if (!m_sweep.pending.trimmed().isEmpty()) HandleLine(QString::fromUtf8(m_sweep.pending).trimmed());
    m_sweep.pending.clear();
    SetRunning(false);
    m_cancel->setText(QStringLiteral("Cancel"));
    if (m_progress->maximum() == 0) m_progress->setRange(0, 1);
    const double seconds = m_clock.elapsed() / 1000.0;
    const bool summary =
        status == QProcess::NormalExit && (exitCode == 0 || exitCode == 1) && QFileInfo(m_sweep.job.summary).isFile();
    // A cancel that came while the last tasks were under way lets them
    // finish: the sweep then ends as one never cancelled, summary and all.
    const bool finished = status == QProcess::NormalExit && exitCode == 0;
    if (finished) m_sweep.cancelled = false;
    if (m_sweep.cancelled) {
        const qint64 kept = KeptTasks(m_sweep.experiment ? &*m_sweep.experiment : nullptr, m_sweep.job.raw);
        m_status->setText(QStringLiteral("Cancelled with %1 of %2 tasks done. Resume runs the rest.")
                              .arg(kept)
                              .arg(m_sweep.tasks > 0 ? m_sweep.tasks : m_sweep.last.total));
        if (m_sweep.tasks > 0) {
            m_progress->setRange(0, 1000);
            m_progress->setValue(static_cast<int>(1000 * std::min(kept, m_sweep.tasks) / m_sweep.tasks));
        }
        m_resume->setVisible(true);
    } else if (finished) {
        if (m_settings) ForgetUnfinishedExperiment(*m_settings);
        m_progress->setValue(m_progress->maximum());
        m_status->setText(QStringLiteral("Finished in %1: the summary is in %2.")
                              .arg(Duration(seconds), QDir::toNativeSeparators(m_sweep.job.summary)));
    } else {
        // A crash leaves whole lines behind and can be resumed; a refusal
        // (exit 1 or 2) would only be refused again.
        const bool crashed = status != QProcess::NormalExit;
        if (!crashed && m_settings) ForgetUnfinishedExperiment(*m_settings);
        const QString why =
            m_sweep.lastmessage.isEmpty() ? QStringLiteral("exit status %1").arg(exitCode) : m_sweep.lastmessage;
        m_status->setText(QStringLiteral("The experiment failed: %1").arg(why));
        m_resume->setVisible(crashed);
        ShowMessage(this, QStringLiteral("The experiment %1 failed: %2").arg(QuotedFile(m_sweep.job.experiment), why),
                    MessageIcon::Exclamation);
    }
    m_chart->setEnabled(summary);
    emit Ended(exitCode, m_sweep.cancelled);
    if (summary && !m_sweep.cancelled) emit SummaryReady(m_sweep.job);
}

// ---------------------------------------------------------------- commands

CExperimentCommands::CExperimentCommands(QWidget* frame, QSettings* settings, CScenarioFiles* scenarios)
    : QObject(frame),
      m_frame(frame),
      m_settings(settings),
      m_scenarios(scenarios)
{
    m_newaction = NewAction(this, QStringLiteral("New &Experiment..."),
                            QStringLiteral("Vary the scenario's settings, repeat every point and chart the results"),
                            &CExperimentCommands::OnNewExperiment);
    m_resumeaction = NewAction(this, QStringLiteral("Res&ume Experiment"),
                               QStringLiteral("Run the tasks of the experiment that was stopped before it ended"),
                               &CExperimentCommands::OnResumeExperiment);
    m_openaction =
        NewAction(this, QStringLiteral("Open Experiment &Results..."),
                  QStringLiteral("Chart an experiment's summary or raw lines"), &CExperimentCommands::OnOpenResults);
    UpdateResumeAction();
}

CExperimentCommands::~CExperimentCommands() = default;

void CExperimentCommands::AddToMenu(QMenu* file)
{
    file->addAction(m_newaction);
    file->addAction(m_resumeaction);
    file->addAction(m_openaction);
    // Checked each time the menu opens, because the experiment file may have been moved or deleted
    // since the last check.
    connect(file, &QMenu::aboutToShow, this, &CExperimentCommands::UpdateResumeAction);
}

bool CExperimentCommands::IsRunning() const { return m_run && m_run->IsRunning(); }

void CExperimentCommands::StopForExit()
{
    if (m_run) m_run->StopNow();
}

// Hiding does not pass through reject, so no question is asked and a running sweep carries on. The
// casts give the list one pointer type.
void CExperimentCommands::HideWindows()
{
    for (QWidget* w : {static_cast<QWidget*>(m_dialog), static_cast<QWidget*>(m_run), static_cast<QWidget*>(m_chart)})
        if (w) w->hide();
}

void CExperimentCommands::UpdateResumeAction()
{
    const bool can = m_settings && ReadUnfinishedExperiment(*m_settings) && !(m_run && m_run->IsRunning());
    m_resumeaction->setEnabled(can);
}

std::optional<Scenario> CExperimentCommands::ScreenScenario(QString& error) const
{
    if (theSim.m_numsources == 0) {
        error = QStringLiteral("there are no data sources on screen");
        return std::nullopt;
    }
    const bool builtin = dlg_dsadd && dlg_dsadd->m_usebuiltin != 0;
    Scenario scenario = CaptureScenario(builtin);
    if (m_scenarios) scenario.runs = m_scenarios->Runs();
    // A count that differs means the capture left a source out. With 5 on screen and 4 captured,
    // the experiment would quietly run on another scenario, so it is refused.
    if (static_cast<long long>(scenario.sources.size()) != theSim.m_numsources) {
        error = QStringLiteral("a data source is of a kind scenario files do not hold");
        return std::nullopt;
    }
    return ScenarioToSave(scenario, error);
}

CExperimentDlg* CExperimentCommands::Dialog()
{
    if (!m_dialog) {
        // The dialog gets a function, not a scenario, so each check sees the sources as they are
        // on screen at that moment.
        m_dialog = new CExperimentDlg([this](QString& error) { return ScreenScenario(error); }, m_frame);
        connect(m_dialog, &CExperimentDlg::RunRequested, this, [this](const ExperimentJob& job) { Run(job, false); });
        // As it was left, the last time too.
        if (m_settings) RestoreSetup(*m_settings, *m_dialog, m_frame);
        connect(m_dialog, &CExperimentDlg::SetupChanged, this, [this] {
            const std::string setup = m_dialog->Setup().dump();
            // One that the reader would refuse next time is not written: the
            // last that fits stays.
            if (m_settings && setup.size() <= kMaxExperimentBytes)
                m_settings->setValue(QString::fromLatin1(kSetupKey), QString::fromStdString(setup));
        });
    }
    return m_dialog;
}

// The box in the dialog decides once the dialog exists; before that, as when resuming right after
// the start, the saved number does. A negative saved value becomes 0, which sets no limit.
int CExperimentCommands::Workers() const
{
    if (m_dialog) return m_dialog->WorkersBox()->value();
    return m_settings ? std::max(0, m_settings->value(QString::fromLatin1(kWorkersKey), 0).toInt()) : 0;
}

CExperimentRunDlg* CExperimentCommands::RunWindow()
{
    if (!m_run) {
        m_run = new CExperimentRunDlg(m_settings, m_frame);
        connect(m_run, &CExperimentRunDlg::SummaryReady, this, [this](const ExperimentJob& job) {
            CExperimentChartDlg* chart = ChartWindow();
            if (chart->OpenSummary(job.summary, job.experiment)) ShowInFront(chart);
        });
        connect(m_run, &CExperimentRunDlg::Ended, this, [this] { UpdateResumeAction(); });
    }
    return m_run;
}

CExperimentChartDlg* CExperimentCommands::ChartWindow()
{
    if (!m_chart) m_chart = new CExperimentChartDlg(m_frame);
    return m_chart;
}

void CExperimentCommands::OnNewExperiment()
{
    CExperimentDlg* d = Dialog();
    d->Recount();  // the sources on screen may have changed
    ShowInFront(d);
}

// A file that Load refuses returns false, and the dialog is then not brought to the front.
bool CExperimentCommands::OpenInDialog(const QString& path)
{
    CExperimentDlg* d = Dialog();
    if (!d->Load(path)) return false;
    ShowInFront(d);
    return true;
}

// The common way in for new and resumed sweeps. The number of workers is saved before the start,
// so that a resume in a later session can use it without the dialog.
void CExperimentCommands::Run(const ExperimentJob& job, bool resume)
{
    const int workers = Workers();
    if (m_settings) m_settings->setValue(QString::fromLatin1(kWorkersKey), workers);
    if (RunWindow()->Start(job, resume, workers)) ShowInFront(m_run);
    UpdateResumeAction();
}

void CExperimentCommands::OnResumeExperiment()
{
    // The entry is read again here because it may have gone since the action was last enabled; the
    // action is then disabled after the message.
    if (!m_settings) return;
    const std::optional<ExperimentJob> job = ReadUnfinishedExperiment(*m_settings);
    if (!job) {
        ShowMessage(m_frame, QStringLiteral("There is no unfinished experiment to resume."), MessageIcon::Information);
        UpdateResumeAction();
        return;
    }
    Run(*job, true);
}

// Does nothing without a stored job or while a sweep runs. Answering no leaves the entry in the
// settings, so the menu command still works.
void CExperimentCommands::OfferResume()
{
    if (!m_settings || (m_run && m_run->IsRunning())) return;
    const std::optional<ExperimentJob> job = ReadUnfinishedExperiment(*m_settings);
    if (!job) return;
    if (AskQuestion(m_frame, QStringLiteral("The experiment %1 was stopped before it ended. Resume it now?\n\n"
                                            "(File > Resume Experiment resumes it later.)")
                                 .arg(QuotedFile(job->experiment))))
        Run(*job, true);
}

void CExperimentCommands::OnOpenResults()
{
    const QStringList paths = ChooseFiles(m_frame, QStringLiteral("Open Experiment Results"), QString(),
                                          QStringLiteral("Summaries and raw lines (*.csv *.jsonl);;Summaries (*.csv);;"
                                                         "Raw lines (*.jsonl);;All files (*)"));
    if (paths.isEmpty()) return;
    int raw = 0;
    // Counting the raw files sorts the choice into three cases: none and a single file is a
    // summary, all of them is a set of raw lines, and a mixture such as two .jsonl and one .csv
    // gets the message.
    for (const QString& p : paths) raw += p.endsWith(QStringLiteral(".jsonl"), Qt::CaseInsensitive) ? 1 : 0;
    CExperimentChartDlg* chart = ChartWindow();
    bool ok = false;
    if (raw == 0 && paths.size() == 1) {
        ok = chart->OpenSummary(paths[0], QString());
    } else if (raw == paths.size()) {
        // Raw lines (one file, or the pieces of a split sweep) are summarised
        // against their experiment file.
        QString start = paths[0];
        // Proposes the experiment's name from the first raw file: "fast.raw-2.jsonl" and
        // "fast.jsonl" both give "fast.json". It is only where the file prompt starts; the user
        // may pick another.
        start.replace(QRegularExpression(QStringLiteral("(\\.raw)?(-\\d+)?\\.jsonl$")), QStringLiteral(".json"));
        const QString experiment = ChooseFile(m_frame, FileChoice::Open, QStringLiteral("Experiment of the Raw Lines"),
                                              start, QStringLiteral("Experiment files (*.json);;All files (*)"));
        if (experiment.isEmpty()) return;
        ok = chart->OpenRaw(experiment, paths);
    } else {
        ShowMessage(m_frame, QStringLiteral("Choose one summary (.csv), or the raw lines (.jsonl) of one experiment."),
                    MessageIcon::Exclamation);
    }
    if (ok) ShowInFront(chart);
}
