// "&Add" never passes in silence: the types without sources say why, and a
// population past what a run can serve is questioned before it is made.
#include <gtest/gtest.h>

#include "core/simulation.h"
#include "sources/datasource.h"
#include "test_sourcedialogs_helpers.h"
#include "ui/common/prompts.h"
#include "ui/sources/addsourcesdlg.h"

using namespace uitest;

namespace {

// theSim is global and outlives each test, so the sources are removed both before and after; the
// counts below rely on starting from none.
class SourceTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        theSim.RemoveAllSources();
        dlg = std::make_unique<CAddSourcesDlg>();
        dlg->show();
    }
    void TearDown() override
    {
        // The sink may refer to locals of the test body, which are gone by now, so it is taken
        // away before anything else is torn down.
        SetQuestionSink(nullptr);
        dlg.reset();
        theSim.RemoveAllSources();
    }

    MessageCapture messages;
    std::unique_ptr<CAddSourcesDlg> dlg;
};

TEST_F(SourceTypes, TheTypesWithoutSourcesSaySoInTheirTipAndOnAdd)
{
    EXPECT_TRUE(dlg->m_typelist->item(0)->toolTip().isEmpty());
    for (int type = 1; type <= 3; ++type) {
        SCOPED_TRACE(type);
        const QString note = dlg->m_typelist->item(type)->toolTip();
        EXPECT_TRUE(note.contains("Poisson Data Source")) << note.toStdString();
        ClickRow(dlg->m_typelist, type);
        Type(dlg->m_countedit, "2");
        // Would note and cancel a properties dialog, so an empty Seen() shows that Add stopped at
        // the message.
        ModalSpy spy;
        Click(dlg->m_addbutton);
        EXPECT_EQ(messages.Take(), QStringList{note});
        EXPECT_TRUE(spy.Seen().isEmpty());
        EXPECT_EQ(theSim.m_numsources, 0);
    }
    EXPECT_TRUE(CAddSourcesDlg::TypeNote(1).contains("Channel Reservation Policy"));
}

TEST_F(SourceTypes, AddingPastWhatARunCanServeIsQuestionedFirst)
{
    // With 98 present, adding 2 gives 100 and passes unasked, while adding 5 gives 103, the number
    // the question must name.
    for (int i = 0; i < 98; ++i) theSim.AddSource(std::make_unique<CPoissonSource>());
    QStringList questions;
    bool answer = false;
    SetQuestionSink([&](const QString& text) {
        questions << text;
        // Read through the reference at each call, so the loop below sets the reply for every
        // case.
        return answer;
    });
    struct Case {
        const char* count;
        bool asked;
        bool answer;
        bool opensProps;
    } cases[] = {
        {"2", false, false, true},  // 100 is what a run serves
        {"5", true, false, false},
        {"5", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        questions.clear();
        answer = c.answer;
        Type(dlg->m_countedit, c.count);
        ModalSpy spy;  // cancels the properties dialog
        Click(dlg->m_addbutton);
        ASSERT_EQ(questions.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_TRUE(questions[0].contains("103")) << questions[0].toStdString();
        }
        EXPECT_EQ(spy.Seen().size(), c.opensProps ? 1 : 0);
        // Still 98 even after a yes, because the spy cancels the properties dialog and nothing is
        // made.
        EXPECT_EQ(theSim.m_numsources, 98);
    }
    EXPECT_TRUE(messages.Take().isEmpty());
}

}  // namespace
