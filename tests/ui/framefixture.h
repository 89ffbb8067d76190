#pragma once
// A main frame on a settings file of its own, with message boxes captured,
// for the tests that drive the whole program window.
#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "mainframe.h"
#include "messagebox.h"
#include "simstate.h"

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
    }
    QSettings Stored() { return QSettings(settingsFile, QSettings::IniFormat); }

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
