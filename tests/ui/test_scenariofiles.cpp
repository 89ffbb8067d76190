// Scenario files from the File menu: what the window builds by hand is what
// tarno-cli reads, what tarno-cli reads opens as if built by hand, and no bad
// file or failed save loses a source.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "automation/automationstate.h"
#include "core/eventqueue.h"
#include "core/runcontrol.h"
#include "core/simulation.h"
#include "framefixture.h"
#include "scenario/scenario.h"
#include "simstate.h"
#include "sources/datasource.h"
#include "test_sourcedialogs_helpers.h"
#include "ui/common/prompts.h"
#include "ui/shell/desktopshell.h"
#include "ui/shell/mainframe.h"
#include "ui/shell/resolutiondlg.h"
#include "ui/shell/scenariofiles.h"
#include "ui/shell/windows.h"
#include "ui/sources/addsourcesdlg.h"
#include "ui/sources/sourcedialogs.h"

using namespace uitest;

namespace {

// Tests that carry scenarios between the window, JSON files and tarno-cli's loader, in both
// directions, and that check what stays unchanged when this fails. The fixture answers the
// program's file dialogs and questions from its own fields, so a test sets chosen or answer and
// then triggers the menu action. Sources are made through the real dialogs, whose handlers must be
// registered before the click that opens them. Results are compared as lists of text taken from
// the simulation and the window. This sample supplies most of the tests: its four entries make six
// sources, because the first has a count of 3.
const char* const kCliExample = R"({
  "default_protocol": "aloha",
  "use_builtin": true,
  "dsusec": 25,
  "runs": [100000, 50000],
  "sources": [
    {"type": "poisson", "count": 3, "lambda": 0.004, "slotted": true,
     "alpha": true, "packet_length": 4096, "protocol": "default"},
    {"type": "reserve_poisson", "lambda": 0.002, "protocol": "vcfhop",
     "reserve_prob": 0.05, "stream_length": 7, "stream_delay": 2.5},
    {"type": "poisson", "protocol": "my \"own\", \u00fc"},
    {"type": "poisson", "protocol": ""}
  ]
})";

class ScenarioFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The simulation state is global, so whatever an earlier test left has to go before the
        // frame is built on it.
        Clean();
        SetQuestionSink([this](const QString& text) {
            questions << text;
            return answer;
        });
        // Stands in for the file dialog. The counter lets a test prove that no file was asked for
        // at all.
        SetFileChooser([this](FileChoice, const QString&) {
            ++choosings;
            return chosen;
        });
        frame = std::make_unique<CMainFrame>(dir.filePath(QStringLiteral("Tarno.conf")));
        frame->show();
        frame->OnAddSources();
        WaitForWindows(frame.get());
    }
    void TearDown() override
    {
        // The frame goes first, while the state and the sinks it uses are still there. The sinks
        // hold a pointer to this fixture, so they are removed before it is destroyed.
        frame.reset();
        SetQuestionSink(nullptr);
        SetFileChooser(nullptr);
        Clean();
    }
    static void Clean() { ResetSimulationState(); }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    static void Write(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Gives an empty array when the file cannot be opened, so comparing with a text that is not
    // empty also proves that the file exists.
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The path is handed out by the file chooser when the action asks for it. A null path acts as
    // a cancelled dialog.
    void Open(const QString& path)
    {
        chosen = path;
        frame->OpenScenarioAction()->trigger();
    }
    void Save(const QString& path)
    {
        chosen = path;
        frame->SaveScenarioAction()->trigger();
    }

    // Sources made with "&Add" in the properties dialog (and the reservation
    // dialog when reserve is given).
    struct Reserve {
        // The values are kept as the text to be typed, so they pass through the dialog's own
        // reading of its fields.
        const char* prob;
        const char* length;
        const char* delay;
    };
    void AddByHand(const char* count, const char* lambda, bool slotted, bool alpha, const Reserve* reserve = nullptr)
    {
        Type(dlg_dsadd->m_countedit, count);
        // Registered before the Add click at the end, because that click does not return until the
        // dialog has closed.
        WhenModal("Poisson DataSource Properties", [=](QDialog* d) {
            auto* props = static_cast<CPoissonPropsDlg*>(d);
            if (reserve) {
                const Reserve r = *reserve;
                // The same order one level down: ticking the reservation box opens the second
                // dialog, so its handler has to be waiting by then.
                WhenModal("Set Reservation Parameters", [r](QDialog* rd) {
                    auto* res = static_cast<CReservationDlg*>(rd);
                    Type(res->m_probedit, r.prob);
                    Type(res->m_lengthedit, r.length);
                    Type(res->m_delayedit, r.delay);
                    Click(res->m_okbutton);
                });
                Tick(props->m_reservebox);
            }
            Type(props->m_lambdaedit, lambda);
            if (slotted) Tick(props->m_slottedbox);
            if (alpha) Tick(props->m_alphabox);
            Click(props->m_okbutton);
        });
        Click(dlg_dsadd->m_addbutton);
    }
    // The protocol of the protocol dialog's row for the given rows of the list.
    void ChooseProtocol(std::initializer_list<int> rows, int choice)
    {
        // The choice applies to the selected rows, so an earlier selection would change the
        // protocol of rows that were not asked for.
        dlg_dsadd->m_sourcelist->clearSelection();
        for (int r : rows) dlg_dsadd->m_sourcelist->topLevelItem(r)->setSelected(true);
        WhenModal("Protocol", [choice](QDialog* d) {
            ClickRow(static_cast<CProtocolDlg*>(d)->m_list, choice);
            Click(Find<QPushButton>(d, "OK"));
        });
        Click(dlg_dsadd->m_choosebutton);
    }

    // What the window lists, row by row.
    static QStringList Listed()
    {
        QStringList rows;
        QTreeWidget* list = dlg_dsadd->m_sourcelist;
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(r)->text(c);
            rows << cells.join(QStringLiteral(" | "));
        }
        return rows;
    }
    // Every parameter of every source in theSim, exactly.
    static QStringList Population()
    {
        QStringList out;
        for (const auto& src : theSim.m_sources) {
            // A reservation source passes both casts, a plain Poisson source only the first. That
            // is why r, and not p, tells them apart.
            const auto* p = dynamic_cast<const CPoissonSource*>(src.get());
            const auto* r = dynamic_cast<const CReservePoissonSource*>(src.get());
            if (!p) {
                out << QStringLiteral("not a Poisson source");
                continue;
            }
            // Seventeen significant digits identify a double, so equal lines mean exactly equal
            // values.
            QString line = QString::asprintf("%s lambda=%.17g slotted=%d noalpha=%d length=%d protocol=[%s]",
                                             r ? "reserve" : "poisson", p->m_lambda, p->m_slotted, p->m_noalpha,
                                             p->m_packetlength, p->m_protocol.c_str());
            if (r)
                line += QString::asprintf(" prob=%.17g stream=%d delay=%.17g", r->m_reserveprob, r->m_streamlength,
                                          r->m_streamdelay);
            out << line;
        }
        return out;
    }
    // Everything an opened scenario sets, for checking that nothing moved.
    static QStringList State()
    {
        // Pairs the simulation's values with the controls that show them, so a change made to only
        // one side is noticed as well.
        QStringList s = Population();
        s << QStringLiteral("default=[%1]").arg(QString::fromStdString(theSim.m_defaultprotocol))
          << QStringLiteral("builtin=%1 box=%2").arg(dlg_dsadd->m_usebuiltin).arg(dlg_dsadd->m_builtinbox->isChecked())
          << QStringLiteral("dsusec=%1 slider=%2").arg(theSim.m_dsusec).arg(dlg_zoom->m_dsusecslider->value())
          << QStringLiteral("label=") + dlg_dsadd->m_defaultstatic->text();
        s += Listed();
        return s;
    }

    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
    MessageCapture messages;
    QStringList questions;
    // The reply to each question; true agrees to replacing the sources.
    bool answer = true;
    QString chosen;
    int choosings = 0;
};

