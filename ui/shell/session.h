#pragma once
#include <QString>
#include <QStringList>

class QSettings;

// What the next start of the program brings back: the windows that were
// open, the last scenario opened or saved, and the data file the
// throughput chart showed. Section "Session" of the settings.
struct Session {
    bool stored = false;  // nothing stored: the first start's windows
    QStringList windows;  // the object names of the windows open at the close
    QString scenario;
    QString datafile;
};

Session ReadSession(QSettings& settings);
void WriteSession(QSettings& settings, const Session& session);

// View > Presentation Mode, "Session/presentation": kept apart from the
// rest, since it is written as it is switched.
bool ReadPresentationMode(QSettings& settings);
void WritePresentationMode(QSettings& settings, bool on);
