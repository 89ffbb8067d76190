// tarno: the desktop program.
#include "mainframe.h"
#include "tarnoapp.h"

int main(int argc, char** argv)
{
    CTarnoApp app(argc, argv);
    CMainFrame frame;
    frame.showMaximized();
    return app.exec();
}
