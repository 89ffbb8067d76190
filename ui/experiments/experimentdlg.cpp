/*
 * Lets the user describe an experiment (a scenario, a few run values and a table of axes to vary),
 * checks it while it is typed, and saves or runs it. Edits restart a short timer; when it fires,
 * Recount builds the experiment's JSON through ExperimentText, which joins PutScenario and
 * PutValues, and shows the task count or the first error. Saving checks once before asking for a
 * path and builds the text again for the folder chosen, since the scenario's path is written
 * relative to it. Running also clears old result files, then emits RunRequested. Setup and
 * ApplySetup carry the fields to and from JSON, faulty entries included.
 */
#include "ui/experiments/experimentdlg.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "scenario/inputfile.h"
#include "scenario/jsoninput.h"
#include "ui/common/buttonrow.h"
#include "ui/common/messagebox.h"
#include "ui/common/prompts.h"
#include "ui/experiments/experimentapi.h"
#include "ui/shell/userfiles.h"

using json = nlohmann::ordered_json;

namespace {

// The order is shared by the table headers, the text array in AddAxis and the rows that Setup
// stores. ApplySetup checks a stored row's length but not its order, so swapping columns would put
// old rows into the wrong cells. kColumns is the count and must stay last.
enum Column { kKey, kList, kFrom, kTo, kStep, kColumns };

// A range longer than this is a typing slip (a step of 0.0001 for 0.001).
constexpr long long kMaxRangeValues = 100000;

const char* const kExperimentFilter = "Experiment files (*.json);;All files (*)";
const char* const kScenarioFilter = "Scenario files (*.json);;All files (*)";

// Values of such a key stay text even when they look like numbers, so AxisValues does not pass
// them through Literal.
bool IsTextKey(const QString& key) { return AxisValueKind(key.toStdString()) == FieldKind::kText; }

// What the refusals of the reader's limits call a text read as an experiment.
const char* const kExperimentText = "an experiment";

// A typed value as JSON: a number or boolean when it reads as one, else text
// for the experiment check to refuse by name. Read under the experiment
// file's limits, so that a value nested past them or too large for a file
// is refused (an InputFault) before a tree of it is built.
json Literal(const QString& text)
{
    // "5" gives the number 5, "true" a boolean, and "abc" fails to parse and comes back as text.
    // "null" and "[1]" do parse but are neither number nor boolean, so they too come back as the
    // text typed. Only the JSON library's own errors are caught here; an InputFault passes on to
    // AxisValues or PutValues, which word it for the user.
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return json(s);
    try {
        json v = ParseLimitedJson<json>(s, kMaxExperimentBytes, kExperimentText);
        if (v.is_number() || v.is_boolean()) return v;
    } catch (const json::exception&) {
    }
    return json(s);
}

// Reads with a decimal point whatever the user's locale is. The finite check turns away "inf" and
// "nan", which would otherwise count as numbers and upset the range arithmetic in AxisValues.
bool ReadDouble(const QString& text, double& v)
{
    bool ok = false;
    v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v);
}

// A range's value, rid of the noise of binary steps: 0.1 × 3 is 0.3 here.
double Tidy(double v)
{
    // Twelve significant digits with sign, point and exponent take about 20 characters, so 40 is
    // ample. Both calls follow the same C locale, so the decimal mark written is the one read
    // back.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return std::strtod(buf, nullptr);
}

}  // namespace

// Returns nothing and sets error when the text breaks a limit or is not JSON. Both callers turn
// that into a null value with value_or, so their single is_object test covers a failed read as
// well as JSON of the wrong shape.
std::optional<json> ReadLimitedJson(const std::string& text, std::string& error)
{
    return CatchInputFaults<json>(kExperimentText, 300, error, [&]() -> std::optional<json> {
        try {
            return ParseLimitedJson<json>(text, kMaxExperimentBytes, kExperimentText);
        } catch (const json::exception& e) {
            error = QuoteForMessage("not valid JSON: " + JsonFaultText(e), 300);
            return std::nullopt;
        }
    });
}

// The list is built once, on the first call, and shared afterwards. Its order matters beyond
// display: OnAddAxis offers the first key not yet in the table, so a first new axis gets
// default_protocol and the next lambda_scale.
const QStringList& ExperimentAxisKeys()
{
    // The keys most often varied first, then the rest in the library's order.
    static const QStringList keys = [] {
        QStringList k = {QStringLiteral("default_protocol"), QStringLiteral("lambda_scale"), QStringLiteral("lambda"),
                         QStringLiteral("count")};
        // The four keys placed first are among those skipped here, so that no key is offered
        // twice.
        for (const std::string& key : AxisKeyNames())
            if (!k.contains(QString::fromStdString(key))) k << QString::fromStdString(key);
        return k;
    }();
    return keys;
}

