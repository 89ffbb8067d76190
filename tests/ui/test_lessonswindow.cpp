// Help > Lessons: the lessons of the examples listed, a lesson's text with
// the figures of its run, its scenario opened as File > Open opens one, its
// experiment set up in New Experiment, and its link into the browser edition.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextDocument>

#include "core/simulation.h"
#include "experimentfixture.h"
#include "framefixture.h"
#include "scenario/lessons.h"
#include "ui/common/prompts.h"
#include "ui/experiments/experimentdlg.h"
#include "ui/experiments/experimentrun.h"
#include "ui/shell/lessonswindow.h"

namespace {

// The window is pointed at this folder and the tests also read files from it directly, so what
// they expect follows the lessons as they are, not a copy.
const QString kLessons = QString::fromUtf8(TARNO_EXAMPLES) + "/lessons";

// Opens the frame with the lessons folder set and with each question recorded and answered yes. A
// test that expects no question must therefore check that `questions` is empty; an unexpected one
// would not stop it.
class LessonsWindowTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Folder and sink are in place before OpenFrame, so nothing the frame does while opening
        // runs without them.
        SetLessonsFolder(kLessons);
        SetQuestionSink([this](const QString& text) {
            questions << text;
            return true;
        });
        OpenFrame();
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, which is destroyed after the test, so it must
        // be taken out here.
        SetQuestionSink(nullptr);
        SetLessonsFolder(QString());
        FrameTest::TearDown();
    }

    // Help > Lessons..., as a user picks it.
    CLessonsWindow* OpenLessons()
    {
        QMenu* help = nullptr;
        // The texts are matched with their mnemonic ampersand and dots, so renaming a menu entry
        // breaks the lookup. Without a Help menu the result is null, which the callers assert on.
        for (QAction* a : frame->menuBar()->actions())
            if (a->text() == QLatin1String("&Help")) help = a->menu();
        if (!help) return nullptr;
        for (QAction* a : help->actions())
            if (a->text() == QLatin1String("&Lessons...")) a->trigger();
        // Finds the window only as a descendant of the frame, and finds it hidden or shown alike,
        // so visibility needs its own check.
        return frame->findChild<CLessonsWindow*>();
    }
    void Choose(CLessonsWindow* w, const char* id)
    {
        // Relies on list rows and Lessons() having the same order. An unknown id leaves the
        // selection as it was, which the checks below catch; their failure returns from Choose
        // only, and the calling test goes on.
        for (size_t i = 0; i < w->Lessons().size(); ++i)
            if (w->Lessons()[i].id == id) w->List()->setCurrentRow(static_cast<int>(i));
        ASSERT_TRUE(w->Current());
        ASSERT_EQ(w->Current()->id, id);
    }

    // Grows from SetUp on and is not cleared between steps, so a size checked late in a test
    // counts all questions so far.
    QStringList questions;
};

