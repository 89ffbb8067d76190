// The "Add Data sources" window, driven as a user would.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>

#include "core/simulation.h"
#include "sources/datasource.h"
#include "test_sourcedialogs_helpers.h"
#include "ui/sources/addsourcesdlg.h"
#include "ui/sources/sourcedialogs.h"

using namespace uitest;

namespace {

// The title by which the tests pick out the properties dialog, both to answer it and to check
// whether it was opened.
const char* const kProps = "Poisson DataSource Properties";

// What a test enters in the properties dialog. The defaults change lambda alone, and Props{"0.2"}
// does the same with another value, because the remaining members keep their initialisers. The
// texts are plain pointers, so they must outlive the dialog; string literals do.
struct Props {
    const char* lambda = "0.1";
    const char* length = nullptr;  // keep the preset
    // True means that the box is clicked once; false means that it is left as the dialog presents
    // it, not that it is cleared.
    bool slotted = false;
    bool alpha = false;
};

// The sources live in the global theSim and not in the window, so state would leak from one test
// to the next if the fixture did not clear it on both sides. Tests act through the window's
// widgets and then compare its rows with theSim.
class AddSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearSim();
        // Set before the window is built, because the opening test expects the label to read
        // "Default :none" without any refresh.
        theSim.m_defaultprotocol = "none";
        dlg = std::make_unique<CAddSourcesDlg>();
        dlg->show();
    }
    void TearDown() override
    {
        // The window goes first, so that it never stands over a list whose sources have been
        // destroyed.
        dlg.reset();
        ClearSim();
    }
    // The count is held apart from the vector, so both have to be reset together. Clearing the
    // vector destroys the sources, and raw pointers a test has kept to them then dangle.
    static void ClearSim()
    {
        theSim.m_sources.clear();
        theSim.m_numsources = 0;
    }

    // The properties dialog filled in and confirmed.
    static void ConfirmProps(QDialog* d, const Props& p)
    {
        // An unchecked cast: the caller must have matched the dialog by its title first.
        auto* props = static_cast<CPoissonPropsDlg*>(d);
        Type(props->m_lambdaedit, p.lambda);
        if (p.length) Type(props->m_lengthedit, p.length);
        if (p.slotted) Tick(props->m_slottedbox);
        if (p.alpha) Tick(props->m_alphabox);
        Click(props->m_okbutton);
    }

    // Runs the whole path of adding: the count, the button, then the properties dialog. The answer
    // has to be registered before the click, since the click returns only when the modal dialog
    // has closed. The handler holds its own copy of p. The count must be one the window accepts,
    // or the dialog does not open and the handler is left unused.
    void Add(const char* count, const Props& p = Props())
    {
        Type(dlg->m_countedit, count);
        WhenModal(kProps, [p](QDialog* d) { ConfirmProps(d, p); });
        Click(dlg->m_addbutton);
    }

    // Columns run from 0 to 4: type, details, slotted, protocol, serial. A missing row is recorded
    // as a failure and read as an empty text, so the test goes on to its other checks instead of
    // dereferencing null.
    QString Cell(int row, int column) const
    {
        const QTreeWidgetItem* item = dlg->m_sourcelist->topLevelItem(row);
        if (!item) ADD_FAILURE() << "no row " << row;
        return item ? item->text(column) : QString();
    }
    QStringList Row(int row) const
    {
        QStringList cells;
        for (int c = 0; c < 5; ++c) cells << Cell(row, c);
        return cells;
    }
    int Rows() const { return dlg->m_sourcelist->topLevelItemCount(); }
    // The source of a row as the kind a test expects; null when it is another.
    template <class T>
    static T* SourceAs(int i)
    {
        // The index is not checked here, so a test makes sure of the number of rows before it
        // asks. The pointer is only borrowed; theSim keeps ownership.
        return dynamic_cast<T*>(theSim.m_sources[static_cast<size_t>(i)].get());
    }

    // Works for both buttons that open the protocol dialog. A row of -1 presses OK without
    // choosing a name, which is how the tests reach the empty protocol.
    void ChooseInProtocolDialog(QPushButton* command, int row)
    {
        WhenModal("Protocol", [row](QDialog* d) {
            auto* p = static_cast<CProtocolDlg*>(d);
            if (row >= 0) ClickRow(p->m_list, row);
            Click(Find<QPushButton>(d, "OK"));
        });
        Click(command);
    }

    // Take hands over the messages gathered so far and leaves none behind, so a later check sees
    // only what came after it.
    MessageCapture messages;
    std::unique_ptr<CAddSourcesDlg> dlg;
};

