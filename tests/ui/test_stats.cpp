#include "statsdlg.h"
#include "test_displays_fixture.h"

namespace {

class StatsTest : public DisplayTest {
protected:
    static QString LineAt(int y)
    {
        for (const auto& [height, text] : CStatsDlg::Lines())
            if (height == y) return text;
        return QString();
    }
};

TEST_F(StatsTest, LinesShowTheRunningTotals)
{
    struct Case {
        int allocated;
        double sentbytes, maxbytes, maxpackets;
        const char* bandwidth;
        const char* percentage;
    };
    const Case cases[] = {
        {1344, 1000, 2000, 10, "BW Allocated : 1344  Av.Thoroughput(kbps): 672", "Percentage: 50"},
        {1344, 0, 2000, 5, "BW Allocated : 1344  Av.Thoroughput(kbps): 0", "Percentage: 0"},
        {64, 1, 3, 1, "BW Allocated : 64  Av.Thoroughput(kbps): 21.3", "Percentage: 33.33"},
        {640, 1234, 1000, 1, "BW Allocated : 640  Av.Thoroughput(kbps): 789.8", "Percentage: 123.4"},
        // Nothing delivered and nothing possible yet: no division at all.
        {640, 0, 0, 0, "BW Allocated : 640  Av.Thoroughput(kbps): 0", "Percentage: 0"},
        // Before the first assignment.
        {0, 0, 0, 0, "BW Allocated : 0  Av.Thoroughput(kbps): 0", "Percentage: 0"},
    };
    for (const Case& c : cases) {
        theSim.m_protocols.m_allocated = c.allocated;
        theSim.m_stats.m_sentbytes = c.sentbytes;
        theSim.m_stats.m_maxbytes = c.maxbytes;
        theSim.m_stats.m_maxpackets = c.maxpackets;
        EXPECT_EQ(LineAt(52), c.bandwidth);
        EXPECT_EQ(LineAt(62), c.percentage);
    }

    theSim.m_time = 99.9;
    theSim.m_stats.m_attempted = 12;
    theSim.m_stats.m_sent = 7;
    theSim.m_stats.m_maxpackets = 30.75;
    const auto lines = CStatsDlg::Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], std::make_pair(2, QStringLiteral("Current time : 99")));
    EXPECT_EQ(lines[1], std::make_pair(22, QStringLiteral("Packets Attempted : 12")));
    EXPECT_EQ(lines[2], std::make_pair(32, QStringLiteral("Packets Sent : 7")));
    EXPECT_EQ(lines[3], std::make_pair(42, QStringLiteral("Max packets possible: 30")));
}

TEST_F(StatsTest, AutomationLinesOnlyWhileItIsActive)
{
    CStatsDlg dlg;
    dlg.show();
    theAutomation.m_trial = 3;
    theAutomation.m_trials = 35;
    theAutomation.m_trialduration = 1500000;
    const QRect automationRows(0, 80, dlg.Canvas().width(), 22);

    theAutomation.m_active = true;
    auto lines = CStatsDlg::Lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], std::make_pair(82, QStringLiteral("Automation Progress: 3/35")));
    EXPECT_EQ(lines[7], std::make_pair(92, QStringLiteral("Trial Duration: 1500000")));
    QImage img = dlg.grab(dlg.DisplayRect()).toImage();
    EXPECT_TRUE(HasInk(img, automationRows, Green()));

    theAutomation.m_active = false;
    EXPECT_EQ(CStatsDlg::Lines().size(), 6u);
    img = dlg.grab(dlg.DisplayRect()).toImage();
    EXPECT_FALSE(HasInk(img, automationRows, Green()));
    // The six lines, each at its height, on the dark green ground.
    EXPECT_EQ(img.size(), dlg.Canvas().size());
    EXPECT_EQ(img.pixelColor(0, 0), Green());
    EXPECT_EQ(img.pixelColor(img.width() - 1, img.height() - 1), Green());
    for (int y : {2, 22, 32, 42, 52, 62}) EXPECT_TRUE(HasInk(img, QRect(2, y, 60, 9), Green())) << y;
    EXPECT_FALSE(HasInk(img, QRect(0, 0, 2, img.height()), Green()));
}

}  // namespace