TEST_F(ScenarioFiles, HandBuiltPopulationSavedIsWhatTarnoCliBuilds)
{
    // The three calls make rows 0 to 2, 3 to 4 and 5, which the protocol choices below refer to.
    AddByHand("3", "0.004", true, true);
    const Reserve reserve{"0.05", "7", "2.5"};
    AddByHand("2", "0.002", false, false, &reserve);
    AddByHand("1", "0.004", true, true);
    ChooseProtocol({1}, 1);     // fdma, in the middle of the first three
    ChooseProtocol({3, 4}, 4);  // vcfhop
    // The default button opens a dialog with the same title as the one for selected sources, so it
    // needs a handler of its own before the click.
    WhenModal("Protocol", [](QDialog* d) {
        ClickRow(static_cast<CProtocolDlg*>(d)->m_list, 2);
        Click(Find<QPushButton>(d, "OK"));
    });
    Click(dlg_dsadd->m_defaultbutton);  // aloha
    Tick(dlg_dsadd->m_builtinbox);
    dlg_zoom->m_dsusecslider->setValue(25);
    ASSERT_EQ(theSim.m_numsources, 6);
    // Kept as text, because the sources themselves are wiped twice before the comparisons are
    // finished.
    const QStringList population = Population();
    const QStringList listed = Listed();

    const QString file = Path("hand.json");
    Save(file);
    EXPECT_TRUE(messages.Take().isEmpty());
    // Neighbours alike are one entry with a count; the protocol splits them.
    std::string error;
    const std::optional<Scenario> sc = LoadScenarioFile(file.toStdString(), error);
    ASSERT_TRUE(sc) << error;
    ASSERT_EQ(sc->sources.size(), 5u);
    // Row 1 is fdma, so rows 0, 1 and 2 become three entries. Rows 3 and 4 are alike and share
    // one. Row 5 has the settings of row 2 but is not next to it, so it stays an entry of its own:
    // 1, 1, 1, 2, 1.
    const int counts[] = {1, 1, 1, 2, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sc->sources[i].count, counts[i]) << i;
    EXPECT_EQ(sc->defaultProtocol, "aloha");
    EXPECT_TRUE(sc->useBuiltin);
    EXPECT_EQ(sc->dsusec, 25);
    // No scenario was opened beforehand to supply run lengths, and the saved file then holds this
    // single run.
    EXPECT_EQ(sc->runs, std::vector<double>{1500000});

    // What tarno-cli builds from it.
    Clean();
    // Applied without the window, to an emptied simulation, so nothing the dialogs left behind can
    // make the comparison pass.
    ApplyScenario(*sc);
    EXPECT_EQ(Population(), population);
    EXPECT_EQ(theSim.m_defaultprotocol, "aloha");
    EXPECT_EQ(theSim.m_dsusec, 25);

    // And the window opens it back as it was.
    Clean();
    // Brings the window in line with the emptied simulation, so the file opens into an empty list.
    dlg_dsadd->RefreshFromSim();
    Open(file);
    EXPECT_EQ(Population(), population);
    EXPECT_EQ(Listed(), listed);
    EXPECT_TRUE(messages.Take().isEmpty());
}

TEST_F(ScenarioFiles, CliScenarioOpensAsIfBuiltByHand)
{
    const QString file = Path("cli.json");
    Write(file, kCliExample);
    const int bwusec = dlg_zoom->m_bwusecslider->value();
    Open(file);
    EXPECT_TRUE(messages.Take().isEmpty());
    EXPECT_TRUE(questions.isEmpty());  // nothing was there to replace

    const QStringList expected = {
        "poisson lambda=0.0040000000000000001 slotted=1 noalpha=0 length=4096 protocol=[default]",
        "poisson lambda=0.0040000000000000001 slotted=1 noalpha=0 length=4096 protocol=[default]",
        "poisson lambda=0.0040000000000000001 slotted=1 noalpha=0 length=4096 protocol=[default]",
        "reserve lambda=0.002 slotted=0 noalpha=1 length=8192 protocol=[vcfhop] prob=0.050000000000000003 stream=7 "
        "delay=2.5",
        "poisson lambda=0.10000000000000001 slotted=0 noalpha=1 length=8192 protocol=[my \"own\", \xc3\xbc]",
        "poisson lambda=0.10000000000000001 slotted=0 noalpha=1 length=8192 protocol=[]",
    };
    EXPECT_EQ(Population(), expected);
    const QStringList rows = Listed();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0], "Poisson | Lambda : 4.e-003  Bandwidth Required : 64 | Yes | default | 1");
    EXPECT_EQ(rows[3], "Reserve | Lambda : 2.e-003  Bandwidth Required : 64 | No | vcfhop | 4");
    EXPECT_EQ(rows[4], QStringLiteral("Poisson | Lambda : 0.1  Bandwidth Required : 64 | No | my \"own\", \u00fc | 5"));
    EXPECT_EQ(dlg_dsadd->m_defaultstatic->text(), "Default :aloha");
    EXPECT_TRUE(dlg_dsadd->m_builtinbox->isChecked());
    EXPECT_EQ(dlg_dsadd->m_usebuiltin, 1);
    EXPECT_TRUE(frame->Shell().UseBuiltIn());
    EXPECT_EQ(theSim.m_dsusec, 25);
    EXPECT_EQ(dlg_zoom->m_dsusecslider->value(), 25);
    EXPECT_EQ(dlg_zoom->m_bwusecslider->value(), bwusec);

    // Saved again, it is the same scenario, with its run lengths kept.
    const QString again = Path("again.json");
    Save(again);
    std::string e1, e2;
    const auto a = ParseScenario(kCliExample, e1);
    const auto b = LoadScenarioFile(again.toStdString(), e2);
    ASSERT_TRUE(a && b) << e1 << e2;
    EXPECT_EQ(ScenarioToJson(*b), ScenarioToJson(*a));
}

