#pragma once
// The experiment windows' tests: the real tarno-cli as their child, message
// boxes captured, and a folder and a settings file of the test's own.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QRadioButton>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>

#include "ui/common/messagebox.h"
#include "ui/experiments/experimentdlg.h"
#include "ui/experiments/experimentrun.h"

class ExperimentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTarnoCliPath(QString::fromUtf8(TARNO_CLI));
        SetMessageSink([this](const QString& text) { messages << text; });
        settings = std::make_unique<QSettings>(dir.filePath("Tarno.conf"), QSettings::IniFormat);
    }
    void TearDown() override
    {
        SetMessageSink(nullptr);
        SetTarnoCliPath(QString());
    }
    // Writes the file in the test's folder and gives its path.
    QString Write(const char* name, const QByteArray& text)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // The file's lines, without a last empty one.
    static QList<QByteArray> Lines(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
        return lines;
    }

    QTemporaryDir dir;
    QStringList messages;
    std::unique_ptr<QSettings> settings;
};

// The experiment dialog names that scenario file and has axes of these
// values, which make that many tasks. Call it inside ASSERT_NO_FATAL_FAILURE.
inline void ExpectFileAndAxes(const CExperimentDlg* d, const QString& scenario, const QStringList& axisValues,
                              const QString& tasks)
{
    EXPECT_TRUE(d->FileButton()->isChecked());
    EXPECT_EQ(QFileInfo(d->ScenarioPath()->text()).canonicalFilePath(), QFileInfo(scenario).canonicalFilePath());
    ASSERT_EQ(d->AxisCount(), axisValues.size());
    for (int i = 0; i < d->AxisCount(); ++i) EXPECT_EQ(d->Axes()->item(i, 1)->text(), axisValues[i]) << i;
    EXPECT_EQ(d->TaskLabel()->text(), tasks);
}