TEST_F(AddSources, OpensWithTheTypesTheColumnsAndTheDefault)
{
    EXPECT_EQ(dlg->windowTitle(), "Add Data sources");
    EXPECT_TRUE(dlg->windowFlags() & Qt::Tool);
    QStringList types;
    for (int i = 0; i < dlg->m_typelist->count(); ++i) types << dlg->m_typelist->item(i)->text();
    EXPECT_EQ(types,
              QStringList({"Poisson Data Source", "Reservation Stream", "Audio Data Source", "CBR Data Source"}));
    // Qt keeps the selection and the current row apart, so both are checked: one selected item,
    // and that item being row 0.
    ASSERT_EQ(dlg->m_typelist->selectedItems().size(), 1);
    EXPECT_EQ(dlg->m_typelist->currentRow(), 0);
    EXPECT_TRUE(dlg->m_typelist->item(0)->isSelected());

    // Icons 134, 134, 135, 136.
    auto image = [this](int row) { return dlg->m_typelist->item(row)->icon().pixmap(16, 16).toImage(); };
    // Two null images compare equal, so the first has to exist before the match on the next line
    // means anything.
    EXPECT_FALSE(image(0).isNull());
    EXPECT_EQ(image(0), image(1));
    EXPECT_NE(image(1), image(2));
    EXPECT_NE(image(2), image(3));
    EXPECT_NE(image(0), image(3));

    QStringList headings;
    QList<int> widths;
    for (int c = 0; c < dlg->m_sourcelist->columnCount(); ++c) {
        headings << dlg->m_sourcelist->headerItem()->text(c);
        widths << dlg->m_sourcelist->columnWidth(c);
    }
    EXPECT_EQ(headings, QStringList({"DS type", "DS details", "Slotted", "Protocol", "Serial"}));
    EXPECT_EQ(widths, QList<int>({90, 300, 90, 90, 40}));
    EXPECT_EQ(Rows(), 0);

    EXPECT_EQ(dlg->m_countedit->text(), "0");
    EXPECT_EQ(dlg->m_defaultstatic->text(), "Default :none");
    EXPECT_FALSE(dlg->m_builtinbox->isChecked());
    EXPECT_EQ(dlg->m_usebuiltin, 0);
}

TEST_F(AddSources, AddCreatesTheSourcesAndTheirRows)
{
    Add("3");
    ASSERT_EQ(Rows(), 3);
    ASSERT_EQ(theSim.m_sources.size(), 3u);
    EXPECT_EQ(theSim.m_numsources, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Row(i), QStringList({"Poisson", "Lambda : 0.1  Bandwidth Required : 64", "No", "default",
                                       QString::number(i + 1)}));
        auto* s = SourceAs<CPoissonSource>(i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(dynamic_cast<CReservePoissonSource*>(s), nullptr);
        EXPECT_EQ(s->m_lambda, 0.1);
        EXPECT_FALSE(s->m_slotted);
        EXPECT_EQ(s->m_packetlength, 8192);
        EXPECT_EQ(s->m_noalpha, 1);
        EXPECT_EQ(s->m_protocol, "default");
    }

    Props p;
    p.lambda = "1";
    p.length = "1000";
    p.slotted = true;
    p.alpha = true;
    Add("1", p);
    ASSERT_EQ(Rows(), 4);
    EXPECT_EQ(Row(3), QStringList({"Poisson", "Lambda : 1.  Bandwidth Required : 64", "Yes", "default", "4"}));
    auto* s = static_cast<CPoissonSource*>(theSim.m_sources[3].get());
    EXPECT_EQ(s->m_lambda, 1.0);
    EXPECT_TRUE(s->m_slotted);
    EXPECT_EQ(s->m_packetlength, 1000);
    EXPECT_EQ(s->m_noalpha, 0);
    EXPECT_TRUE(messages.Take().isEmpty());
}