// Turns one axis row into a JSON array, from either the list or the range. A row with neither
// gives an empty array, not an error, because the later check of the whole experiment reports it.
// On failure the result is empty and error holds a phrase without the axis's name, which PutValues
// puts in front.
std::optional<json> AxisValues(const QString& key, const QString& list, const QString& from, const QString& to,
                               const QString& step, QString& error)
{
    const bool hasList = !list.trimmed().isEmpty();
    // One filled range cell is enough to count as a range, so a stray step beside a list is
    // refused instead of being silently ignored.
    const bool hasRange = !from.trimmed().isEmpty() || !to.trimmed().isEmpty() || !step.trimmed().isEmpty();
    json values = json::array();
    if (hasList && hasRange) {
        error = QStringLiteral("give the values as a list or as from, to and step, not both");
        return std::nullopt;
    }
    if (hasList) {
        const QString t = list.trimmed();
        // One comma makes commas the separator: "1,,2" then keeps its blank middle part for the
        // check to judge. Without a comma, runs of white space separate, so "1  2 3" is three
        // values and no blank ones arise.
        const QStringList parts = t.contains(QLatin1Char(','))
                                      ? t.split(QLatin1Char(','))
                                      : t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        try {
            for (QString p : parts) {
                p = p.trimmed();
                if (IsTextKey(key)) {
                    // Quotes typed around a text value are dropped, as they are not part of it.
                    // The length test leaves a lone quote mark alone, since that one character
                    // both starts and ends the text.
                    if (p.size() >= 2 && p.startsWith(QLatin1Char('"')) && p.endsWith(QLatin1Char('"')))
                        p = p.mid(1, p.size() - 2);
                    values.push_back(p.toStdString());
                } else {
                    values.push_back(Literal(p));
                }
            }
        } catch (const InputFault& f) {
            error = QString::fromStdString(f.message);
            return std::nullopt;
        }
        return values;
    }
    if (!hasRange) return values;  // no values: the experiment check names the axis
    double f = 0, t = 0, s = 0;
    const QString* texts[3] = {&from, &to, &step};
    double* nums[3] = {&f, &t, &s};
    const char* names[3] = {"from", "to", "step"};
    // Stops at the first faulty cell, so the message names one field. After the loop f, t and s
    // are all finite.
    for (int i = 0; i < 3; ++i) {
        if (texts[i]->trimmed().isEmpty()) {
            error = QStringLiteral("a range needs from, to and step; %1 is missing").arg(QLatin1String(names[i]));
            return std::nullopt;
        }
        if (!ReadDouble(*texts[i], *nums[i])) {
            error = QStringLiteral("%1 \"%2\" is not a number").arg(QLatin1String(names[i]), texts[i]->trimmed());
            return std::nullopt;
        }
    }
    // From equal to to is allowed and gives one value. The step must be above 0 because it is the
    // divisor below.
    if (!(s > 0) || t < f) {
        error = QStringLiteral("a range needs a step above 0 and to at or above from");
        return std::nullopt;
    }
    // The last value counts when it is within a rounding error of `to`.
    const double n = std::floor((t - f) / s * (1 + 1e-12) + 1e-9) + 1;
    // n is compared while still a double, so a huge or infinite count is refused before the cast
    // to an integer, which could not hold it. For 0 to 0.3 by 0.1 the quotient is just under 3;
    // the small allowance lifts it over, floor gives 3 and n is 4.
    if (n > kMaxRangeValues) {
        error = QStringLiteral("the range has more than %1 values").arg(kMaxRangeValues);
        return std::nullopt;
    }
    // Each value is worked out from the start, not by adding the step repeatedly, so rounding
    // errors do not pile up along the range. For 0 to 0.3 by 0.1 this yields 0, 0.1, 0.2 and 0.3.
    for (long long i = 0; i < static_cast<long long>(n); ++i) values.push_back(Tidy(f + static_cast<double>(i) * s));
    return values;
}

// The results lie beside the experiment file and share its name. Only the last suffix is dropped:
// "a.v2.json" gives "a.v2.raw.jsonl" and "a.v2.summary.csv".
ExperimentJob JobFor(const QString& experimentPath)
{
    const QFileInfo info(experimentPath);
    const QString base = info.dir().filePath(info.completeBaseName());
    return {experimentPath, base + QStringLiteral(".raw.jsonl"), base + QStringLiteral(".summary.csv")};
}

