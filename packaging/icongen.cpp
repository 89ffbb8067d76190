// Renders the program icon into a hicolor theme tree: OUTDIR/NxN/apps/tarno.png
// for every size given. Run at build time on Qt's offscreen platform.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

#include "ui/common/icons.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tarno-icons OUTDIR SIZE...\n");
        return 2;
    }
    QGuiApplication app(argc, argv);  // a QPixmap needs one
    const QString outdir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || size < 1 || size > 1024) {
            std::fprintf(stderr, "tarno-icons: %s: not an icon size\n", argv[i]);
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outdir).arg(size);
        const QString path = dir + QStringLiteral("/tarno.png");
        if (!QDir().mkpath(dir) || !DrawProgramIcon(static_cast<int>(size)).save(path, "PNG")) {
            std::fprintf(stderr, "tarno-icons: %s: cannot be written\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
