#pragma once
#include <QMargins>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

class QSettings;
class CSimulation;

// The per-user settings of the desktop program. The functions here only read
// and write a QSettings that the caller opens, so a test (or a fuzzer) can
// drive them with a file of its own.

inline const char* const kSettingsOrganisation = "Tarno 1.0  -  Zembra";
inline const char* const kSettingsApplication = "Tarno";
inline const char* const kSetupSection = "Tarno Setup";
inline const char* const kPositionsSection = "Dialog Positions";

// Sets the organisation and application names that QSettings() uses; must
// run before the first QSettings is made.
void SetSettingsNames();

// Section "Tarno Setup".
struct TarnoSetup {
    int32_t m_dsusec = 10;
    int32_t m_bwusec = 10;
    int32_t m_dswidth = 200;
    int32_t m_bwwidth = 200;
    std::string m_defaultprotocol = "none";
    // Where the automation appends its reports and its plot data.
    std::string m_resultsfile;
    std::string m_datafile;
};

// Defaults of the two result files: c:\results.txt and c:\data.txt on
// Windows, results.txt and data.txt in the home folder elsewhere.
std::string DefaultResultsFile();
std::string DefaultDataFile();

// Every value that is missing, of the wrong type or outside what the Display
// Resolution window can set (scales 1 to 100, widths 100 to 500) takes its
// default.
TarnoSetup ReadTarnoSetup(QSettings& settings);
void WriteTarnoSetup(QSettings& settings, const TarnoSetup& setup);

// The four values that live in theSim, both ways; the file paths stay.
void ApplyTarnoSetup(const TarnoSetup& setup, CSimulation& sim);
void CaptureTarnoSetup(const CSimulation& sim, TarnoSetup& setup);

// Section "Dialog Positions": "<name>.left", ".top", ".right", ".bottom", the
// window's outer rectangle in screen coordinates with right and bottom just
// past the last pixel. A rectangle is returned only when it is to be
// applied: its width and height above 0 and every edge a 16-bit screen
// coordinate (what window systems can address); a number that cannot be
// read counts as 0.
std::optional<QRect> ReadDialogRect(QSettings& settings, const QString& name);
void WriteDialogRect(QSettings& settings, const QString& name, const QRect& outer);

// What the window manager put around the tool windows at the last close, so
// that a kept outer rectangle can be turned back into a window's own place
// before the window is framed again. Each side 0 to 200 pixels.
std::optional<QMargins> ReadFrameMargins(QSettings& settings);
void WriteFrameMargins(QSettings& settings, const QMargins& margins);