// The three radio buttons share the group box as parent, which makes them exclude each other even
// though one sits in a nested layout. The Browse button is handed back for the constructor to
// connect.
QGroupBox* CExperimentDlg::ScenarioBox(QPushButton*& browse)
{
    auto* scenarioBox = new QGroupBox(QStringLiteral("Scenario"), this);
    m_screen = new QRadioButton(QStringLiteral("The data sources on screen"), scenarioBox);
    m_file = new QRadioButton(QStringLiteral("A scenario file:"), scenarioBox);
    m_saved = new QRadioButton(QStringLiteral("The scenario saved in the experiment file opened"), scenarioBox);
    // Offered only once there is an inline scenario to go with it; LoadFrom and ApplySetup show or
    // hide it.
    m_saved->setVisible(false);
    m_screen->setChecked(true);
    m_scenariopath = new QLineEdit(scenarioBox);
    browse = new QPushButton(QStringLiteral("Browse..."), scenarioBox);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file);
    fileRow->addWidget(m_scenariopath, 1);
    fileRow->addWidget(browse);
    auto* scenarioLayout = new QVBoxLayout(scenarioBox);
    scenarioLayout->addWidget(m_screen);
    scenarioLayout->addLayout(fileRow);
    scenarioLayout->addWidget(m_saved);
    return scenarioBox;
}

QGroupBox* CExperimentDlg::AxesBox(QPushButton*& add, QPushButton*& remove, QPushButton*& up, QPushButton*& down)
{
    auto* axesBox =
        new QGroupBox(QStringLiteral("Axes (outermost first): a list of values, or from, to and step"), this);
    m_axes = new QTableWidget(0, kColumns, axesBox);
    m_axes->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Values"), QStringLiteral("From"),
                                       QStringLiteral("To"), QStringLiteral("Step")});
    m_axes->horizontalHeader()->setSectionResizeMode(kList, QHeaderView::Stretch);
    m_axes->setColumnWidth(kKey, 150);
    for (int c = kFrom; c <= kStep; ++c) m_axes->setColumnWidth(c, 60);
    m_axes->verticalHeader()->setVisible(false);
    m_axes->setSelectionBehavior(QAbstractItemView::SelectRows);
    add = new QPushButton(QStringLiteral("Add Axis"), axesBox);
    remove = new QPushButton(QStringLiteral("Remove"), axesBox);
    up = new QPushButton(QStringLiteral("Move Up"), axesBox);
    down = new QPushButton(QStringLiteral("Move Down"), axesBox);
    auto* axisButtons = new QVBoxLayout;
    for (QPushButton* b : {add, remove, up, down}) axisButtons->addWidget(b);
    axisButtons->addStretch(1);
    auto* axesLayout = new QHBoxLayout(axesBox);
    axesLayout->addWidget(m_axes, 1);
    axesLayout->addLayout(axisButtons);
    return axesBox;
}

