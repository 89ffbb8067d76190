// The Delay field is read when its entry is done, not at every keystroke:
// typing on the way to a number neither complains nor applies the steps.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "test_displays_fixture.h"
#include "ui/shell/resolutiondlg.h"

namespace {

using DelayEntryTest = DisplayTest;

TEST_F(DelayEntryTest, TypingIsCheckedAndAppliedWhenTheEntryIsDone)
{
    CResolutionDlg dlg;
    auto* other = new QPushButton(QStringLiteral("elsewhere"), &dlg);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QLineEdit* edit = dlg.m_delayedit;
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 5000));
    edit->end(false);
    std::vector<int> applied;  // the delays in effect after each keystroke

    // Backspacing the 0 and typing 600: nothing said, 6 and 60 never used.
    QTest::keyClick(edit, Qt::Key_Backspace);
    applied.push_back(theSim.m_delay);
    for (char c : {'6', '0', '0'}) {
        QTest::keyClick(edit, c);
        applied.push_back(theSim.m_delay);
    }
    EXPECT_EQ(applied, std::vector<int>(4, 0));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // Enter ends the entry: the range message, once, and the caret stays.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(messages, QStringList{"Please enter an integer between 0 and 500."});
    EXPECT_EQ(theSim.m_delay, 0);
    EXPECT_EQ(edit->text(), "0");
    EXPECT_TRUE(edit->hasFocus());

    messages.clear();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("250"));
    EXPECT_EQ(theSim.m_delay, 0);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(theSim.m_delay, 250);

    // Leaving the field ends the entry too; 0 is a delay like any other.
    edit->selectAll();
    QTest::keyClick(edit, '0');
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([other] { return other->hasFocus(); }, 5000));
    EXPECT_EQ(theSim.m_delay, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // Bad text left behind is reported once, and the field is not pulled back.
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 5000));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("4a"));
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([other] { return other->hasFocus(); }, 5000));
    EXPECT_EQ(messages, QStringList{"Please enter a positive integer."});
    EXPECT_EQ(theSim.m_delay, 0);
    EXPECT_EQ(edit->text(), "0");
    EXPECT_TRUE(other->hasFocus());
}

}  // namespace