TEST_F(LessonsWindowTest, ListsTheLessonsAndShowsATextWithItsFigures)
{
    CLessonsWindow* w = OpenLessons();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    // The frame stays usable beside it.
    EXPECT_TRUE(frame->isEnabled());

    std::string error;
    const auto index = ReadLessonIndex((kLessons + "/lessons.json").toStdString(), error);
    ASSERT_TRUE(index) << error;
    // Fatal on a mismatch, because the loops below use the list's row to index the vector.
    ASSERT_EQ(w->List()->count(), static_cast<int>(index->size()));
    for (int i = 0; i < w->List()->count(); ++i) {
        EXPECT_EQ(w->List()->item(i)->text().toStdString(), (*index)[static_cast<size_t>(i)].title);
        EXPECT_EQ(w->List()->item(i)->toolTip().toStdString(), (*index)[static_cast<size_t>(i)].summary);
    }

    // Every lesson's text shows with its title, its figures filled in.
    for (int i = 0; i < w->List()->count(); ++i) {
        // Changing the row is what brings up the text. If the row is already current, Qt signals
        // no change, so that lesson's text must be showing already.
        w->List()->setCurrentRow(i);
        const Lesson& l = (*index)[static_cast<size_t>(i)];
        const QString shown = w->Text()->document()->toPlainText();
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(l.title))) << l.id;
        // Braces left in the text would be a placeholder that got no figure.
        EXPECT_FALSE(shown.contains(QLatin1String("{{"))) << l.id;
        // Fatal, since front() on an empty vector is undefined.
        ASSERT_FALSE(l.figures.empty());
        EXPECT_TRUE(shown.contains(QString::fromStdString(l.figures.front().value))) << l.id;
        EXPECT_EQ(w->ExperimentButton()->isEnabled(), l.kind == LessonKind::kExperiment) << l.id;
    }

    // Asked for again, the same window comes back.
    w->close();
    // The same pointer means that closing only hid the window; a window deleted on close would
    // fail here.
    EXPECT_EQ(OpenLessons(), w);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(LessonsWindowTest, OpensTheScenarioAsFileOpenDoes)
{
    CLessonsWindow* w = OpenLessons();
    ASSERT_TRUE(w);
    // A scenario lesson opens its own file.
    Choose(w, "reservations");
    w->ScenarioButton()->click();
    EXPECT_EQ(theSim.m_numsources, 10);
    EXPECT_EQ(theSim.m_defaultprotocol, "vcfhop");
    EXPECT_TRUE(questions.isEmpty());

    // An experiment lesson opens the scenario its experiment names; the
    // sources on screen are not replaced without asking.
    Choose(w, "tdma-fdma-delay");
    w->ScenarioButton()->click();
    // The first opening asked nothing, so this one question belongs to the second. The sink says
    // yes, and the sources are replaced.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QLatin1String("tdma-fdma-delay-scenario.json"))) << questions[0].toStdString();
    EXPECT_EQ(theSim.m_numsources, 10);
    // Both scenarios have 10 sources, so the count cannot tell them apart; the change from vcfhop
    // to tdma shows that the second one was loaded.
    EXPECT_EQ(theSim.m_defaultprotocol, "tdma");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(LessonsWindowTest, SetsUpTheExperimentInNewExperiment)
{
    CLessonsWindow* w = OpenLessons();
    ASSERT_TRUE(w);
    Choose(w, "alpha-retry");
    w->ExperimentButton()->click();
    CExperimentDlg* d = frame->Experiments()->Dialog();
    EXPECT_TRUE(d->isVisible());
    // 2 values times 6 values times 50 replications gives the 600 tasks. The wrapper is needed
    // because a fatal failure inside the helper would otherwise not end this test.
    ASSERT_NO_FATAL_FAILURE(ExpectFileAndAxes(d, kLessons + "/alpha-retry-scenario.json",
                                              {"false, true", "0.1, 0.25, 0.5, 1, 2, 4"}, "600 tasks"));
    EXPECT_EQ(d->LengthEdit()->text(), "1500000");
    EXPECT_EQ(d->ReplicationsEdit()->text(), "50");

    // What it would save is the lesson's experiment: the same tasks, the
    // same identity, so the same figures.
    QString why;
    const std::optional<std::string> text = d->ExperimentText(QString(), why);
    ASSERT_TRUE(text) << why.toStdString();
    std::string error;
    const auto saved = ParseExperiment(*text, std::string(), error);
    ASSERT_TRUE(saved) << error;
    const auto lesson = ReadExperimentFile((kLessons + "/alpha-retry.json").toStdString(), error);
    ASSERT_TRUE(lesson) << error;
    EXPECT_EQ(saved->id, lesson->id);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(LessonsWindowTest, LinksIntoTheBrowserEditionFromTheSiteAddressSetting)
{
    CLessonsWindow* w = OpenLessons();
    ASSERT_TRUE(w);
    QList<QUrl> opened;
    // Takes the place of the real browser, so the click below only records the link. The lambda
    // refers to a local list, so the button may be pressed only while this test runs.
    w->SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    Choose(w, "vulnerable-period");
    EXPECT_EQ(w->SiteEdit()->text(), kDefaultLessonSite);
    // Written out in full, so a change of kDefaultLessonSite has to be made here too.
    const QString link = QStringLiteral("http://127.0.0.1:8080/index.html#lesson=vulnerable-period");
    EXPECT_EQ(w->CurrentLink().toString(), link);
    EXPECT_TRUE(w->LinkLabel()->text().contains(link));
    w->CopyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), link);
    w->BrowserButton()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), link);

    // The address is kept once edited, for this window and the next start.
    w->SiteEdit()->setText(QStringLiteral("https://example.org/tarno"));
    // setText does not emit editingFinished, so the test emits it as leaving the field would.
    emit w->SiteEdit()->editingFinished();
    EXPECT_EQ(w->CurrentLink().toString(), "https://example.org/tarno/index.html#lesson=vulnerable-period");
    EXPECT_EQ(Stored().value("Lessons/Site Address").toString(), "https://example.org/tarno");

    // An address that makes no link: the buttons wait, the note says why,
    // and the kept address stays.
    w->SiteEdit()->setText(QStringLiteral("mailto:me@example.org"));
    emit w->SiteEdit()->editingFinished();
    EXPECT_FALSE(w->CopyButton()->isEnabled());
    EXPECT_FALSE(w->BrowserButton()->isEnabled());
    EXPECT_TRUE(w->LinkLabel()->text().contains(QLatin1String("mailto:me@example.org")));
    EXPECT_EQ(Stored().value("Lessons/Site Address").toString(), "https://example.org/tarno");

    // Destroys the lessons window along with its frame, so `w` dangles until it is fetched again.
    // The new window can know the address only from the settings.
    frame.reset();
    OpenFrame();
    w = OpenLessons();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->SiteEdit()->text(), "https://example.org/tarno");
}

