// tarno: the desktop program.
#include <cstdio>
#include <cstring>

#include <QStringList>
#include <QTimer>

#include "tarno_version.h"
#include "ui/shell/mainframe.h"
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
                "Usage: tarno [QT-OPTION]... [SCENARIO.json]\n"
                "The Tarno medium-access protocol simulator (desktop program).\n"
                "A scenario file named here is opened at the start.\n\n"
                "  -h, --help     print this help and exit\n"
                "  --version      print the version and exit\n\n"
                "Qt's standard options (-platform NAME, -display DISPLAY, -style STYLE, ...)\n"
                "are accepted as well. See tarno(1).\n");
            return 0;
        }
    }
    CTarnoApp app(argc, argv);
    // What Qt has left of the command line after taking its own options.
    const QStringList args = app.arguments();
    CMainFrame frame(QString(), args.size() > 1 ? args.at(1) : QString());
    frame.showMaximized();
    // Once the window is up, so that a message about the file has it to sit on.
    QTimer::singleShot(0, &frame, [&frame] { frame.OpenStartFile(); });
    return app.exec();
}
