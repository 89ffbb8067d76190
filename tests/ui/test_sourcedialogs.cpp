// The protocol chooser and the two source property dialogs.
#include <gtest/gtest.h>

#include <QLabel>

#include "test_sourcedialogs_helpers.h"
#include "ui/sources/sourcedialogs.h"

using namespace uitest;

namespace {

// These texts are compared word for word with what the message sink receives. kNumber answers the
// lambda, probability and delay fields, kInteger the two length fields.
const QString kNumber = QStringLiteral("Please enter a number.");
const QString kInteger = QStringLiteral("Please enter an integer.");

// Keeps the list's own order, so comparing the result checks the order of the rows as well as
// their texts.
QStringList Rows(QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

class SourceDialogs : public ::testing::Test {
protected:
    // As a fixture member it is in place before a test body starts and goes after it ends; each
    // test gets a fresh fixture, so no text carries over to the next.
    MessageCapture messages;
};

TEST_F(SourceDialogs, PropertiesOpenWithTheirDefaults)
{
    CPoissonPropsDlg dlg;
    // Set before show(), since the test expects the value to be in the edit once the dialog is up.
    dlg.m_lengthval = 8192;  // as "&Add" presets it
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Poisson DataSource Properties");
    EXPECT_EQ(dlg.m_lambdaedit->text(), "0");
    EXPECT_EQ(dlg.m_lengthedit->text(), "8192");
    EXPECT_FALSE(dlg.m_slottedbox->isChecked());
    EXPECT_FALSE(dlg.m_alphabox->isChecked());
    EXPECT_FALSE(dlg.m_reservebox->isChecked());
    EXPECT_EQ(Rows(dlg.m_bwlist), QStringList({"64 kbps", "128 kbps", "256 kbps"}));
    // An assert, not an expectation: first() in the next line must not be called on an empty list.
    ASSERT_EQ(dlg.m_bwlist->selectedItems().size(), 1);
    EXPECT_EQ(dlg.m_bwlist->selectedItems().first()->text(), "64 kbps");
    // The labels lead to their fields.
    EXPECT_EQ(Find<QLabel>(&dlg, "Lambda")->buddy(), dlg.m_lambdaedit);
    EXPECT_EQ(Find<QLabel>(&dlg, "PacketLength")->buddy(), dlg.m_lengthedit);
}

TEST_F(SourceDialogs, PropertiesOkStoresWhatWasEntered)
{
    CPoissonPropsDlg dlg;
    dlg.m_lengthval = 8192;
    dlg.show();
    // Blanks around the number, a plus sign and a missing leading zero are all accepted. 0.25 is
    // exact in binary, so the stored value can be compared with plain equality.
    Type(dlg.m_lambdaedit, " +.25 ");
    // One below 2147484, which the next test sees refused, so the two tests together pin the upper
    // limit.
    Type(dlg.m_lengthedit, "2147483");
    Tick(dlg.m_slottedbox);
    Tick(dlg.m_alphabox);
    // Rows count from 0, so this picks "256 kbps"; m_bwchoice holds the row, 2, and not the rate.
    ClickRow(dlg.m_bwlist, 2);
    Click(dlg.m_okbutton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.m_lambdaval, 0.25);
    EXPECT_EQ(dlg.m_lengthval, 2147483);
    EXPECT_EQ(dlg.m_slottedcheck, 1);
    EXPECT_EQ(dlg.m_alphacheck, 1);
    EXPECT_EQ(dlg.m_reservecheck, 0);
    EXPECT_EQ(dlg.m_bwchoice, 2);
    EXPECT_TRUE(messages.Take().isEmpty());
}

// One mistake, one message: bad text and values that would break time alike
// are said once, for the first field that is wrong, and the dialog stays.
TEST_F(SourceDialogs, PropertiesRefuseBadValuesAndStayOpen)
{
    const QString kRange = QStringLiteral("Please enter an integer between -2147483648 and 2147483647.");
    struct Case {
        const char* lambda;
        const char* length;
        QStringList expected;
    } cases[] = {
        {"0", "8192", {kLambdaRefused}},
        {"-0.5", "8192", {kLambdaRefused}},
        {"5e-324", "8192", {kLambdaGapRefused}},
        {"1e-306", "1", {kLambdaGapRefused}},
        {"abc", "8192", {kNumber}},
        {"", "8192", {kNumber}},
        {"nan", "8192", {kNumber}},
        {"inf", "8192", {kNumber}},
        {"1e999", "8192", {kNumber}},
        {"0.1 0.2", "8192", {kNumber}},
        {"0,5", "8192", {kNumber}},
        {"abc", "xyz", {kNumber}},  // only the first bad field
        {"0.1", "0", {kPacketLengthRefused}},
        {"0.1", "-8", {kPacketLengthRefused}},
        {"0.1", "2147484", {kPacketLengthRefused}},
        {"0.1", "12.5", {kInteger}},
        {"0.1", "", {kInteger}},
        {"0.1", "99999999999", {kRange}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lambda) + " / " + c.length);
        CPoissonPropsDlg dlg;
        dlg.show();
        Type(dlg.m_lambdaedit, c.lambda);
        Type(dlg.m_lengthedit, c.length);
        Click(dlg.m_okbutton);
        EXPECT_EQ(messages.Take(), c.expected);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_NE(dlg.result(), QDialog::Accepted);
    }
}

// Ticking the box blocks inside the parameter dialog's exec(), so a WhenModal handler has to be
// armed before each tick that opens it. The handler does the typing and closes the dialog, and
// only then does Tick() return.
TEST_F(SourceDialogs, ReservationParametersStartAtTheirDefaultsAndAreKept)
{
    CPoissonPropsDlg dlg;
    dlg.m_lengthval = 8192;
    dlg.show();
    QStringList shown;
    // Records the three fields as they stand on opening, before the handler types anything. The
    // cast rests on WhenModal having matched the window title.
    auto note = [&shown](QDialog* d) {
        auto* r = static_cast<CReservationDlg*>(d);
        shown << r->m_probedit->text() + " " + r->m_lengthedit->text() + " " + r->m_delayedit->text();
    };

    // Capturing locals by reference is sound here: the handler runs inside the Tick() below, while
    // they still exist.
    WhenModal("Set Reservation Parameters", [&](QDialog* d) {
        note(d);
        auto* r = static_cast<CReservationDlg*>(d);
        Type(r->m_probedit, "0.5");
        Click(r->m_okbutton);
    });
    Tick(dlg.m_reservebox);
    ASSERT_TRUE(dlg.m_reservebox->isChecked());

    {
        ModalSpy spy;            // unticking opens nothing
        Tick(dlg.m_reservebox);  // a box it opened would be up and answered before this returns
        QCoreApplication::processEvents();
        EXPECT_TRUE(spy.Seen().isEmpty());
    }
    EXPECT_FALSE(dlg.m_reservebox->isChecked());

    // Ticked again: what was accepted, and a cancelled edit leaves it be.
    WhenModal("Set Reservation Parameters", [&](QDialog* d) {
        // The opening values are noted first; the 0.9 and 77 typed afterwards must not show up at
        // the third opening.
        note(d);
        auto* r = static_cast<CReservationDlg*>(d);
        Type(r->m_probedit, "0.9");
        Type(r->m_lengthedit, "77");
        Click(r->m_cancelbutton);
    });
    Tick(dlg.m_reservebox);
    WhenModal("Set Reservation Parameters", [&](QDialog* d) {
        note(d);
        Click(static_cast<CReservationDlg*>(d)->m_cancelbutton);
    });
    Tick(dlg.m_reservebox);  // unticks, opens nothing
    // This is the tick that meets the handler armed above. The handler keeps polling for about
    // three seconds, so the untick in between does not use it up.
    Tick(dlg.m_reservebox);
    // One entry per opening: the defaults, then the accepted 0.5, then 0.5 again because the edit
    // to 0.9 and 77 was cancelled.
    EXPECT_EQ(shown, QStringList({"0.02 10 4", "0.5 10 4", "0.5 10 4"}));

    // Cancelling leaves the box ticked.
    EXPECT_TRUE(dlg.m_reservebox->isChecked());
    // Lambda starts at 0, which OK refuses, so a valid value is needed before the dialog can be
    // accepted.
    Type(dlg.m_lambdaedit, "0.1");
    Click(dlg.m_okbutton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_reservecheck, 1);
    EXPECT_EQ(dlg.m_reservation.m_reserveprobval, 0.5);
    EXPECT_EQ(dlg.m_reservation.m_streamlengthval, 10);
    EXPECT_EQ(dlg.m_reservation.m_streamdelayval, 4.0);
    EXPECT_TRUE(messages.Take().isEmpty());
}

TEST_F(SourceDialogs, ReservationRefusesBadValuesAndStayOpen)
{
    struct Case {
        const char* prob;
        const char* length;
        const char* delay;
        QStringList expected;
    } cases[] = {
        {"x", "10", "4", {kNumber}},
        {"0.02", "ten", "4", {kInteger}},
        {"0.02", "10", "inf", {kNumber}},
        {"-0.5", "10", "4", {kReserveProbRefused}},
        {"1.5", "10", "4", {kReserveProbRefused}},
        {"0.02", "-1", "4", {kStreamLengthRefused}},
        {"0.02", "1000001", "4", {kStreamLengthRefused}},
        {"0.02", "10", "-0.1", {kStreamDelayRefused}},
        {"0.02", "10", "1e308", {kStreamDelayTimeRefused}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prob) + " / " + c.length + " / " + c.delay);
        CReservationDlg dlg;
        dlg.show();
        Type(dlg.m_probedit, c.prob);
        Type(dlg.m_lengthedit, c.length);
        Type(dlg.m_delayedit, c.delay);
        Click(dlg.m_okbutton);
        EXPECT_EQ(messages.Take(), c.expected);
        EXPECT_TRUE(dlg.isVisible());
    }