TEST(LessonLink, ResolvesIndexHtmlAgainstTheSite)
{
    const struct {
        const char* site;
        const char* link;  // empty: refused
    } cases[] = {
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/index.html#lesson=x"},
        {"  http://127.0.0.1:8080  ", "http://127.0.0.1:8080/index.html#lesson=x"},
        {"https://host/course/tarno", "https://host/course/tarno/index.html#lesson=x"},
        {"https://host/tarno/index.html#old", "https://host/tarno/index.html#lesson=x"},
        {"https://host/tarno/?q=1", "https://host/tarno/index.html#lesson=x"},
        {"file:///srv/site/", "file:///srv/site/index.html#lesson=x"},
        {"", ""},
        {"127.0.0.1:8080", ""},
        {"ftp://host/", ""},
        {"http://", ""},
        {"http://host name/", ""},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a refusal's message cannot carry over into the next. A refused
        // site must give both an empty URL and a message, an accepted one no message.
        QString error;
        const QUrl url = LessonLink(QString::fromLatin1(c.site), QStringLiteral("x"), &error);
        EXPECT_EQ(url.toString().toStdString(), c.link) << c.site;
        EXPECT_EQ(error.isEmpty(), *c.link != '\0') << c.site << ": " << error.toStdString();
    }
}

TEST_F(FrameTest, ABrokenIndexIsShownInPlaceOfTheLessons)
{
    QTemporaryDir lessons;
    QFile f(lessons.filePath("lessons.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This is well-formed JSON, so the refusal has to come from the entry itself. The search for
    // "id" below is case-sensitive: quoting "Bad Id" alone would not satisfy it.
    f.write(R"({"lessons": [{"id": "Bad Id"}]})");
    // Closing flushes the buffered text to disk before Load reads it.
    f.close();
    CLessonsWindow w(nullptr);
    EXPECT_FALSE(w.Load(lessons.path()));
    EXPECT_EQ(w.List()->count(), 0);
    EXPECT_TRUE(w.Text()->toPlainText().contains(QLatin1String("lessons.json")))
        << w.Text()->toPlainText().toStdString();
    EXPECT_TRUE(w.Text()->toPlainText().contains(QLatin1String("id"))) << w.Text()->toPlainText().toStdString();
    for (QPushButton* b : {w.ScenarioButton(), w.ExperimentButton(), w.CopyButton(), w.BrowserButton()})
        EXPECT_FALSE(b->isEnabled());

    // No folder at all says so too.
    EXPECT_FALSE(w.Load(QString()));
    EXPECT_TRUE(w.Text()->toPlainText().contains(QLatin1String("No lessons")));
}

TEST_F(FrameTest, NewExperimentRefusesAnInlineScenarioAndStaysAsItWas)
{
    QTemporaryDir d;
    QFile f(d.filePath("inline.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"scenario": {"default_protocol": "aloha", "sources": [{"type": "poisson"}]},
                "vary": [{"key": "lambda_scale", "values": [1, 2]}]})");
    f.close();
    CExperimentDlg dlg([](QString&) { return std::optional<Scenario>(); });
    // Set before the failing loads, so a Load that cleared the axes before checking the file would
    // be caught at the end.
    dlg.AddAxis("count", "1 2 3");
    EXPECT_FALSE(dlg.Load(d.filePath("inline.json")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QLatin1String("inline"))) << messages[0].toStdString();
    EXPECT_FALSE(dlg.Load(d.filePath("missing.json")));
    // The messages are not cleared in between: one from the inline scenario, one from the missing
    // file.
    EXPECT_EQ(messages.size(), 2);
    // Fatal, because item(0, 1) is null when the row is gone.
    ASSERT_EQ(dlg.AxisCount(), 1);
    EXPECT_EQ(dlg.Axes()->item(0, 1)->text(), "1 2 3");
}

}  // namespace