TEST_F(ScenarioFiles, BrokenOrUnreadableFilesChangeNothing)
{
    AddByHand("2", "0.01", true, false);
    // Gives one row a separate protocol choice, so the state that must survive is not just two
    // untouched sources.
    ChooseProtocol({1}, 0);
    const QStringList before = State();

    QByteArray whole(kCliExample);
    QByteArray many = "{\"sources\": [";
    // Each entry's count of 1000 is allowed, but eleven of them make 11000 and pass the total of
    // 10000. This reaches a different limit from the single count of 1001 in the table.
    for (int i = 0; i < 11; ++i) many += QByteArray(i ? "," : "") + "{\"type\": \"poisson\", \"count\": 1000}";
    many += "]}";
    struct Case {
        const char* name;
        QByteArray text;  // null: the file is not written
        const char* says;
    };
    // The binary text is given its length of 4, because it begins with a zero byte and would
    // otherwise be taken as empty.
    const Case cases[] = {
        {"missing.json", QByteArray(), "Cannot open the scenario file"},
        {"empty.json", "", "is empty"},
        {"blank.json", " \n\t\n", "is empty"},
        {"half.json", whole.left(whole.size() / 2), "not valid JSON"},
        {"array.json", "[1, 2]", "must be a JSON object"},
        {"lambda.json", R"({"sources": [{"type": "poisson"}, {"type": "poisson", "lambda": -1}]})",
         "sources[1].lambda"},
        {"unknown.json", R"({"sources": [], "colour": 3})", "colour: unknown field"},
        {"count.json", R"({"sources": [{"type": "poisson", "count": 1001}]})", "sources[0].count"},
        {"binary.json", QByteArray("\x00\xff\xfe{", 4), "not valid JSON"},
        {"many.json", many, "at most 10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.name);
        // Null and empty differ here: missing.json is never written, while empty.json is written
        // with no content.
        if (!c.text.isNull()) Write(path, c.text);
        Open(path);
        // Taking the messages also clears them, so each case has to produce exactly one of its
        // own.
        const QStringList said = messages.Take();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(QString::fromLatin1(c.name))) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(QString::fromLatin1(c.says))) << said[0].toStdString();
        // The file is read and checked before the user is asked about replacing sources, so a bad
        // file never leads to the question.
        EXPECT_TRUE(questions.isEmpty());
        EXPECT_EQ(State(), before);
    }

    // A folder, a path through a file, and (where permissions hold) a file
    // that may not be read.
    Open(dir.path());
    EXPECT_EQ(messages.Take().size(), 1);
    // The loop above left empty.json behind as an ordinary file, so this path treats a file as a
    // folder.
    Open(Path("empty.json") + QStringLiteral("/inside.json"));
    EXPECT_EQ(messages.Take().size(), 1);
    // Root can read a file whatever its permissions say, so this case would open normally there.
    if (geteuid() != 0) {
        const QString locked = Path("locked.json");
        Write(locked, kCliExample);
        // An empty set of flags takes away every permission, the owner's included.
        QFile::setPermissions(locked, QFileDevice::Permissions());
        Open(locked);
        EXPECT_EQ(messages.Take().size(), 1);
    }
    EXPECT_EQ(State(), before);
}