TEST_F(AddSources, TheReservationBoxCreatesReservationSources)
{
    Type(dlg->m_countedit, "2");
    WhenModal(kProps, [](QDialog* d) {
        auto* props = static_cast<CPoissonPropsDlg*>(d);
        WhenModal("Set Reservation Parameters", [](QDialog* r) {
            auto* res = static_cast<CReservationDlg*>(r);
            Type(res->m_probedit, "0.5");
            Type(res->m_lengthedit, "3");
            Type(res->m_delayedit, "2.5");
            Click(res->m_okbutton);
        });
        Tick(props->m_reservebox);
        ConfirmProps(d, Props{"0.2"});
    });
    Click(dlg->m_addbutton);

    ASSERT_EQ(Rows(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Row(i), QStringList({"Reserve", "Lambda : 0.2  Bandwidth Required : 64", "No", "default",
                                       QString::number(i + 1)}));
        auto* s = SourceAs<CReservePoissonSource>(i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_lambda, 0.2);
        EXPECT_EQ(s->m_reserveprob, 0.5);
        EXPECT_EQ(s->m_streamlength, 3);
        EXPECT_EQ(s->m_streamdelay, 2.5);
    }

    // A cancelled reservation dialog leaves the box ticked and the defaults.
    Type(dlg->m_countedit, "1");
    WhenModal(kProps, [](QDialog* d) {
        WhenModal("Set Reservation Parameters", [](QDialog* r) {
            Type(static_cast<CReservationDlg*>(r)->m_probedit, "0.9");
            Click(static_cast<CReservationDlg*>(r)->m_cancelbutton);
        });
        Tick(static_cast<CPoissonPropsDlg*>(d)->m_reservebox);
        ConfirmProps(d, Props{"0.2"});
    });
    Click(dlg->m_addbutton);
    ASSERT_EQ(Rows(), 3);
    auto* s = SourceAs<CReservePoissonSource>(2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_reserveprob, 0.02);
    EXPECT_EQ(s->m_streamlength, 10);
    EXPECT_EQ(s->m_streamdelay, 4.0);
}

TEST_F(AddSources, RefusedPropertiesKeepTheDialogOpenAndCreateNothing)
{
    Type(dlg->m_countedit, "2");
    QStringList seen;
    // Capturing by reference is sound because the handler runs while the click on the add button
    // is still waiting, so the locals are alive.
    WhenModal(kProps, [&](QDialog* d) {
        auto* props = static_cast<CPoissonPropsDlg*>(d);
        Click(props->m_okbutton);  // lambda still 0
        // Taken after each refusal, so that a message is tied to the click that caused it.
        seen << messages.Take();
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        // Lambda is made valid first, which leaves the length as the only thing to refuse.
        Type(props->m_lambdaedit, "0.1");
        Type(props->m_lengthedit, "0");
        Click(props->m_okbutton);
        seen << messages.Take();
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        // The refusals leave the dialog open, so it has to be cancelled for the click on the add
        // button to return.
        Click(props->m_cancelbutton);
    });
    Click(dlg->m_addbutton);
    EXPECT_EQ(seen, QStringList({kLambdaRefused, kPacketLengthRefused}));
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(theSim.m_sources.empty());
}

