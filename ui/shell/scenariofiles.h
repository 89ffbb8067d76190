#pragma once
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "scenario/scenario.h"

class QWidget;

// Scenario files in the desktop program: the population of sources with the
// default protocol, "Use Built In" and dsusec, in the format tarno-cli runs.

// Reads and checks a whole scenario file; on failure error is one line that
// names the file and the problem.
std::optional<Scenario> ReadScenarioFile(const QString& path, QString& error);

// The scenario to save: its sources as captured (one entry per source),
// checked as a scenario file's reader checks them, then with runs of
// identical neighbours as one entry with a count. Nothing when an entry
// would be refused (error names it).
std::optional<Scenario> ScenarioToSave(const Scenario& scenario, QString& error);
// The same as a scenario file's text.
std::optional<std::string> ScenarioFileText(const Scenario& scenario, QString& error);

// How many sources the entries make.
long long ScenarioSourceCount(const Scenario& scenario);

// The File menu's two commands on the sources in theSim and the windows
// dlg_dsadd and dlg_zoom. Every problem is shown through ShowMessage and
// leaves the population and the file on disk as they were.
class CScenarioFiles {
public:
    explicit CScenarioFiles(QWidget* parent)
        : m_parent(parent)
    {}

    // Refused during a run; asks before replacing sources that are present.
    // True when the sources were replaced.
    bool Open(const QString& path);
    // Writes a temporary file beside the target and renames it over the
    // target, so a failed save never harms the old file.
    bool Save(const QString& path);

    // The commands: the same, with the file asked for first.
    void OnOpen();
    void OnSaveAs();

    // During a run or the automation: says that a scenario cannot be opened.
    bool RefusedDuringRun();

    // Run lengths tarno-cli would use: those of the last scenario opened.
    const std::vector<double>& Runs() const { return m_runs; }
    // Where tarno-cli's generator stands when it starts the scenario's runs:
    // the scenario's seed, moved on by the draws that build its sources.
    // Nothing until a scenario is opened.
    const std::optional<uint32_t>& RunState() const { return m_runstate; }
    // The last file opened or saved, where the next file dialog starts.
    const QString& LastPath() const { return m_lastpath; }

private:
    QWidget* m_parent;
    std::vector<double> m_runs{Scenario().runs};
    std::optional<uint32_t> m_seed;
    std::optional<uint32_t> m_runstate;
    QString m_lastpath;
};
