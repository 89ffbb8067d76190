/*
 * Sets up the application object, reachable through theApp while it lives, and runs the modal
 * About box.
 */
#include "ui/shell/tarnoapp.h"

#include "ui/common/icons.h"
#include "ui/common/messagebox.h"
#include "ui/shell/aboutdlg.h"
#include "ui/shell/settings.h"

CTarnoApp* theApp = nullptr;

CTarnoApp::CTarnoApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // A QSettings() made before this would not find the program's stored settings.
    SetSettingsNames();
    setWindowIcon(ProgramIcon());
    theApp = this;
}

CTarnoApp::~CTarnoApp()
{
    // Cleared only if it still points here, so another instance's pointer survives.
    if (theApp == this) theApp = nullptr;
}

void CTarnoApp::OnAppAbout(QWidget* parent)
{
    const CActiveWindowKeeper keep;
    CAboutDlg about(parent);
    about.exec();
}
