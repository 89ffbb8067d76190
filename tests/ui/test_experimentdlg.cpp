// New Experiment: what the dialog builds is what the experiment file's own
// check accepts, a bad value is one message and writes nothing, and the task
// count follows the values.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "ui/common/messagebox.h"
#include "ui/experiments/experimentapi.h"
#include "ui/experiments/experimentdlg.h"

namespace {

const char* const kScreen = R"({"default_protocol": "aloha", "runs": [20000],
  "sources": [{"type": "poisson", "count": 4, "lambda": 0.002, "slotted": true}]})";

// The sources on screen, as the dialog is given them.
std::optional<Scenario> Screen(QString&)
{
    std::string error;
    return ParseScenario(kScreen, error);
}

class ExperimentDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageSink([this](const QString& text) { messages << text; });
        dlg = std::make_unique<CExperimentDlg>(Screen);
    }
    void TearDown() override { SetMessageSink(nullptr); }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    QStringList messages;
    std::unique_ptr<CExperimentDlg> dlg;
};

TEST_F(ExperimentDialog, CountsTasksAndSavesAFileTheSweepReads)
{
    dlg->AddAxis("default_protocol", "aloha, fhop, vcfhop");
    dlg->AddAxis("lambda_scale", "", "0.5", "2", "0.5");
    dlg->ReplicationsEdit()->setText("5");
    dlg->Recount();
    EXPECT_EQ(dlg->TaskLabel()->text(), "60 tasks");

    ASSERT_TRUE(dlg->SaveTo(Path("inline.json")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    std::string error;
    const auto x = ReadExperimentFile(Path("inline.json").toStdString(), error);
    ASSERT_TRUE(x) << error;
    EXPECT_EQ(TaskCount(*x), 60u);
    ASSERT_EQ(x->axes.size(), 2u);
    // The range's values are the decimals typed, not their binary sums.
    EXPECT_EQ(nlohmann::json(x->axes[1].values).dump(), "[0.5,1.0,1.5,2.0]");
    EXPECT_EQ(x->scenario.sources.size(), 1u);

    // A scenario file is written as a path relative to the experiment.
    QDir().mkpath(Path("scen"));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(TARNO_EXAMPLES) + "/slotted-aloha.json", Path("scen/s.json")));
    dlg->FileButton()->setChecked(true);
    dlg->ScenarioPath()->setText(Path("scen/s.json"));
    ASSERT_TRUE(dlg->SaveTo(Path("byfile.json")));
    QFile f(Path("byfile.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(nlohmann::json::parse(f.readAll().toStdString())["scenario"], "scen/s.json");
    ASSERT_TRUE(ReadExperimentFile(Path("byfile.json").toStdString(), error)) << error;

    // Saving over the scenario it names is refused, and the scenario stays.
    EXPECT_FALSE(dlg->SaveTo(Path("scen/../scen/s.json")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(LoadScenarioFile(Path("scen/s.json").toStdString(), error)) << error;
}

TEST_F(ExperimentDialog, ABadValueIsOneMessageAndNothingIsWritten)
{
    // An axis that is wrong, with five replications, seed 1 and the
    // scenario's length, or a run field that is wrong under a good axis.
    struct AxisCase {
        const char* name;
        const char* key;
        const char* list;
        const char* from;
        const char* to;
        const char* step;
        const char* inMessage;
    };
    const AxisCase axes[] = {
        {"bad axis value", "lambda_scale", "0.5, abc", "", "", "", "vary[0]"},
        {"scaled lambda not above 0", "lambda_scale", "1 -2", "", "", "", "lambda"},
        {"unknown key", "colour", "1 2", "", "", "", "vary[0].key"},
        {"no values", "lambda", "", "", "", "", "values"},
        {"zero step", "lambda", "", "0.001", "0.002", "0", "step"},
        {"list and range", "lambda", "0.1", "0.1", "0.2", "0.1", "not both"},
        {"range bound not a number", "lambda", "", "0.1", "x", "0.1", "to \"x\""},
        {"range bound missing", "lambda", "", "", "0.2", "0.1", "from is missing"},
        {"count out of range", "count", "1, 0", "", "", "", "count"},
    };
    // A run field that is wrong, under a good lambda axis.
    struct RunCase {
        const char* name;
        QLineEdit* (CExperimentDlg::*field)() const;
        const char* text;
        const char* inMessage;
    };
    const RunCase runs[] = {
        {"replications 0", &CExperimentDlg::ReplicationsEdit, "0", "replications"},
        {"replications text", &CExperimentDlg::ReplicationsEdit, "five", "replications"},
        {"seed too large", &CExperimentDlg::SeedEdit, "4294967296", "seed"},
        {"length not above 0", &CExperimentDlg::LengthEdit, "-3", "length"},
    };
    auto expectRefused = [&](const char* name, const AxisCase& a, const RunCase* run, const char* inMessage) {
        SCOPED_TRACE(name);
        messages.clear();
        dlg = std::make_unique<CExperimentDlg>(Screen);
        dlg->AddAxis(a.key, a.list, a.from, a.to, a.step);
        dlg->ReplicationsEdit()->setText("5");
        dlg->SeedEdit()->setText("1");
        dlg->LengthEdit()->setText("");
        if (run) ((*dlg).*(run->field))()->setText(run->text);
        EXPECT_FALSE(dlg->SaveTo(Path("bad.json")));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QLatin1String(inMessage))) << messages[0].toStdString();
        EXPECT_FALSE(QFile::exists(Path("bad.json")));
        // The count shows the same problem instead of a number.
        dlg->Recount();
        EXPECT_FALSE(dlg->TaskLabel()->text().endsWith("tasks"));
    };
    for (const AxisCase& a : axes) expectRefused(a.name, a, nullptr, a.inMessage);
    const AxisCase goodAxis = {"", "lambda", "0.001", "", "", "", ""};
    for (const RunCase& r : runs) expectRefused(r.name, goodAxis, &r, r.inMessage);
    // With the same key twice, the second row is named.
    messages.clear();
    dlg = std::make_unique<CExperimentDlg>(Screen);
    dlg->AddAxis("lambda", "0.001");
    dlg->AddAxis("lambda", "0.002");
    EXPECT_FALSE(dlg->SaveTo(Path("bad.json")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("vary[1]")) << messages[0].toStdString();
}

// Typed values and opened files are read as tarno-cli reads an experiment
// file: what its reader refuses is refused here with its message, before a
// tree of brackets is built, and nothing is written or changed.
TEST_F(ExperimentDialog, TextPastTheExperimentReadersLimitsIsRefusedWithItsMessage)
{
    const QString deep = QString(100, '[') + "1" + QString(100, ']');
    const struct {
        const char* name;
        QString length;
        QString lambdas;
        const char* inMessage;
    } cases[] = {
        {"length nested", deep, "0.001", "length: not valid JSON: nested more than 32 levels deep"},
        {"axis value nested", "", "0.001, " + deep, "vary[0] (lambda): not valid JSON: nested more than 32"},
        // 0.001 with 16 MB of noise: a file tarno-cli would refuse to read.
        {"axis value huge", "", "0.001" + QString(17 << 20, '0'), "vary[0] (lambda): larger than 16 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        dlg = std::make_unique<CExperimentDlg>(Screen);
        dlg->AddAxis("lambda", c.lambdas);
        dlg->LengthEdit()->setText(c.length);
        EXPECT_FALSE(dlg->SaveTo(Path("limits.json")));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.inMessage))) << messages[0].left(300).toStdString();
        EXPECT_FALSE(QFile::exists(Path("limits.json")));
    }

    // An experiment file nested too deep: its message, and the fields stay.
    messages.clear();
    dlg = std::make_unique<CExperimentDlg>(Screen);
    QFile f(Path("deep.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"replications": 9, "vary": )" + QByteArray(100, '[') + QByteArray(100, ']') + "}");
    f.close();
    EXPECT_FALSE(dlg->LoadFrom(Path("deep.json")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("nested more than 32 levels deep")) << messages[0].toStdString();
    EXPECT_EQ(dlg->ReplicationsEdit()->text(), "5");
    EXPECT_EQ(dlg->AxisCount(), 0);

    // A file within the limit whose scenario is written back larger (1e14
    // is 100000000000000.0, indented) would make a file tarno-cli refuses.
    messages.clear();
    QByteArray runs = "1e14";
    for (int i = 0; i < 900000; ++i) runs += ",1e14";
    QFile g(Path("runs.json"));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(R"({"scenario": {"default_protocol": "aloha", "runs": [)" + runs +
            R"(], "sources": [{"type": "poisson", "count": 2, "lambda": 0.001}]}})");
    g.close();
    ASSERT_TRUE(dlg->LoadFrom(Path("runs.json")));
    EXPECT_FALSE(dlg->SaveTo(Path("written.json")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("larger than 16 MB")) << messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(Path("written.json")));
}

TEST_F(ExperimentDialog, NoSourcesOnScreenIsSaidOnce)
{
    dlg = std::make_unique<CExperimentDlg>([](QString& error) {
        error = "there are no data sources on screen";
        return std::optional<Scenario>();
    });
    EXPECT_FALSE(dlg->SaveTo(Path("none.json")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("no data sources")) << messages[0].toStdString();
}

}  // namespace