TEST_F(ScenarioFiles, ReplacingSourcesAsksFirst)
{
    const QString file = Path("cli.json");
    Write(file, kCliExample);
    AddByHand("2", "0.01", false, false);
    const QStringList before = State();

    answer = false;
    Open(file);
    ASSERT_EQ(questions.size(), 1);
    // The question counts sources, not entries: 3 + 1 + 1 + 1 makes 6.
    EXPECT_EQ(questions[0], "Replace the 2 data sources present with the 6 data sources of \"cli.json\"?");
    EXPECT_EQ(State(), before);

    answer = true;
    Open(file);
    // The list of questions is never cleared, so 2 means that the second opening asked once more.
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(theSim.m_numsources, 6);
    EXPECT_EQ(Listed().size(), 6);
    EXPECT_TRUE(messages.Take().isEmpty());

    // A cancelled file dialog does nothing at all.
    Open(QString());
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(theSim.m_numsources, 6);
}

TEST_F(ScenarioFiles, OpeningIsRefusedDuringARun)
{
    const QString file = Path("cli.json");
    Write(file, kCliExample);
    AddByHand("2", "0.01", false, false);
    theSim.m_defaultprotocol = "aloha";
    QStringList during;
    bool running = false;
    const QStringList before = Population();
    Drive([&] { frame->OnRunStart(); },
          [&] {
              running = theSim.m_running;
              // Tried from inside the run. The population is copied before the run is stopped, so
              // it shows what the attempt itself did.
              Open(file);
              during = Population();
              frame->OnRunStop();
              return true;
          });
    EXPECT_TRUE(running);
    EXPECT_EQ(choosings, 0);  // refused before a file was asked for
    EXPECT_EQ(during, before);
    EXPECT_EQ(messages.Take(), QStringList({"A scenario cannot be opened during a run. Stop the run first."}));
}

TEST_F(ScenarioFiles, PopulationBeyondARunOpensAndTheStartRefusesIt)
{
    const QString file = Path("big.json");
    Write(file, R"({"default_protocol": "aloha", "sources": [{"type": "poisson", "count": 1000},
                    {"type": "reserve_poisson", "count": 500}]})");
    Open(file);
    EXPECT_TRUE(messages.Take().isEmpty());
    EXPECT_EQ(theSim.m_numsources, 1500);
    EXPECT_EQ(Listed().size(), 1500);
    frame->OnRunStart();
    // Whatever else the 1500 rows make the windows say (a timeline that
    // tall has no buffer), said now rather than in the next test.
    QCoreApplication::processEvents();
    const QStringList said = messages.Take();
    EXPECT_EQ(said.count("A run can serve at most 100 data sources"), 1) << said.join('|').toStdString();
    EXPECT_TRUE(dlg_dsadd->m_addbutton->isEnabled());
}

TEST_F(ScenarioFiles, FailedSaveKeepsTheOldFile)
{
    const QString file = Path("kept.json");
    Write(file, kCliExample);
    AddByHand("1", "0.01", false, false);
    // A stream longer than scenario files hold (the dialog refuses it, but a
    // population can come from elsewhere).
    const Reserve reserve{"0.1", "10", "1"};
    AddByHand("1", "0.01", false, false, &reserve);
    ASSERT_EQ(theSim.m_numsources, 2);
    auto* rs = dynamic_cast<CReservePoissonSource*>(theSim.Source(1));
    ASSERT_NE(rs, nullptr);
    rs->m_streamlength = 2000000;

    Save(file);
    QStringList said = messages.Take();
    ASSERT_EQ(said.size(), 1) << said.join("|").toStdString();
    EXPECT_TRUE(said[0].startsWith("The scenario was not saved: sources[1].stream_length")) << said[0].toStdString();
    EXPECT_EQ(Read(file), QByteArray(kCliExample));

    while (theSim.RemoveSource(1)) {
    }
    for (const QString& target : {Path("no such folder/x.json"), dir.path()}) {
        SCOPED_TRACE(target.toStdString());
        Save(target);
        said = messages.Take();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].startsWith("The scenario could not be saved to")) << said[0].toStdString();
    }
    // Nothing half-written is left beside the files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"kept.json"}));
    EXPECT_EQ(Read(file), QByteArray(kCliExample));

    Save(file);
    EXPECT_TRUE(messages.Take().isEmpty());
    std::string error;
    const auto sc = LoadScenarioFile(file.toStdString(), error);
    ASSERT_TRUE(sc) << error;
    EXPECT_EQ(sc->sources.size(), 1u);
}

}  // namespace