// The widgets are built and given their starting values before anything is connected, because
// Changed uses m_recount, which is made late. The closing Recount reads the fields directly, so it
// has to come after all of them exist.
CExperimentDlg::CExperimentDlg(ScenarioProvider screenScenario, QWidget* parent)
    : QDialog(parent, Qt::Tool),
      m_screenscenario(std::move(screenScenario))
{
    setWindowTitle(QStringLiteral("New Experiment"));
    setObjectName(QStringLiteral("dlg_experiment"));

    QPushButton* browse = nullptr;
    QGroupBox* scenarioBox = ScenarioBox(browse);
    m_length = new QLineEdit(this);
    m_length->setPlaceholderText(QStringLiteral("the scenario's first run"));
    m_replications = new QLineEdit(QStringLiteral("5"), this);
    m_seed = new QLineEdit(QStringLiteral("1"), this);
    // A shared lab machine may not be the experiment's alone.
    const int cores = std::max(1, QThread::idealThreadCount());
    m_workers = new QSpinBox(this);
    m_workers->setRange(1, cores);
    m_workers->setValue(cores);
    m_workers->setSuffix(QStringLiteral(" of %1 cores").arg(cores));
    m_workers->setToolTip(QStringLiteral("How many tasks run at once (tarno-cli sweep --jobs)"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Run length (ms):"), m_length);
    form->addRow(QStringLiteral("Replications:"), m_replications);
    form->addRow(QStringLiteral("Seed:"), m_seed);
    form->addRow(QStringLiteral("Workers:"), m_workers);

    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* up = nullptr;
    QPushButton* down = nullptr;
    QGroupBox* axesBox = AxesBox(add, remove, up, down);

    m_tasklabel = new QLabel(this);
    m_tasklabel->setObjectName(QStringLiteral("tasks"));
    m_tasklabel->setWordWrap(true);
    m_openbutton = new QPushButton(QStringLiteral("Open..."), this);
    m_openbutton->setToolTip(QStringLiteral("Fill the fields from a saved experiment file"));
    m_savebutton = new QPushButton(QStringLiteral("Save..."), this);
    m_runbutton = new QPushButton(QStringLiteral("Run..."), this);
    m_runbutton->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    QHBoxLayout* buttons = ButtonRow(m_tasklabel, {m_openbutton, m_savebutton, m_runbutton, close});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scenarioBox);
    layout->addLayout(form);
    layout->addWidget(axesBox, 1);
    layout->addLayout(buttons);
    resize(640, 420);

    // Each change restarts the 200 ms wait, so a burst of typing costs one check of the
    // experiment, not one per key press.
    m_recount = new QTimer(this);
    m_recount->setSingleShot(true);
    m_recount->setInterval(200);
    connect(m_recount, &QTimer::timeout, this, &CExperimentDlg::Recount);

    connect(browse, &QPushButton::clicked, this, &CExperimentDlg::OnBrowse);
    connect(add, &QPushButton::clicked, this, &CExperimentDlg::OnAddAxis);
    connect(remove, &QPushButton::clicked, this, &CExperimentDlg::OnRemoveAxis);
    connect(up, &QPushButton::clicked, this, [this] { OnMoveAxis(-1); });
    connect(down, &QPushButton::clicked, this, [this] { OnMoveAxis(1); });
    connect(m_openbutton, &QPushButton::clicked, this, &CExperimentDlg::OnOpen);
    connect(m_savebutton, &QPushButton::clicked, this, &CExperimentDlg::OnSave);
    connect(m_runbutton, &QPushButton::clicked, this, &CExperimentDlg::OnRun);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    for (QLineEdit* e : {m_scenariopath, m_length, m_replications, m_seed})
        connect(e, &QLineEdit::textChanged, this, &CExperimentDlg::Changed);
    // The buttons exclude each other, so a switch to or from m_file also toggles one of these two,
    // and m_file needs no connection of its own.
    connect(m_screen, &QRadioButton::toggled, this, &CExperimentDlg::Changed);
    connect(m_saved, &QRadioButton::toggled, this, &CExperimentDlg::Changed);
    // The worker count is not part of the experiment's text; it is connected so that Recount emits
    // SetupChanged for it too.
    connect(m_workers, &QSpinBox::valueChanged, this, &CExperimentDlg::Changed);
    connect(m_axes, &QTableWidget::itemChanged, this, &CExperimentDlg::Changed);
    // textEdited fires for typing but not for setText, so filling the path from code, as
    // ApplySetup does, leaves the chosen source alone.
    connect(m_scenariopath, &QLineEdit::textEdited, this, [this] { m_file->setChecked(true); });
    Recount();
}

// The key column holds a combo box and the other columns hold items, so they are read in different
// ways. A cell with nothing in it reads as empty text.
QString CExperimentDlg::Cell(int row, int column) const
{
    if (column == kKey) {
        const auto* box = qobject_cast<QComboBox*>(m_axes->cellWidget(row, kKey));
        return box ? box->currentText().trimmed() : QString();
    }
    const QTableWidgetItem* item = m_axes->item(row, column);
    return item ? item->text() : QString();
}

int CExperimentDlg::AxisCount() const { return m_axes->rowCount(); }

// Appends a row and returns its index. The table's signals are held back while the cells are
// filled, and one Changed call at the end stands for them all. The combo box is connected after
// its text is set, for the same reason.
int CExperimentDlg::AddAxis(const QString& key, const QString& list, const QString& from, const QString& to,
                            const QString& step)
{
    const QSignalBlocker quiet(m_axes);
    const int row = m_axes->rowCount();
    m_axes->insertRow(row);
    auto* box = new QComboBox(m_axes);
    box->setEditable(true);
    box->addItems(ExperimentAxisKeys());
    box->setCurrentText(key);
    connect(box, &QComboBox::currentTextChanged, this, &CExperimentDlg::Changed);
    m_axes->setCellWidget(row, kKey, box);
    const QString texts[] = {list, from, to, step};
    // The texts start at the Values column, hence the shift: kList is 1 and takes texts[0]. Even
    // blank cells get an item, which OnMoveAxis and the editItem call in OnAddAxis rely on.
    for (int c = kList; c < kColumns; ++c) m_axes->setItem(row, c, new QTableWidgetItem(texts[c - kList]));
    Changed();
    return row;
}

void CExperimentDlg::OnAddAxis()
{
    // Offer the first key not yet used.
    QString key;
    for (const QString& k : ExperimentAxisKeys()) {
        bool used = false;
        for (int r = 0; r < m_axes->rowCount(); ++r) used = used || Cell(r, kKey) == k;
        if (!used) {
            key = k;
            break;
        }
    }
    // If all the offered keys are in use, key is still empty here and the row opens with a blank
    // key for the user to fill.
    const int row = AddAxis(key, QString());
    m_axes->setCurrentCell(row, kList);
    m_axes->editItem(m_axes->item(row, kList));
}

void CExperimentDlg::OnRemoveAxis()
{
    const int row = m_axes->currentRow();
    if (row < 0) return;
    m_axes->removeRow(row);
    Changed();
}

// Moves the current axis by one place, -1 being up. The order counts because the first row is the
// outermost axis. At either end of the table, or with no current row, nothing happens.
void CExperimentDlg::OnMoveAxis(int by)
{
    const int row = m_axes->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= m_axes->rowCount()) return;
    // Swap the texts; the key boxes stay where they are.
    const QSignalBlocker quiet(m_axes);
    // The boxes and items are used without a null check because AddAxis gives each row it makes a
    // full set.
    auto* a = qobject_cast<QComboBox*>(m_axes->cellWidget(row, kKey));
    auto* b = qobject_cast<QComboBox*>(m_axes->cellWidget(to, kKey));
    const QString key = a->currentText();
    a->setCurrentText(b->currentText());
    b->setCurrentText(key);
    for (int c = kList; c < kColumns; ++c) {
        const QString t = m_axes->item(row, c)->text();
        m_axes->item(row, c)->setText(m_axes->item(to, c)->text());
        m_axes->item(to, c)->setText(t);
    }
    // The selection follows the axis, so pressing the button again moves the same one further.
    m_axes->setCurrentCell(to, m_axes->currentColumn());
    Changed();
}

