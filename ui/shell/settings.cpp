#include "ui/shell/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QVariant>
#include <cstdint>

#include "core/simulation.h"

namespace {

// What the Display Resolution window's sliders can set.
// A scale below 1 would stop time on the displays (and trim the history
// wrongly); anything else is kept as stored, and the Display Resolution
// window shows it at the nearest end of its slider. Widths are only stored.
constexpr int32_t kScaleMin = 1, kScaleMax = INT32_MAX;
constexpr int32_t kWidthMin = INT32_MIN, kWidthMax = INT32_MAX;
// Window systems address the screen with 16-bit coordinates.
constexpr int64_t kCoordMin = -32768, kCoordMax = 32767;

// An integer stored as a number (the Windows registry) or as text (the INI
// files of other systems); nothing for any other type or for text that is
// not a whole decimal number.
std::optional<int64_t> ReadInteger(const QSettings& settings, const QString& key)
{
    const QVariant v = settings.value(key);
    bool ok = false;
    int64_t n = 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short: n = v.toLongLong(&ok); break;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        const qulonglong u = v.toULongLong(&ok);
        ok = ok && u <= static_cast<qulonglong>(INT64_MAX);
        n = static_cast<int64_t>(u);
        break;
    }
    case QMetaType::QString: n = v.toString().trimmed().toLongLong(&ok, 10); break;
    default: break;
    }
    if (!ok) return std::nullopt;
    return n;
}

int32_t ReadInRange(const QSettings& settings, const QString& key, int32_t fallback, int64_t lo, int64_t hi)
{
    const std::optional<int64_t> n = ReadInteger(settings, key);
    if (!n || *n < lo || *n > hi) return fallback;
    return static_cast<int32_t>(*n);
}

std::string ReadText(const QSettings& settings, const QString& key, const std::string& fallback)
{
    const QVariant v = settings.value(key);
    if (v.typeId() != QMetaType::QString) return fallback;
    const QString text = v.toString();
    if (text.isEmpty()) return fallback;
    return text.toStdString();
}

QString SetupKey(const char* name)
{
    return QString::fromLatin1(kSetupSection) + QLatin1Char('/') + QLatin1String(name);
}

QString PositionKey(const QString& window, const char* edge)
{
    return QString::fromLatin1(kPositionsSection) + QLatin1Char('/') + window + QLatin1Char('.') + QLatin1String(edge);
}

}  // namespace

void SetSettingsNames()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(kSettingsOrganisation));
    QCoreApplication::setApplicationName(QString::fromLatin1(kSettingsApplication));
}

namespace {

// The automation's files by default: at the root of drive C on Windows, as
// ever, and in the home folder elsewhere.
std::string DefaultFile(const char* name)
{
#ifdef Q_OS_WIN
    return std::string("c:\\") + name;
#else
    return QDir::home().filePath(QString::fromLatin1(name)).toStdString();
#endif
}

}  // namespace

std::string DefaultResultsFile() { return DefaultFile("results.txt"); }
std::string DefaultDataFile() { return DefaultFile("data.txt"); }

TarnoSetup ReadTarnoSetup(QSettings& settings)
{
    TarnoSetup s;
    s.m_dsusec = ReadInRange(settings, SetupKey("m_dsusec"), s.m_dsusec, kScaleMin, kScaleMax);
    s.m_bwusec = ReadInRange(settings, SetupKey("m_bwusec"), s.m_bwusec, kScaleMin, kScaleMax);
    s.m_dswidth = ReadInRange(settings, SetupKey("m_dswidth"), s.m_dswidth, kWidthMin, kWidthMax);
    s.m_bwwidth = ReadInRange(settings, SetupKey("m_bwwidth"), s.m_bwwidth, kWidthMin, kWidthMax);
    s.m_defaultprotocol = ReadText(settings, SetupKey("m_defaultprotocol"), s.m_defaultprotocol);
    s.m_resultsfile = ReadText(settings, SetupKey("m_resultsfile"), DefaultResultsFile());
    s.m_datafile = ReadText(settings, SetupKey("m_datafile"), DefaultDataFile());
    return s;
}