// What "&Add" says before the properties dialog, and when it opens it.
TEST_F(AddSources, CountAndTypeAreCheckedFirst)
{
    // One mistake, one message: the range named is the range taken.
    const QString kRange = QStringLiteral("Please enter an integer between 1 and 100.");
    const QString kPositive = QStringLiteral("Please enter a positive integer.");
    struct Case {
        const char* count;
        int type;  // -1: none selected
        QStringList expected;
        bool opensProps;
    } cases[] = {
        {"0", 0, {kRange}, false},
        {"150", 0, {kRange}, false},
        {"99999999999", 0, {kRange}, false},
        {"abc", 0, {kPositive}, false},
        {"-3", 0, {kPositive}, false},
        {"", 0, {kPositive}, false},
        {"2", -1, {"Please Select a Data Source type to add"}, false},
        {"150", -1, {kRange}, false},
        {"2", 1, {CAddSourcesDlg::TypeNote(1)}, false},
        {"2", 2, {CAddSourcesDlg::TypeNote(2)}, false},
        {"2", 3, {CAddSourcesDlg::TypeNote(3)}, false},
        {" 100 ", 0, {}, true},
        {"1", 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.count) + " / " + std::to_string(c.type));
        dlg = std::make_unique<CAddSourcesDlg>();
        dlg->show();
        if (c.type < 0) {
            ClickRow(dlg->m_typelist, 0, Qt::ControlModifier);
            ASSERT_TRUE(dlg->m_typelist->selectedItems().isEmpty());
        } else if (c.type > 0) {
            ClickRow(dlg->m_typelist, c.type);
        }
        Type(dlg->m_countedit, c.count);
        ModalSpy spy;
        Click(dlg->m_addbutton);  // a box it opens is up and answered before this returns
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.Take(), c.expected);
        EXPECT_EQ(spy.Seen(), c.opensProps ? QStringList({kProps}) : QStringList());
        EXPECT_TRUE(theSim.m_sources.empty());
    }

    // A count that does not read is said, and nothing more: not an Add of
    // the count held before.
    Add("2");
    Type(dlg->m_countedit, "x");
    ModalSpy spy;
    Click(dlg->m_addbutton);
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.Take(), QStringList({kPositive}));
    EXPECT_TRUE(spy.Seen().isEmpty());
}

TEST_F(AddSources, DeletingKeepsTheListAndTheSourcesInStep)
{
    Add("3");
    std::vector<CDataSource*> before;
    for (auto& s : theSim.m_sources) before.push_back(s.get());

    ClickRow(dlg->m_sourcelist, 0);
    Click(dlg->m_deletebutton);
    ASSERT_EQ(Rows(), 2);
    ASSERT_EQ(theSim.m_sources.size(), 2u);
    EXPECT_EQ(theSim.m_numsources, 2);
    EXPECT_EQ(theSim.m_sources[0].get(), before[1]);
    EXPECT_EQ(theSim.m_sources[1].get(), before[2]);
    // Serials count from 1 and are renumbered: the serial is the place.
    EXPECT_EQ(Cell(0, 4), "1");
    EXPECT_EQ(Cell(1, 4), "2");
    Add("1");
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(2, 4), "3");

    // Nothing selected, nothing deleted.
    dlg->m_sourcelist->clearSelection();
    Click(dlg->m_deletebutton);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(theSim.m_sources.size(), 3u);
}