void CExperimentDlg::OnBrowse()
{
    const QString path = ChooseFile(this, FileChoice::Open, QStringLiteral("Scenario of the Experiment"),
                                    m_scenariopath->text(), QString::fromLatin1(kScenarioFilter));
    if (path.isEmpty()) return;
    m_scenariopath->setText(path);
    // Needed here because setText does not raise the textEdited signal that selects this button
    // for typing.
    m_file->setChecked(true);
}

void CExperimentDlg::Changed() { m_recount->start(); }

// Leaves the scenario in one of two places: in screen for the sources on screen, or under
// "scenario" in j for the other two choices. ExperimentText has to handle both. An empty saveDir
// means that no target is known yet, and the path then stays absolute.
bool CExperimentDlg::PutScenario(json& j, std::optional<Scenario>& screen, const QString& saveDir, QString& error)
{
    // The scenario of the sources on screen is checked as it is; the file
    // holds it inline.
    if (m_screen->isChecked()) {
        screen = m_screenscenario ? m_screenscenario(error) : std::nullopt;
        if (!screen) {
            if (error.isEmpty()) error = QStringLiteral("there are no data sources on screen");
            error = QStringLiteral("scenario: %1").arg(error);
            return false;
        }
    } else if (m_saved->isChecked()) {
        j["scenario"] = m_savedscenario;
    } else {
        const QString path = m_scenariopath->text().trimmed();
        if (path.isEmpty()) {
            error = QStringLiteral("scenario: no scenario file is named");
            return false;
        }
        // Checked as an absolute path; written relative to the experiment
        // file, so the two can move together.
        const QString absolute = QFileInfo(path).absoluteFilePath();
        j["scenario"] = absolute.toStdString();
        // With saveDir "/home/u/exp", the scenario "/home/u/net/a.json" is written as
        // "../net/a.json".
        if (!saveDir.isEmpty()) j["scenario"] = QDir(saveDir).relativeFilePath(absolute).toStdString();
    }
    return true;
}

bool CExperimentDlg::PutValues(json& j, QString& error)
{
    const std::pair<const char*, const QLineEdit*> fields[] = {
        {"length", m_length}, {"replications", m_replications}, {"seed", m_seed}};
    for (const auto& [key, edit] : fields) {
        // A blank field is left out of the JSON altogether, so the experiment's default applies
        // instead of an empty value being refused.
        if (edit->text().trimmed().isEmpty()) continue;
        try {
            j[key] = Literal(edit->text());
        } catch (const InputFault& f) {
            error = QStringLiteral("%1: %2").arg(QLatin1String(key), QString::fromStdString(f.message));
            return false;
        }
    }
    json vary = json::array();
    for (int r = 0; r < m_axes->rowCount(); ++r) {
        const QString key = Cell(r, kKey);
        QString why;
        const std::optional<json> values =
            AxisValues(key, Cell(r, kList), Cell(r, kFrom), Cell(r, kTo), Cell(r, kStep), why);
        if (!values) {
            // The row number counts from 0, matching the entry's index in the "vary" list. The key
            // and the reason go in with one arg call, so a percent sign typed in the key is not
            // taken for a placeholder.
            error = QStringLiteral("vary[%1] (%2): %3").arg(r).arg(key, why);
            return false;
        }
        // Each inner pair begins with a string, which makes the JSON library build an object here
        // and not an array of arrays.
        vary.push_back({{"key", key.toStdString()}, {"values", *values}});
    }
    j["vary"] = vary;
    return true;
}

