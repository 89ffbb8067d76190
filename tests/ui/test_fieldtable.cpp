// The workbench's table of field texts (tests/workbench/fields.json), as the
// desktop's dialogs read them: the value taken, or the one message shown.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSlider>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "test_displays_fixture.h"
#include "ui/shell/resolutiondlg.h"
#include "ui/sources/sourcedialogs.h"
#include "workbench/displaysettings.h"

namespace {

using FieldTable = DisplayTest;

TEST_F(FieldTable, TheSharedTableThroughTheDialogs)
{
    std::ifstream in(TARNO_WORKBENCH_CASES "/fields.json");
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json cases = nlohmann::json::parse(text.str()).at("cases");
    ASSERT_FALSE(cases.empty());
    CResolutionDlg resolution;
    QLineEdit edit;
    for (const nlohmann::json& c : cases) {
        const std::string kind = c.at("kind");
        const QString typed = QString::fromStdString(c.at("text").get<std::string>());
        SCOPED_TRACE(kind + " '" + c.at("text").get<std::string>() + "'");
        messages.clear();
        std::optional<double> value;
        edit.setText(typed);
        if (kind == "real") {
            double v = -1;
            if (ReadRealField(&edit, v)) value = v;
        } else if (kind == "int") {
            int32_t v = -1;
            if (ReadIntField(&edit, v)) value = v;
        } else if (kind == "count") {
            uint32_t v = 0;
            if (ReadCountField(&edit, v, 100)) value = v;
        } else {
            theSim.m_delay = 7;  // a value no case takes
            resolution.m_delayedit->setText(typed);
            emit resolution.m_delayedit->editingFinished();
            if (messages.isEmpty()) value = theSim.m_delay;
        }
        if (c.contains("value")) {
            EXPECT_EQ(value, c.at("value").get<double>());
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        } else {
            EXPECT_EQ(value, std::nullopt);
            EXPECT_EQ(messages, QStringList{QString::fromStdString(c.at("refused").get<std::string>())});
        }
    }
}

// The display settings' sliders take the table's bounds.
TEST_F(FieldTable, TheSlidersTakeTheDisplaySettingsBounds)
{
    CResolutionDlg dlg;
    const std::pair<const char*, QSlider*> sliders[] = {{"dsusec", dlg.m_dsusecslider},
                                                        {"bwusec", dlg.m_bwusecslider},
                                                        {"dswidth", dlg.m_dswidthslider},
                                                        {"bwwidth", dlg.m_bwwidthslider}};
    for (const auto& [key, slider] : sliders) {
        const DisplaySetting* row = DisplaySettingOf(key);
        ASSERT_NE(row, nullptr) << key;
        EXPECT_EQ(slider->minimum(), row->low) << key;
        EXPECT_EQ(slider->maximum(), row->high) << key;
        EXPECT_EQ(slider->tickInterval(), row->ticks) << key;
    }
}

}  // namespace
