#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "scenario/scenario.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTimer;

// The axis keys an experiment may vary, in the order the key box offers
// them; "sources[N].KEY" may be typed as well.
const QStringList& ExperimentAxisKeys();

// The values of one axis as the user typed them: a list ("aloha, fhop" or
// "0.5 1 2 4"; commas separate when there are any, else spaces), or a range
// from, to, step (every value from `from` on in steps of `step` up to and
// including `to`). Values of the string keys stay text; any other value that
// reads as a JSON number or boolean is one, and the rest is left as text for
// the experiment check to name. Nothing, with error set, when the range
// cannot be made, both forms are given or a value is past the limits of
// the experiment file's reader (see ReadLimitedJson).
std::optional<nlohmann::ordered_json> AxisValues(const QString& key, const QString& list, const QString& from,
                                                 const QString& to, const QString& step, QString& error);

// Outside JSON text (an experiment file, the set-up kept in the settings)
// read under the limits of tarno-cli's experiment reader: the value, or
// nothing with error set to that reader's one line ("not valid JSON: nested
// more than 32 levels deep, far deeper than an experiment").
std::optional<nlohmann::ordered_json> ReadLimitedJson(const std::string& text, std::string& error);

// The files of one experiment run: the raw lines and the summary sit beside
// the experiment file, named after it.
struct ExperimentJob {
    QString experiment;
    QString raw;
    QString summary;
};
ExperimentJob JobFor(const QString& experimentPath);

// File > New Experiment...: a scenario (the sources on screen, or a file),
// the axes, the replications, the seed and the run length. Every value is
// checked by the experiment file's own check before anything is saved or run,
// and the number of tasks is shown as the values change.
class CExperimentDlg : public QDialog {
    Q_OBJECT
public:
    // screenScenario gives the scenario of the sources on screen, as it
    // would be saved, or nothing with error set.
    using ScenarioProvider = std::function<std::optional<Scenario>(QString& error)>;
    explicit CExperimentDlg(ScenarioProvider screenScenario, QWidget* parent = nullptr);

    // The experiment file's text for the values shown, checked. The scenario
    // file's path is written relative to saveDir when one is given. Nothing,
    // with error set to one line, when a value is refused.
    std::optional<std::string> ExperimentText(const QString& saveDir, QString& error, uint64_t* tasks = nullptr);

    // Checks and writes the experiment file; a problem is shown as one message.
    bool SaveTo(const QString& path);

    // Shows an experiment file: its scenario file, length, replications, seed
    // and axes (as lists). Saving starts from the home folder, not the file's
    // own, which may be a read-only copy. An experiment whose scenario is
    // inline cannot be shown; that, or a file that is not valid, is one
    // message, and the dialog stays as it was.
    bool Load(const QString& path);

    // Adds an axis row; a range when from is not empty.
    int AddAxis(const QString& key, const QString& list, const QString& from = QString(), const QString& to = QString(),
                const QString& step = QString());
    int AxisCount() const;

    // Recounts the tasks at once (it otherwise follows the edits shortly).
    void Recount();

    // Fills the fields from a saved experiment file, to run it or change
    // it; a file that cannot be read is one message and changes nothing.
    bool LoadFrom(const QString& path);
    // Every field as typed, valid or not, and the file last saved, so that
    // the next start of the program opens the dialog as it was left.
    nlohmann::ordered_json Setup() const;
    void ApplySetup(const nlohmann::ordered_json& setup);

    QRadioButton* ScreenButton() const { return m_screen; }
    QRadioButton* FileButton() const { return m_file; }
    // The scenario object of the experiment file opened; hidden without one.
    QRadioButton* SavedButton() const { return m_saved; }
    QSpinBox* WorkersBox() const { return m_workers; }
    QLineEdit* ScenarioPath() const { return m_scenariopath; }
    QLineEdit* LengthEdit() const { return m_length; }
    QLineEdit* ReplicationsEdit() const { return m_replications; }
    QLineEdit* SeedEdit() const { return m_seed; }
    QTableWidget* Axes() const { return m_axes; }
    QLabel* TaskLabel() const { return m_tasklabel; }
    QPushButton* RunButton() const { return m_runbutton; }
    QPushButton* SaveButton() const { return m_savebutton; }
    QPushButton* OpenButton() const { return m_openbutton; }

signals:
    // The experiment file is saved and its run is asked for.
    void RunRequested(const ExperimentJob& job);
    // A field changed (shortly after the edit).
    void SetupChanged();

public slots:
    void OnOpen();
    void OnSave();
    void OnRun();
    void OnBrowse();
    void OnAddAxis();
    void OnRemoveAxis();
    void OnMoveAxis(int by);

private:
    QGroupBox* ScenarioBox(QPushButton*& browse);
    QGroupBox* AxesBox(QPushButton*& add, QPushButton*& remove, QPushButton*& up, QPushButton*& down);
    QString Cell(int row, int column) const;
    // The parts of ExperimentText: the scenario (or, from the screen, the
    // scenario itself), then the fields and the axes; false with error set.
    bool PutScenario(nlohmann::ordered_json& j, std::optional<Scenario>& screen, const QString& saveDir,
                     QString& error);
    bool PutValues(nlohmann::ordered_json& j, QString& error);
    void Changed();
    // Asks for the experiment file's name; empty when the user cancels.
    QString ChooseExperimentPath();
    // The same once the experiment is checked; empty (and a message) when it is not valid.
    QString CheckAndChoosePath();

    ScenarioProvider m_screenscenario;
    QRadioButton* m_screen = nullptr;
    QRadioButton* m_file = nullptr;
    QRadioButton* m_saved = nullptr;
    nlohmann::ordered_json m_savedscenario;
    QSpinBox* m_workers = nullptr;
    QPushButton* m_openbutton = nullptr;
    QLineEdit* m_scenariopath = nullptr;
    QLineEdit* m_length = nullptr;
    QLineEdit* m_replications = nullptr;
    QLineEdit* m_seed = nullptr;
    QTableWidget* m_axes = nullptr;
    QLabel* m_tasklabel = nullptr;
    QPushButton* m_runbutton = nullptr;
    QPushButton* m_savebutton = nullptr;
    QTimer* m_recount = nullptr;
    QString m_lastpath;
};
