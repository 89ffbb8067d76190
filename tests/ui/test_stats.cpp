/*
 * Checks the statistics display twice over, as a list of lines and as drawn pixels, first with an
 * automation active and then without. Both views follow the global theAutomation, which the test
 * sets directly.
 */
#include "pictures/stats.h"
#include "test_displays_fixture.h"
#include "ui/displays/statsdlg.h"

namespace {

using StatsTest = DisplayTest;

TEST_F(StatsTest, AutomationLinesOnlyWhileItIsActive)
{
    CStatsDlg dlg;
    dlg.show();
    theAutomation.m_trial = 3;
    theAutomation.m_trials = 35;
    theAutomation.m_trialduration = 1500000;
    // Covers y from 80 to 101, where the two automation lines at 82 and 92 are drawn.
    const QRect automationRows(0, 80, dlg.Canvas().width(), 22);

    theAutomation.m_active = true;
    auto lines = pictures::StatsLines(pictures::CurrentRun());
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], (pictures::StatsLine{82, "Automation Progress: 3/35"}));
    EXPECT_EQ(lines[7], (pictures::StatsLine{92, "Trial Duration: 1500000"}));
    QImage img = dlg.grab(dlg.DisplayRect()).toImage();
    EXPECT_TRUE(HasInk(img, automationRows, Green()));

    theAutomation.m_active = false;
    EXPECT_EQ(pictures::StatsLines(pictures::CurrentRun()).size(), 6u);
    // grab() renders the widget anew, so the changed flag shows without an explicit update.
    img = dlg.grab(dlg.DisplayRect()).toImage();
    EXPECT_FALSE(HasInk(img, automationRows, Green()));
    // The six lines, each at its height, on the dark green ground.
    EXPECT_EQ(img.size(), dlg.Canvas().size());
    EXPECT_EQ(img.pixelColor(0, 0), Green());
    EXPECT_EQ(img.pixelColor(img.width() - 1, img.height() - 1), Green());
    for (int y : {2, 22, 32, 42, 52, 62}) EXPECT_TRUE(HasInk(img, QRect(2, y, 60, 9), Green())) << y;
    // Text starts at x = 2, so the two leftmost columns stay plain ground.
    EXPECT_FALSE(HasInk(img, QRect(0, 0, 2, img.height()), Green()));
}

}  // namespace
