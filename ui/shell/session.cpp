#include "ui/shell/session.h"

#include <QSettings>

namespace {
const char* const kWindows = "Session/windows";
const char* const kScenario = "Session/scenario";
const char* const kDataFile = "Session/datafile";
const char* const kPresentation = "Session/presentation";
}  // namespace

Session ReadSession(QSettings& settings)
{
    Session s;
    s.stored = settings.contains(QString::fromLatin1(kWindows));
    // A value of another type (a hand-edited file) reads as nothing.
    s.windows = settings.value(QString::fromLatin1(kWindows)).toStringList();
    s.scenario = settings.value(QString::fromLatin1(kScenario)).toString();
    s.datafile = settings.value(QString::fromLatin1(kDataFile)).toString();
    return s;
}

void WriteSession(QSettings& settings, const Session& s)
{
    // An empty list is stored too: every window closed is a session.
    settings.setValue(QString::fromLatin1(kWindows), s.windows.isEmpty() ? QVariant(QString()) : QVariant(s.windows));
    settings.setValue(QString::fromLatin1(kScenario), s.scenario);
    settings.setValue(QString::fromLatin1(kDataFile), s.datafile);
}

bool ReadPresentationMode(QSettings& settings)
{
    // Only what was written as a switch: anything else leaves the mode off.
    return settings.value(QString::fromLatin1(kPresentation)).toString() == QLatin1String("true");
}

void WritePresentationMode(QSettings& settings, bool on) { settings.setValue(QString::fromLatin1(kPresentation), on); }
