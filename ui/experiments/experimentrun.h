#pragma once
#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <optional>

#include "scenario/experiment.h"
#include "scenario/sweepprogress.h"  // the progress lines read from tarno-cli sweep
#include "ui/experiments/experimentdlg.h"

class CExperimentChartDlg;
class CScenarioFiles;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSettings;
class QTimer;

// tarno-cli beside the program, then in its parent folder (the build puts
// the program in build/ui and tarno-cli in build/), then on PATH; empty when
// none is found. A path set here comes first (tests, packagers).
QString FindTarnoCli();
void SetTarnoCliPath(const QString& path);

// The experiment whose sweep was stopped before it ended, kept in the
// settings so that the next start can offer to resume it.
std::optional<ExperimentJob> ReadUnfinishedExperiment(QSettings& settings);
void WriteUnfinishedExperiment(QSettings& settings, const ExperimentJob& job);
void ForgetUnfinishedExperiment(QSettings& settings);

// The window of a sweep in progress: tarno-cli runs it as a child process,
// so the program stays responsive; its progress lines drive the bar. Cancel
// interrupts the child, which lets the tasks under way finish and keeps
// them; Stop Now (Cancel pressed again) ends it at once. Either leaves only
// whole raw lines, and the experiment stays in the settings for Resume.
class CExperimentRunDlg : public QDialog {
    Q_OBJECT
public:
    // settings may be null (nothing is remembered then).
    CExperimentRunDlg(QSettings* settings, QWidget* parent = nullptr);
    ~CExperimentRunDlg() override;

    // Starts the sweep on `workers` processes (0: one per core); false (and
    // a message) when it could not start.
    bool Start(const ExperimentJob& job, bool resume, int workers = 0);
    bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 ProcessId() const { return m_process.processId(); }
    // Stops the sweep at once and waits for it (and its workers) to end.
    void StopNow();
    const ExperimentJob& Job() const { return m_sweep.job; }

    QProgressBar* Progress() const { return m_progress; }
    QLabel* StatusLabel() const { return m_status; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ResumeButton() const { return m_resume; }
    QPushButton* ChartButton() const { return m_chart; }
    // The last line the child wrote to standard error that was not progress.
    const QString& LastMessage() const { return m_sweep.lastmessage; }

signals:
    // The sweep has ended with a summary written (exit 0, or 1 with refused tasks).
    void SummaryReady(const ExperimentJob& job);
    // The sweep has ended in any way.
    void Ended(int exitCode, bool cancelled);

public slots:
    void OnCancel();
    void OnResume();

    void reject() override;

private:
    void ReadStderr();
    void HandleLine(const QString& line);
    void OnFinished(int exitCode, QProcess::ExitStatus status);
    void OnError(QProcess::ProcessError error);
    void ShowProgress(const SweepProgress& p);
    void SetRunning(bool running);
    // Ends the sweep without waiting for the tasks under way.
    void StopAtOnce();

    QSettings* m_settings;
    QProcess m_process;
    // What one sweep has seen; Start begins it afresh as a whole.
    struct Sweep {
        ExperimentJob job;
        std::optional<Experiment> experiment;  // when its file could be read
        qint64 tasks = 0;                      // of the whole experiment, 0 when it could not be read
        bool resuming = false;
        int workers = 0;  // as asked for; 0 for every core
        bool cancelled = false;
        QByteArray pending;  // stderr text after the last line break
        QString lastmessage;
        SweepProgress last;
    } m_sweep;
    QElapsedTimer m_clock;

    QLabel* m_name = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_resume = nullptr;
    QPushButton* m_chart = nullptr;
    QTimer* m_killtimer = nullptr;  // kills a cancelled sweep that does not stop
};

// The File menu's experiment commands: New Experiment..., Resume Experiment
// and Open Experiment Results..., and the windows they open.
class CExperimentCommands : public QObject {
    Q_OBJECT
public:
    CExperimentCommands(QWidget* frame, QSettings* settings, CScenarioFiles* scenarios);
    ~CExperimentCommands() override;

    void AddToMenu(QMenu* file);

    CExperimentDlg* Dialog();
    CExperimentRunDlg* RunWindow();
    CExperimentChartDlg* ChartWindow();
    QAction* ResumeAction() const { return m_resumeaction; }
    // A sweep is running.
    bool IsRunning() const;
    // The program is closing: the sweep stops now, its finished tasks kept.
    void StopForExit();
    void HideWindows();

    // Asks whether to resume an experiment left unfinished; called once the
    // frame is up.
    void OfferResume();

    // New Experiment set up as an experiment file has it; false (and a
    // message) when the file cannot be shown there.
    bool OpenInDialog(const QString& path);

public slots:
    void OnNewExperiment();
    void OnResumeExperiment();
    void OnOpenResults();
    void Run(const ExperimentJob& job, bool resume);

private:
    void UpdateResumeAction();
    // As the New Experiment dialog has it, else as the last sweep had it;
    // 0 is one per core.
    int Workers() const;
    std::optional<Scenario> ScreenScenario(QString& error) const;

    QWidget* m_frame;
    QSettings* m_settings;
    CScenarioFiles* m_scenarios;
    CExperimentDlg* m_dialog = nullptr;
    CExperimentRunDlg* m_run = nullptr;
    CExperimentChartDlg* m_chart = nullptr;
    QAction* m_newaction = nullptr;
    QAction* m_resumeaction = nullptr;
    QAction* m_openaction = nullptr;
};
