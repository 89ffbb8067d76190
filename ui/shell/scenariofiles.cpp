#include "ui/shell/scenariofiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QSlider>

#include "automation/automationstate.h"
#include "core/simulation.h"
#include "scenario/inputfile.h"
#include "workbench/scenariosave.h"
#include "sources/random.h"
#include "ui/common/messagebox.h"
#include "ui/common/prompts.h"
#include "ui/shell/resolutiondlg.h"
#include "ui/shell/userfiles.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"

namespace {

const char* const kScenarioFilter = "Scenario files (*.json);;All files (*)";

// The cap tarno-cli applies too.
constexpr qint64 kMaxScenarioBytes = static_cast<qint64>(kMaxScenarioFileBytes);

QString SourceCount(long long n)
{
    if (n == 0) return QStringLiteral("no data sources");
    if (n == 1) return QStringLiteral("1 data source");
    return QStringLiteral("%1 data sources").arg(n);
}

// How many draws take the generator from one state to another (sources are
// built with a few draws each).
uint64_t DrawsBetween(uint32_t from, uint32_t to)
{
    CRandomGenerator g;
    g.SetState(from);
    uint64_t n = 0;
    while (g.State() != to && n < (uint64_t{1} << 32)) {
        g.Draw();
        ++n;
    }
    return n;
}

uint32_t StateAfterDraws(uint32_t state, uint64_t draws)
{
    CRandomGenerator g;
    g.SetState(state);
    for (uint64_t i = 0; i < draws; ++i) g.Draw();
    return g.State();
}

}  // namespace

bool CScenarioFiles::RefusedDuringRun()
{
    // Between two trials of the automation no run is on, but its sources are.
    if (!theSim.m_running && !theAutomation.m_active) return false;
    ShowMessage(m_parent, QStringLiteral("A scenario cannot be opened during a run. Stop the run first."),
                MessageIcon::Exclamation);
    return true;
}

std::optional<Scenario> ReadScenarioFile(const QString& path, QString& error)
{
    const std::optional<QByteArray> read =
        ReadUserFile(path, QStringLiteral("scenario file"), kMaxScenarioBytes,
                     QStringLiteral("is larger than 16 MB, far too large for a scenario file."), error);
    if (!read) return std::nullopt;
    const QByteArray& bytes = *read;
    if (bytes.trimmed().isEmpty()) {
        error = QuotedFile(path) + QStringLiteral(" is empty, not a scenario file.");
        return std::nullopt;
    }
    std::string why;
    std::optional<Scenario> scenario = ParseScenario(bytes.toStdString(), why);
    if (!scenario) {
        error = QStringLiteral("%1 is not a valid scenario: %2").arg(QuotedFile(path), QString::fromStdString(why));
        return std::nullopt;
    }
    return scenario;
}

long long ScenarioSourceCount(const Scenario& scenario)
{
    long long n = 0;
    for (const ScenarioSource& s : scenario.sources) n += s.count;
    return n;
}

std::optional<Scenario> ScenarioToSave(const Scenario& scenario, QString& error)
{
    std::string why;
    std::optional<Scenario> grouped = GroupedForSaving(scenario, why);
    if (!grouped) error = QString::fromStdString(why);
    return grouped;
}

std::optional<std::string> ScenarioFileText(const Scenario& scenario, QString& error)
{
    std::string why;
    std::optional<std::string> text = ScenarioSaveText(scenario, why);
    if (!text) error = QString::fromStdString(why);
    return text;
}

bool CScenarioFiles::Open(const QString& path)
{
    if (RefusedDuringRun()) return false;
    QString error;
    const std::optional<Scenario> scenario = ReadScenarioFile(path, error);
    if (!scenario) {
        ShowMessage(m_parent, error, MessageIcon::Exclamation);
        return false;
    }
    // The reader has refused a population above kMaxScenarioSources.
    const long long count = ScenarioSourceCount(*scenario);
    if (theSim.m_numsources > 0) {
        // The name alone: a whole path would break the question's line.
        const QString question =
            QStringLiteral("Replace the %1 present with the %2 of \"%3\"?")
                .arg(SourceCount(theSim.m_numsources), SourceCount(count), QFileInfo(path).fileName());
        if (!AskQuestion(m_parent, question)) return false;
        // A box was open: a run may have been started meanwhile.
        if (RefusedDuringRun()) return false;
    }

    theSim.RemoveAllSources();
    // Building the sources draws from the generator; tarno-cli starts the
    // scenario's runs where those draws leave a generator started at the
    // scenario's seed. The runs made from here can start there too.
    const uint32_t before = theRandom.State();
    ApplyScenario(*scenario);
    m_runstate =
        StateAfterDraws(scenario->seed.value_or(CRandomGenerator().State()), DrawsBetween(before, theRandom.State()));
    if (dlg_dsadd) {
        dlg_dsadd->m_usebuiltin = scenario->useBuiltin ? 1 : 0;
        dlg_dsadd->RefreshFromSim();
    }
    if (dlg_zoom) {
        // theSim holds the value already; the slider only has to show it.
        const QSignalBlocker quiet(dlg_zoom->m_dsusecslider);
        dlg_zoom->m_dsusecslider->setValue(theSim.m_dsusec);
    }
    m_runs = scenario->runs;
    m_seed = scenario->seed;
    m_lastpath = path;
    return true;
}

bool CScenarioFiles::Save(const QString& path)
{
    const bool builtin = dlg_dsadd && dlg_dsadd->m_usebuiltin != 0;
    Scenario scenario = CaptureScenario(builtin);
    scenario.runs = m_runs;
    scenario.seed = m_seed;
    QString error;
    std::optional<std::string> text;
    if (static_cast<long long>(scenario.sources.size()) != theSim.m_numsources)
        error = QStringLiteral("a data source is of a kind scenario files do not hold");
    else
        text = ScenarioFileText(scenario, error);
    if (!WholeSave(m_parent, path, text, QStringLiteral("The scenario was not saved: %1").arg(error),
                   QStringLiteral("The scenario could not be saved to")))
        return false;
    m_lastpath = path;
    return true;
}

void CScenarioFiles::OnOpen()
{
    // Refused before a file is asked for, and again once one is chosen.
    if (RefusedDuringRun()) return;
    const QString path = ChooseFile(m_parent, FileChoice::Open, QStringLiteral("Open Scenario"), m_lastpath,
                                    QString::fromLatin1(kScenarioFilter));
    if (!path.isEmpty()) Open(path);
}

void CScenarioFiles::OnSaveAs()
{
    const QString start = m_lastpath.isEmpty() ? QDir::homePath() + QStringLiteral("/scenario.json") : m_lastpath;
    const QString path = ChooseFile(m_parent, FileChoice::Save, QStringLiteral("Save Scenario As"), start,
                                    QString::fromLatin1(kScenarioFilter));
    if (!path.isEmpty()) Save(path);
}
