// Any bytes as the settings file: every value either reads or takes its
// default, never a crash, and what is read is usable.
#include <QSettings>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/simulation.h"
#include "ui/shell/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tarno.conf"));
    if (std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    QSettings settings(path, QSettings::IniFormat);
    const TarnoSetup setup = ReadTarnoSetup(settings);
    if (setup.m_dsusec < 1 || setup.m_bwusec < 1) __builtin_trap();
    CSimulation sim;
    ApplyTarnoSetup(setup, sim);
    for (const char* name : {"dlg_dsadd", "dlg_dsshow", "dlg_bwshow", "dlg_zoom", "dlg_display"}) {
        const auto rect = ReadDialogRect(settings, QString::fromLatin1(name));
        if (rect && (rect->width() <= 0 || rect->height() <= 0)) __builtin_trap();
    }
    // Writing back what was read must work too.
    WriteTarnoSetup(settings, setup);
    settings.sync();
    return 0;
}