void WriteTarnoSetup(QSettings& settings, const TarnoSetup& setup)
{
    settings.setValue(SetupKey("m_dsusec"), setup.m_dsusec);
    settings.setValue(SetupKey("m_bwusec"), setup.m_bwusec);
    settings.setValue(SetupKey("m_dswidth"), setup.m_dswidth);
    settings.setValue(SetupKey("m_bwwidth"), setup.m_bwwidth);
    settings.setValue(SetupKey("m_defaultprotocol"), QString::fromStdString(setup.m_defaultprotocol));
    // Written back so that users find where to change them.
    settings.setValue(SetupKey("m_resultsfile"), QString::fromStdString(setup.m_resultsfile));
    settings.setValue(SetupKey("m_datafile"), QString::fromStdString(setup.m_datafile));
}

namespace {

// The fields the setup and the simulation share, one pair at a time.
template <typename Setup, typename Sim, typename F>
void ForEachSharedField(Setup& setup, Sim& sim, F&& each)
{
    each(setup.m_dsusec, sim.m_dsusec);
    each(setup.m_bwusec, sim.m_bwusec);
    each(setup.m_dswidth, sim.m_dswidth);
    each(setup.m_bwwidth, sim.m_bwwidth);
    each(setup.m_defaultprotocol, sim.m_defaultprotocol);
}

}  // namespace

void ApplyTarnoSetup(const TarnoSetup& setup, CSimulation& sim)
{
    ForEachSharedField(setup, sim, [](const auto& from, auto& to) { to = from; });
}

void CaptureTarnoSetup(const CSimulation& sim, TarnoSetup& setup)
{
    ForEachSharedField(setup, sim, [](auto& to, const auto& from) { to = from; });
}

std::optional<QRect> ReadDialogRect(QSettings& settings, const QString& name)
{
    auto edge = [&](const char* suffix) -> int64_t {
        return ReadInRange(settings, PositionKey(name, suffix), 0, INT32_MIN, INT32_MAX);
    };
    const int64_t left = edge("left"), top = edge("top"), right = edge("right"), bottom = edge("bottom");
    if (right - left <= 0 || bottom - top <= 0) return std::nullopt;
    for (int64_t v : {left, top, right, bottom})
        if (v < kCoordMin || v > kCoordMax) return std::nullopt;
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                 static_cast<int>(bottom - top));
}

void WriteDialogRect(QSettings& settings, const QString& name, const QRect& outer)
{
    settings.setValue(PositionKey(name, "left"), outer.x());
    settings.setValue(PositionKey(name, "top"), outer.y());
    settings.setValue(PositionKey(name, "right"), outer.x() + outer.width());
    settings.setValue(PositionKey(name, "bottom"), outer.y() + outer.height());
}

namespace {

// The keys of the frame's margins, in QMargins' order.
const char* const kFrameSides[4] = {"left", "top", "right", "bottom"};

}  // namespace

std::optional<QMargins> ReadFrameMargins(QSettings& settings)
{
    int v[4];
    for (int i = 0; i < 4; ++i) {
        const QString key = PositionKey(QStringLiteral("frame"), kFrameSides[i]);
        if (!settings.contains(key)) return std::nullopt;
        v[i] = ReadInRange(settings, key, -1, 0, 200);
        if (v[i] < 0) return std::nullopt;
    }
    return QMargins(v[0], v[1], v[2], v[3]);
}

void WriteFrameMargins(QSettings& settings, const QMargins& m)
{
    const int v[4] = {m.left(), m.top(), m.right(), m.bottom()};
    for (int i = 0; i < 4; ++i) settings.setValue(PositionKey(QStringLiteral("frame"), kFrameSides[i]), v[i]);
}
