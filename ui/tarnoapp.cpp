/*
 * Sets up the application object, which theApp points to from construction to destruction, and
 * opens the About box modally.
 */
#include "tarnoapp.h"

#include "aboutdlg.h"
#include "icons.h"
#include "messagebox.h"
#include "settings.h"

CTarnoApp* theApp = nullptr;

CTarnoApp::CTarnoApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    SetSettingsNames();
    setWindowIcon(ProgramIcon());
    theApp = this;
}

CTarnoApp::~CTarnoApp()
{
    // Cleared only if it still points to this object.
    if (theApp == this) theApp = nullptr;
}

void CTarnoApp::OnAppAbout(QWidget* parent)
{
    const CActiveWindowKeeper keep;
    CAboutDlg about(parent);
    about.exec();
}
