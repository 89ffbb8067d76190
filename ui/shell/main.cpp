// tarno: the desktop program.
#include <cstdio>
#include <cstring>

#include "ui/shell/mainframe.h"
#include "tarno_version.h"
#include "ui/shell/tarnoapp.h"

int main(int argc, char** argv)
{
    // Answered before the application object exists, so they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tarno %s\n", TARNO_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "Usage: tarno [QT-OPTION]...\n"
                "The Tarno medium-access protocol simulator (desktop program).\n\n"
                "  -h, --help     print this help and exit\n"
                "  --version      print the version and exit\n\n"
                "Qt's standard options (-platform NAME, -display DISPLAY, -style STYLE, ...)\n"
                "are accepted as well. See tarno(1).\n");
            return 0;
        }
    }
    CTarnoApp app(argc, argv);
    CMainFrame frame;
    frame.showMaximized();
    return app.exec();
}