// Builds and checks the experiment, returning the text to write, or nothing with error set. An
// empty saveDir serves for checking alone; SaveTo passes the real folder. When tasks is given it
// is set as soon as the check passes, before the text is made, so it means something only when
// text is returned.
std::optional<std::string> CExperimentDlg::ExperimentText(const QString& saveDir, QString& error, uint64_t* tasks)
{
    std::optional<Scenario> screen;
    json j;
    if (!PutScenario(j, screen, saveDir, error) || !PutValues(j, error)) return std::nullopt;

    // The check the experiment file gets from tarno-cli, on the values themselves.
    std::string why;
    const std::string base = saveDir.isEmpty() ? std::string() : saveDir.toStdString();
    // The check gets the same folder that the scenario's path was made relative to. A scenario
    // from the screen is passed as an object, since j does not hold it at this point.
    const std::optional<Experiment> experiment =
        ExperimentFromJson(nlohmann::json(j), base, why, screen ? &*screen : nullptr);
    if (!experiment) {
        error = QString::fromStdString(why);
        return std::nullopt;
    }
    if (tasks) *tasks = TaskCount(*experiment);
    try {
        std::string text;
        if (screen) {
            json file;
            // This JSON type keeps the order of insertion, so putting the scenario in first makes
            // it lead the file, with the run values and axes after it.
            file["scenario"] = ScenarioJson<json>(*screen);
            for (auto it = j.begin(); it != j.end(); ++it) file[it.key()] = it.value();
            text = file.dump(2) + "\n";
        } else {
            text = j.dump(2) + "\n";
        }
        // What tarno-cli would refuse to read is not written.
        CheckJsonSize(text.size(), kMaxExperimentBytes, "an experiment file");
        return text;
    } catch (const InputFault& f) {
        error = QStringLiteral("the experiment is %1").arg(QString::fromStdString(f.message));
    } catch (const nlohmann::json::exception&) {
        // The JSON writer refuses text that is not UTF-8.
        error = QStringLiteral("scenario: a protocol name is not valid text");
    }
    return std::nullopt;
}

void CExperimentDlg::Recount()
{
    // Direct calls, such as those after loading, make a waiting timer run pointless, so it is
    // cancelled.
    m_recount->stop();
    QString error;
    uint64_t tasks = 0;
    if (ExperimentText(QString(), error, &tasks)) {
        m_tasklabel->setStyleSheet(QString());
        m_tasklabel->setText(QStringLiteral("%1 task%2").arg(tasks).arg(tasks == 1 ? "" : "s"));
    } else {
        m_tasklabel->setStyleSheet(QStringLiteral("color: #b00000"));
        m_tasklabel->setText(error);
    }
    // Sent for invalid entries as well, so that a half-typed setup also counts as a change.
    emit SetupChanged();
}

bool CExperimentDlg::SaveTo(const QString& path)
{
    QString error;
    // The experiment would take the place of the scenario it names.
    const QString scenario = QFileInfo(m_scenariopath->text().trimmed()).canonicalFilePath();
    // A path that does not exist has an empty canonical path. Without the isEmpty test, a missing
    // scenario and a new target would compare as equal and the save would be refused.
    if (m_file->isChecked() && !scenario.isEmpty() && QFileInfo(path).canonicalFilePath() == scenario) {
        ShowMessage(this,
                    QStringLiteral("%1 is the experiment's scenario; save the experiment under another name.")
                        .arg(QuotedFile(path)),
                    MessageIcon::Exclamation);
        return false;
    }
    // Must come before the WholeSave call, whose message is built from the error set here.
    const std::optional<std::string> text = ExperimentText(QFileInfo(path).absolutePath(), error);
    if (!WholeSave(this, path, text, QStringLiteral("The experiment is not valid: %1").arg(error),
                   QStringLiteral("The experiment could not be saved to")))
        return false;
    m_lastpath = path;
    return true;
}

// Takes only a file that passes the full experiment check and names its scenario by path, unlike
// LoadFrom, which fills the fields from faulty files too. The file is read twice: once as a
// checked experiment, once as plain JSON to see whether "length" was written.
bool CExperimentDlg::Load(const QString& path)
{
    std::string error, text;
    const std::optional<Experiment> x = ReadExperimentFile(path.toStdString(), error);
    json j;
    if (x && ReadInputFile(path.toStdString(), kMaxExperimentBytes, text, error))
        j = ReadLimitedJson(text, error).value_or(json());
    // j becomes an object only if x was read, so this one test covers both reads, and x can be
    // used freely below it.
    if (!j.is_object()) {
        ShowMessage(this, QString::fromStdString(error), MessageIcon::Exclamation);
        return false;
    }
    if (x->scenarioPath.empty()) {
        ShowMessage(
            this,
            QStringLiteral("%1 holds its scenario inline; New Experiment takes a scenario file.").arg(QuotedFile(path)),
            MessageIcon::Exclamation);
        return false;
    }
    // What the file leaves out stays out, so its defaults hold.
    const auto written = [&](const char* key) {
        return j.contains(key) ? QString::fromStdString(j[key].dump()) : QString();
    };
    m_file->setChecked(true);
    m_scenariopath->setText(QFileInfo(QString::fromStdString(x->scenarioPath)).absoluteFilePath());
    m_length->setText(written("length"));
    m_replications->setText(QString::number(x->replications));
    m_seed->setText(QString::number(x->seed));
    while (m_axes->rowCount() > 0) m_axes->removeRow(0);
    for (const ExperimentAxis& a : x->axes) {
        QStringList values;
        for (const nlohmann::json& v : a.values)
            values << QString::fromStdString(v.is_string() ? v.get<std::string>() : v.dump());
        // Joined with commas, which AxisValues splits on, so the values come back out of the cell
        // one by one.
        AddAxis(QString::fromStdString(a.key), values.join(QStringLiteral(", ")));
    }
    // The next save is offered under the same file name but in the home folder, not where the file
    // was read.
    m_lastpath = QDir::home().filePath(QFileInfo(path).fileName());
    Recount();
    return true;
}