    // A probability of 1, zero lengths and delays are sound.
    CReservationDlg dlg;
    dlg.show();
    Type(dlg.m_probedit, "1");
    Type(dlg.m_lengthedit, "0");
    Type(dlg.m_delayedit, "0");
    Click(dlg.m_okbutton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_reserveprobval, 1.0);
    EXPECT_EQ(dlg.m_streamlengthval, 0);
    EXPECT_EQ(dlg.m_streamdelayval, 0.0);
    EXPECT_TRUE(messages.Take().isEmpty());
}

TEST_F(SourceDialogs, ProtocolDialogOffersTheNamesAndStoresTheChoice)
{
    {
        CProtocolDlg dlg;
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), "Protocol");
        EXPECT_EQ(Rows(dlg.m_list), QStringList({"tdma", "fdma", "aloha", "fhop", "vcfhop", "csma", "csma-1p", "csma-p", "csma-cd"}));
        EXPECT_TRUE(dlg.m_list->selectedItems().isEmpty());
        Click(Find<QPushButton>(&dlg, "OK"));
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_choice, QString());
    }
    CProtocolDlg dlg;
    dlg.show();
    ClickRow(dlg.m_list, 1);
    Click(Find<QPushButton>(&dlg, "OK"));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_choice, "fdma");
}

}  // namespace