// Each delete takes what is highlighted and only that: no row highlighted
// before comes back, whatever clicks made the selection.
TEST_F(AddSources, DeleteSelectedTakesTheHighlightedRowsOnly)
{
    struct RowClick {
        int row;
        Qt::KeyboardModifiers mods;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<RowClick>> deletes;  // the clicks before each delete
    } cases[] = {
        {"one, then one", {{{3, {}}}, {{0, {}}}}},
        {"a range", {{{2, {}}, {6, Qt::ShiftModifier}}, {{1, {}}}}},
        {"scattered", {{{1, {}}, {4, Qt::ControlModifier}, {8, Qt::ControlModifier}}, {{2, {}}}}},
        {"a range and more",
         {{{2, {}}, {4, Qt::ShiftModifier}, {7, Qt::ControlModifier}, {9, Qt::ControlModifier}},
          {{0, {}}, {1, Qt::ShiftModifier}}}},
        {"extended after a delete", {{{3, {}}}, {{5, Qt::ShiftModifier}}, {{2, Qt::ControlModifier}}}},
        {"one unselected again", {{{1, {}}, {3, Qt::ControlModifier}, {1, Qt::ControlModifier}}, {{4, {}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSim();
        dlg = std::make_unique<CAddSourcesDlg>();
        dlg->show();
        Add("10");
        for (const auto& clicks : c.deletes) {
            for (const RowClick& k : clicks) ClickRow(dlg->m_sourcelist, k.row, k.mods);
            std::vector<CDataSource*> kept;
            for (int r = 0; r < Rows(); ++r)
                if (!dlg->m_sourcelist->topLevelItem(r)->isSelected())
                    kept.push_back(theSim.m_sources[static_cast<size_t>(r)].get());
            Click(dlg->m_deletebutton);
            std::vector<CDataSource*> left;
            for (auto& s : theSim.m_sources) left.push_back(s.get());
            EXPECT_EQ(left, kept);
            ASSERT_EQ(Rows(), static_cast<int>(kept.size()));
            EXPECT_TRUE(dlg->m_sourcelist->selectedItems().isEmpty());
            for (int r = 0; r < Rows(); ++r) EXPECT_EQ(Cell(r, 4), QString::number(r + 1));
        }
    }
}

TEST_F(AddSources, ChooseProtocolSetsTheSelectedSources)
{
    Add("3");
    ClickRow(dlg->m_sourcelist, 0);
    ClickRow(dlg->m_sourcelist, 2, Qt::ControlModifier);
    ChooseInProtocolDialog(dlg->m_choosebutton, 1);  // "fdma"
    const char* expected[] = {"fdma", "default", "fdma"};
    ASSERT_EQ(theSim.m_sources.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(theSim.m_sources[static_cast<size_t>(i)]->m_protocol, expected[i]);
        EXPECT_EQ(Cell(i, 3), expected[i]);
    }

    // The chooser names the sources it sets; Cancel changes nothing.
    QString said;
    WhenModal("Protocol", [&said](QDialog* d) {
        said = static_cast<CProtocolDlg*>(d)->m_appliesto->text();
        Click(Find<QPushButton>(d, "Cancel"));
    });
    Click(dlg->m_choosebutton);
    EXPECT_EQ(said, "For sources 1 and 3");
    EXPECT_EQ(theSim.m_sources[0]->m_protocol, "fdma");

    // OK with no name selected stores the empty name.
    ClickRow(dlg->m_sourcelist, 1);
    ChooseInProtocolDialog(dlg->m_choosebutton, -1);
    EXPECT_EQ(theSim.m_sources[1]->m_protocol, "");
    EXPECT_EQ(Cell(1, 3), "");
    EXPECT_EQ(theSim.m_sources[0]->m_protocol, "fdma");
}

TEST_F(AddSources, DefaultProtocolSetsTheSimulationAndTheLabel)
{
    ChooseInProtocolDialog(dlg->m_defaultbutton, 2);  // "aloha"
    EXPECT_EQ(theSim.m_defaultprotocol, "aloha");
    EXPECT_EQ(dlg->m_defaultstatic->text(), "Default :aloha");

    WhenModal("Protocol", [](QDialog* d) { d->reject(); });
    Click(dlg->m_defaultbutton);
    EXPECT_EQ(theSim.m_defaultprotocol, "aloha");

    ChooseInProtocolDialog(dlg->m_defaultbutton, -1);
    EXPECT_EQ(theSim.m_defaultprotocol, "");
    EXPECT_EQ(dlg->m_defaultstatic->text(), "Default :");
}

TEST_F(AddSources, DoubleClickNamesTheRowIndex)
{
    Add("3");
    std::vector<int> named;
    QObject::connect(dlg.get(), &CAddSourcesDlg::SourceDoubleClicked, [&](int k) { named.push_back(k); });
    QTreeWidget* list = dlg->m_sourcelist;
    // The rectangle is in viewport coordinates, so the clicks go to the viewport. The first two
    // columns take 90 + 300 = 390 pixels, which puts x = 400 in the third.
    const QRect third = list->visualItemRect(list->topLevelItem(2));
    // Any column of the row will do; its inspector opens (in the program).
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(400, third.center().y()));
    EXPECT_EQ(named, std::vector<int>{2});
    // Ten pixels below the last row there is no item, so no index may be reported and the count
    // stays at 1.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, third.bottom() + 10));
    EXPECT_EQ(named.size(), 1u);
    EXPECT_TRUE(messages.Take().isEmpty());
}

TEST_F(AddSources, OnlyAddAndDeleteAreDisabledDuringARun)
{
    dlg->EnableButtons(false);
    EXPECT_FALSE(dlg->m_addbutton->isEnabled());
    EXPECT_FALSE(dlg->m_deletebutton->isEnabled());
    EXPECT_TRUE(dlg->m_choosebutton->isEnabled());
    EXPECT_TRUE(dlg->m_defaultbutton->isEnabled());
    dlg->EnableButtons(true);
    EXPECT_TRUE(dlg->m_addbutton->isEnabled());
    EXPECT_TRUE(dlg->m_deletebutton->isEnabled());
}

TEST_F(AddSources, UseBuiltInFollowsTheBox)
{
    Tick(dlg->m_builtinbox);
    EXPECT_EQ(dlg->m_usebuiltin, 1);
    // Tick clicks the box, so a second call clears it again.
    Tick(dlg->m_builtinbox);
    EXPECT_EQ(dlg->m_usebuiltin, 0);
}

TEST_F(AddSources, RefreshShowsSourcesMadeElsewhere)
{
    auto p = std::make_unique<CPoissonSource>();
    p->SetLambda(0.000123456789);
    p->m_slotted = true;
    auto r = std::make_unique<CReservePoissonSource>();
    r->SetLambda(2.5);
    r->m_protocol = "tdma";
    theSim.AddSource(std::move(p));
    theSim.AddSource(std::move(r));
    theSim.m_defaultprotocol = "fhop";
    dlg->m_usebuiltin = 1;
    dlg->RefreshFromSim();

    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Row(0), QStringList({"Poisson", "Lambda : 1.2346e-004  Bandwidth Required : 64", "Yes", "default", "1"}));
    EXPECT_EQ(Row(1), QStringList({"Reserve", "Lambda : 2.5  Bandwidth Required : 64", "No", "tdma", "2"}));
    EXPECT_EQ(dlg->m_defaultstatic->text(), "Default :fhop");
    EXPECT_TRUE(dlg->m_builtinbox->isChecked());
    EXPECT_EQ(dlg->m_usebuiltin, 1);
}

// Sources replaced behind the window's back (an automation's own population
// removed at its end) must not let a stale selection touch the wrong source.
TEST_F(AddSources, AStaleListIsRebuiltBeforeItIsActedOn)
{
    Add("3");
    ClickRow(dlg->m_sourcelist, 2);
    // The window still lists three rows, with row 2 selected, while theSim holds two sources.
    // Index 2 is now past the end.
    theSim.m_sources.erase(theSim.m_sources.begin());
    theSim.m_numsources = 2;
    CDataSource* first = theSim.m_sources[0].get();

    // The delete button must only bring the list up to date: both sources stay, and the rows fall
    // from three to two.
    Click(dlg->m_deletebutton);
    EXPECT_EQ(theSim.m_sources.size(), 2u);
    EXPECT_EQ(theSim.m_sources[0].get(), first);
    EXPECT_EQ(Rows(), 2);

    ClickRow(dlg->m_sourcelist, 1);
    // With row 1 still selected and no sources left, choosing a protocol has nothing to set, and
    // the list must end up empty.
    theSim.m_sources.clear();
    theSim.m_numsources = 0;
    ChooseInProtocolDialog(dlg->m_choosebutton, 0);
    EXPECT_EQ(Rows(), 0);
}

}  // namespace