QString CExperimentDlg::ChooseExperimentPath()
{
    const QString start = m_lastpath.isEmpty() ? QDir::homePath() + QStringLiteral("/experiment.json") : m_lastpath;
    return ChooseFile(this, FileChoice::Save, QStringLiteral("Save Experiment As"), start,
                      QString::fromLatin1(kExperimentFilter));
}

QString CExperimentDlg::CheckAndChoosePath()
{
    // Checked before a file is asked for, so a bad value costs no dialog.
    QString error;
    if (!ExperimentText(QString(), error)) {
        ShowMessage(this, QStringLiteral("The experiment is not valid: %1").arg(error), MessageIcon::Exclamation);
        return QString();
    }
    return ChooseExperimentPath();
}

void CExperimentDlg::OnSave()
{
    const QString path = CheckAndChoosePath();
    if (!path.isEmpty()) SaveTo(path);
}

void CExperimentDlg::OnRun()
{
    const QString path = CheckAndChoosePath();
    if (path.isEmpty()) return;
    const ExperimentJob job = JobFor(path);
    // tarno-cli never overwrites raw lines; replacing them is the user's call.
    for (const QString& f : {job.raw, job.summary}) {
        if (!QFileInfo::exists(f)) continue;
        // Both questions come before anything is written, so a refusal leaves the experiment file
        // and the old results untouched.
        if (!AskQuestion(this, QStringLiteral("%1 exists already. Replace it?").arg(QuotedFile(f)))) return;
    }
    // Saving precedes the removal below, so a failed save does not cost the user the earlier
    // results.
    if (!SaveTo(path)) return;
    for (const QString& f : {job.raw, job.summary}) {
        if (QFileInfo::exists(f) && !QFile::remove(f)) {
            ShowMessage(this, QStringLiteral("%1 could not be removed.").arg(QuotedFile(f)), MessageIcon::Exclamation);
            return;
        }
    }
    emit RunRequested(job);
}

// ---------------------------------------------------------------- files and memory

