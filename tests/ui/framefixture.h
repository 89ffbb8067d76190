#pragma once
// A main frame on a settings file of its own, with message boxes captured,
// for the tests that drive the whole program window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "simstate.h"
#include "sources/datasource.h"
#include "ui/common/messagebox.h"
#include "ui/shell/mainframe.h"

// Longer than any healthy wait, even under the sanitizers on a machine with
// many times more work than processors (the longest, the desktop automation,
// takes about 4 s of processor time under the sanitizers): it only keeps a
// fault from hanging the suite.
constexpr int kDeadlineMs = 300000;

using TestClock = std::chrono::steady_clock;
inline double MsSince(TestClock::time_point t)
{
    return std::chrono::duration<double, std::milli>(TestClock::now() - t).count();
}

// Waits until the window and every window it owns that is shown are exposed,
// then lets the paints that showing them asked for happen. Until then a run
// would do those paints in its first pumps, inside whatever a test times.
inline void WaitForWindows(QWidget* root)
{
    std::vector<QWidget*> shown{root};
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isWindow() && w->isVisible()) shown.push_back(w);
    for (QWidget* w : shown)
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w, kDeadlineMs)) << w->windowTitle().toStdString();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Runs command, which holds a run loop (a run, a step or the automation),
// and calls step from inside it every few milliseconds until step returns
// true; step ends the run itself if it should end. A step not done within
// the deadline fails the test and ends the run and the automation, so that
// nothing hangs. Step is never entered again while it runs (it may open a
// modal box, whose own loop goes on calling timers).
inline bool Drive(const std::function<void()>& command, const std::function<bool()>& step)
{
    bool done = false, late = false, busy = false;
    const TestClock::time_point started = TestClock::now();
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (done || late || busy) return;
        busy = true;
        done = step();
        busy = false;
        if (!done && MsSince(started) > kDeadlineMs) {
            late = true;
            theAutomation.m_active = false;
            theRunControl.StopRun();
        }
        if (done || late) poll.stop();
    });
    poll.start();
    command();
    poll.stop();
    EXPECT_TRUE(done) << (late ? "not done within the deadline" : "the loop returned before the test was done");
    return done;
}

// Counts the paints of a window and of everything inside it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* root)
    {
        root->installEventFilter(this);
        for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clean();
        SetMessageSink([this](const QString& text) { messages << text; });
        settingsFile = dir.filePath(QStringLiteral("Tarno.conf"));
    }
    void TearDown() override
    {
        frame.reset();
        SetMessageSink(nullptr);
        Clean();
    }
    static void Clean() { ResetSimulationState(); }

    void OpenFrame()
    {
        frame = std::make_unique<CMainFrame>(settingsFile);
        frame->show();
        WaitForWindows(frame.get());
    }
    QSettings Stored() { return QSettings(settingsFile, QSettings::IniFormat); }

    // Adds n Poisson sources of that protocol, at that lambda where one above
    // 0 is given, else at the sources' own.
    static void AddSources(int n, const char* protocol = "aloha", double lambda = 0)
    {
        for (int i = 0; i < n; ++i) {
            auto s = std::make_unique<CPoissonSource>();
            s->m_protocol = protocol;
            if (lambda > 0) s->SetLambda(lambda);
            theSim.AddSource(std::move(s));
        }
    }

    // Runs command, which holds a run loop (Start where none is given);
    // `during` runs inside it every `ms` until it returns false, and the run
    // is stopped after it.
    void During(int ms, const std::function<void()>& command, const std::function<bool()>& during)
    {
        QTimer timer;
        timer.setInterval(ms);
        QObject::connect(&timer, &QTimer::timeout, frame.get(), [&] {
            if (during()) return;
            timer.stop();
            theRunControl.StopRun();
        });
        timer.start();
        // Never hang a test on a run that fails to end.
        QTimer::singleShot(kDeadlineMs, frame.get(), [] { theRunControl.StopRun(); });
        command();
    }
    void During(int ms, const std::function<bool()>& during)
    {
        During(
            ms, [this] { frame->OnRunStart(); }, during);
    }

    QTemporaryDir dir;
    QString settingsFile;
    std::unique_ptr<CMainFrame> frame;
    QStringList messages;
};

// The same with the automation's result files in the test's folder.
class AutomationFrameFixture : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        results = dir.filePath(QStringLiteral("results.txt"));
        data = dir.filePath(QStringLiteral("data.txt"));
        QSettings s = Stored();
        s.setValue("Tarno Setup/m_resultsfile", results);
        s.setValue("Tarno Setup/m_datafile", data);
    }

    QString results, data;
};