namespace {

// A JSON value as the user would type it in a field.
QString FieldText(const json& v)
{
    // Strings lose their JSON quotes, so aloha appears as a plain word, while numbers and booleans
    // appear as JSON writes them, the form Literal reads back.
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

// [0.1, 0.2] becomes "0.1, 0.2". Anything that is not a list goes in as a single text, leaving it
// to the field check to judge.
QString ValuesText(const json& values)
{
    QStringList parts;
    if (values.is_array())
        for (const json& v : values) parts << FieldText(v);
    else
        parts << FieldText(values);
    return parts.join(QStringLiteral(", "));
}

}  // namespace

void CExperimentDlg::OnOpen()
{
    const QString start = m_lastpath.isEmpty() ? QDir::homePath() : m_lastpath;
    const QString path = ChooseFile(this, FileChoice::Open, QStringLiteral("Open Experiment"), start,
                                    QString::fromLatin1(kExperimentFilter));
    if (!path.isEmpty()) LoadFrom(path);
}

// Refuses only what cannot be spread over the fields: an unreadable file, text that is not a JSON
// object, or a "vary" that is not a list. Other faults are loaded and then reported by Recount.
// The fields are untouched until those tests have passed.
bool CExperimentDlg::LoadFrom(const QString& path)
{
    QString error;
    const std::optional<QByteArray> bytes =
        ReadUserFile(path, QStringLiteral("experiment file"), static_cast<qint64>(kMaxExperimentBytes),
                     QStringLiteral("is larger than 16 MB, far too large for an experiment file."), error);
    json j;
    if (bytes) {
        std::string why;
        j = ReadLimitedJson(bytes->toStdString(), why).value_or(json());
        if (!why.empty())
            error =
                QStringLiteral("%1 is not an experiment file: %2.").arg(QuotedFile(path), QString::fromStdString(why));
        // Testing error first keeps the earliest fault as the message. It also means that "vary"
        // is looked up only once j is known to be an object.
        if (error.isEmpty() && !j.is_object())
            error = QStringLiteral("%1 is not an experiment file: it is not a JSON object.").arg(QuotedFile(path));
        if (error.isEmpty() && j.contains("vary") && !j["vary"].is_array())
            error = QStringLiteral("%1 is not an experiment file: \"vary\" is not a list.").arg(QuotedFile(path));
    }
    if (!error.isEmpty()) {
        ShowMessage(this, error, MessageIcon::Exclamation);
        return false;
    }
    // What the file holds goes into the fields as it is; the check of the
    // fields then says what is wrong with it, as it does for typing.
    const QSignalBlocker quiet(m_axes);
    const json scenario = j.value("scenario", json());
    // Cleared first, so that an inline scenario from a file opened earlier does not linger when
    // this one names a path.
    m_savedscenario = json();
    m_saved->setVisible(scenario.is_object());
    if (scenario.is_object()) {
        m_savedscenario = scenario;
        m_saved->setChecked(true);
    } else {
        QString file = scenario.is_string() ? QString::fromStdString(scenario.get<std::string>()) : QString();
        // A relative name counts from the experiment file's folder: "../net/s.json" in
        // "/home/u/exp/a.json" ends up as "/home/u/net/s.json" after cleaning.
        if (!file.isEmpty() && QFileInfo(file).isRelative()) file = QFileInfo(path).dir().filePath(file);
        m_scenariopath->setText(file.isEmpty() ? QString() : QDir::cleanPath(file));
        m_file->setChecked(true);
    }
    m_length->setText(j.contains("length") ? FieldText(j["length"]) : QString());
    m_replications->setText(j.contains("replications") ? FieldText(j["replications"]) : QString());
    m_seed->setText(j.contains("seed") ? FieldText(j["seed"]) : QString());
    m_axes->setRowCount(0);
    for (const json& axis : j.value("vary", json::array())) {
        const bool object = axis.is_object();
        const QString key = object && axis.contains("key") ? FieldText(axis["key"]) : QString();
        // An entry that is not an object still gets a row, with blank cells, so row numbers in
        // later messages match positions in the file's list.
        AddAxis(key, object && axis.contains("values") ? ValuesText(axis["values"]) : QString());
    }
    m_lastpath = path;
    Recount();
    return true;
}

// Stores the fields as typed, valid or not, so unfinished work survives. The inline scenario is
// kept even while another source is chosen, so the user can still switch back to it.
json CExperimentDlg::Setup() const
{
    json setup;
    setup["source"] = m_screen->isChecked() ? "screen" : m_saved->isChecked() ? "saved" : "file";
    setup["scenario_path"] = m_scenariopath->text().toStdString();
    if (m_savedscenario.is_object()) setup["saved_scenario"] = m_savedscenario;
    setup["length"] = m_length->text().toStdString();
    setup["replications"] = m_replications->text().toStdString();
    setup["seed"] = m_seed->text().toStdString();
    setup["workers"] = m_workers->value();
    json axes = json::array();
    for (int r = 0; r < m_axes->rowCount(); ++r) {
        json row = json::array();
        for (int c = 0; c < kColumns; ++c) row.push_back(Cell(r, c).toStdString());
        axes.push_back(row);
    }
    setup["axes"] = axes;
    setup["last_path"] = m_lastpath.toStdString();
    return setup;
}

// The reverse of Setup. Missing or wrongly typed text entries become blank, and a setup that is
// not an object changes nothing.
void CExperimentDlg::ApplySetup(const json& setup)
{
    if (!setup.is_object()) return;
    const auto text = [&](const char* key) {
        const auto it = setup.find(key);
        return it != setup.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    const QSignalBlocker quiet(m_axes);
    m_savedscenario =
        setup.contains("saved_scenario") && setup["saved_scenario"].is_object() ? setup["saved_scenario"] : json();
    m_saved->setVisible(m_savedscenario.is_object());
    m_scenariopath->setText(text("scenario_path"));
    const QString source = text("source");
    // "saved" counts only if its scenario came along, which is why m_savedscenario is set earlier.
    // Otherwise the choice falls back to the sources on screen.
    if (source == QLatin1String("saved") && m_savedscenario.is_object())
        m_saved->setChecked(true);
    else if (source == QLatin1String("file"))
        m_file->setChecked(true);
    else
        m_screen->setChecked(true);
    m_length->setText(text("length"));
    m_replications->setText(text("replications"));
    m_seed->setText(text("seed"));
    if (setup.contains("workers") && setup["workers"].is_number_integer())
        m_workers->setValue(setup["workers"].get<int>());  // kept within the cores there are
    m_axes->setRowCount(0);
    for (const json& row : setup.value("axes", json::array())) {
        // A row of another length cannot be matched to the columns, so it is passed over and the
        // rest still load.
        if (!row.is_array() || row.size() != kColumns) continue;
        QString cells[kColumns];
        for (int c = 0; c < kColumns; ++c)
            cells[c] = row[c].is_string() ? QString::fromStdString(row[c].get<std::string>()) : QString();
        AddAxis(cells[kKey], cells[kList], cells[kFrom], cells[kTo], cells[kStep]);
    }
    // Set before Recount, which emits SetupChanged at once; a listener that calls Setup then gets
    // the complete new state.
    m_lastpath = text("last_path");
    Recount();
}
