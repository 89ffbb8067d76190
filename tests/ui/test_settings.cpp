// The settings store read and written as plain functions over a QSettings
// on a file of the test's own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <string>

#include "core/simulation.h"
#include "ui/shell/settings.h"

namespace {

// Puts INI text into a temporary file, reads it through the settings functions and compares the
// result, with no window involved. Write replaces the file's whole content each time, so one test
// can go through many cases in a row. ReadSetup and ReadRect open a QSettings on that file just
// long enough to read it and hand back plain values. The round-trip tests keep the path instead,
// write through one QSettings and read through a second. One test leaves the file aside and copies
// a setup into a CSimulation and back.
class SettingsTest : public ::testing::Test {
protected:
    // A settings file with exactly these INI lines.
    QString Write(const std::string& ini)
    {
        const QString path = m_dir.filePath(QStringLiteral("Tarno.conf"));
        // Closed when Write returns, so the text is on disk before a caller's QSettings opens the
        // path.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini.data(), static_cast<qint64>(ini.size()));
        return path;
    }
    TarnoSetup ReadSetup(const std::string& ini)
    {
        QSettings s(Write(ini), QSettings::IniFormat);
        return ReadTarnoSetup(s);
    }
    std::optional<QRect> ReadRect(const std::string& ini)
    {
        QSettings s(Write(ini), QSettings::IniFormat);
        return ReadDialogRect(s, QStringLiteral("dlg_dsshow"));
    }

    // Made anew for each test, as googletest builds a fresh fixture, so no test sees settings left
    // by another.
    QTemporaryDir m_dir;
};

TEST_F(SettingsTest, NothingStoredGivesTheDefaults)
{
    const TarnoSetup s = ReadSetup("");
    EXPECT_EQ(s.m_dsusec, 10);
    EXPECT_EQ(s.m_bwusec, 10);
    EXPECT_EQ(s.m_dswidth, 200);
    EXPECT_EQ(s.m_bwwidth, 200);
    EXPECT_EQ(s.m_defaultprotocol, "none");
    EXPECT_EQ(s.m_resultsfile, QDir::home().filePath(QStringLiteral("results.txt")).toStdString());
    EXPECT_EQ(s.m_datafile, QDir::home().filePath(QStringLiteral("data.txt")).toStdString());
    // With no edges stored the result is no rectangle at all, not one of zero size.
    EXPECT_FALSE(ReadRect(""));
}

TEST_F(SettingsTest, StoredValuesAreReadBack)
{
    // In its INI format QSettings writes the space of a group name as %20, so these are the keys
    // under "Tarno Setup/".
    const TarnoSetup s = ReadSetup(
        "[Tarno%20Setup]\nm_dsusec=1\nm_bwusec=100\nm_dswidth=100\nm_bwwidth=500\n"
        "m_defaultprotocol=vcfhop\nm_resultsfile=/tmp/r.txt\nm_datafile=/tmp/d.txt\n");
    EXPECT_EQ(s.m_dsusec, 1);
    EXPECT_EQ(s.m_bwusec, 100);
    EXPECT_EQ(s.m_dswidth, 100);
    EXPECT_EQ(s.m_bwwidth, 500);
    EXPECT_EQ(s.m_defaultprotocol, "vcfhop");
    EXPECT_EQ(s.m_resultsfile, "/tmp/r.txt");
    EXPECT_EQ(s.m_datafile, "/tmp/d.txt");
}

// A scale below 1 takes the default; other numbers are kept as stored (the
// Display Resolution window shows them at the nearest end of its sliders).
// What is not a 32-bit number takes the default.
TEST_F(SettingsTest, UnusableNumbersTakeTheirDefaults)
{
    // One stored text and what it must give as a scale and as a width. The two differ because only
    // scales have a lower bound: "-5" gives the default scale 10 but is kept as the width -5.
    struct Case {
        const char* stored;
        int32_t scale;
        int32_t width;
    };
    // For 4294967306 the width column is the telling one: a wrapped value would be 10, which is
    // also the default scale, while the width must come out as 200.
    const Case cases[] = {
        {"0", 10, 0},
        {"-5", 10, -5},
        {"101", 101, 101},
        {"99", 99, 99},
        {"501", 501, 501},
        {"4294967306", 10, 200},  // 2^32 + 10 must not wrap to 10
        {"abc", 10, 200},
        {"12abc", 10, 200},
        {"7.5", 10, 200},
        {"", 10, 200},
        {"\"a, b\"", 10, 200},
        {"a, b", 10, 200},            // a list
        {"@Rect(1 2 3 4)", 10, 200},  // another type altogether
        {"@ByteArray(50)", 10, 200},
        {" 42 ", 42, 42},
        {"300", 300, 300},
    };
    for (const Case& c : cases) {
        const std::string v = c.stored;
        // The same text goes into all four number keys, so both scales and both widths are tried
        // with each case.
        const TarnoSetup s = ReadSetup("[Tarno%20Setup]\nm_dsusec=" + v + "\nm_bwusec=" + v + "\nm_dswidth=" + v +
                                       "\nm_bwwidth=" + v + "\n");
        EXPECT_EQ(s.m_dsusec, c.scale) << "stored " << c.stored;
        EXPECT_EQ(s.m_bwusec, c.scale) << "stored " << c.stored;
        EXPECT_EQ(s.m_dswidth, c.width) << "stored " << c.stored;
        EXPECT_EQ(s.m_bwwidth, c.width) << "stored " << c.stored;
    }
}

TEST_F(SettingsTest, UnusableTextsTakeTheirDefaults)
{
    EXPECT_EQ(ReadSetup("[Tarno%20Setup]\nm_defaultprotocol=\n").m_defaultprotocol, "none");
    // Unquoted, the comma makes QSettings read a list and not a string, so the default applies
    // even though the parts look like protocol names.
    EXPECT_EQ(ReadSetup("[Tarno%20Setup]\nm_defaultprotocol=tdma, fdma\n").m_defaultprotocol, "none");
    EXPECT_EQ(ReadSetup("[Tarno%20Setup]\nm_defaultprotocol=@Rect(1 2 3 4)\n").m_defaultprotocol, "none");
    const TarnoSetup s = ReadSetup("[Tarno%20Setup]\nm_resultsfile=\nm_datafile=a, b\n");
    EXPECT_EQ(s.m_resultsfile, DefaultResultsFile());
    EXPECT_EQ(s.m_datafile, DefaultDataFile());
}

// The fields a setup shares with the simulation (or another setup), one by one.
template <class A, class B>
void ExpectSharedFieldsEqual(const A& a, const B& b)
{
    // The result file paths are not compared here; the round-trip test checks them separately.
    EXPECT_EQ(a.m_dsusec, b.m_dsusec);
    EXPECT_EQ(a.m_bwusec, b.m_bwusec);
    EXPECT_EQ(a.m_dswidth, b.m_dswidth);
    EXPECT_EQ(a.m_bwwidth, b.m_bwwidth);
    EXPECT_EQ(a.m_defaultprotocol, b.m_defaultprotocol);
}

TEST_F(SettingsTest, SetupRoundTripsThroughTheStore)
{
    // The scales, the widths, the protocol and the two result files.
    const TarnoSetup out{37, 2, 120, 480, "a protocol, with a comma", "/some where/r.txt", "/some where/d.txt"};
    const QString path = Write("");
    {
        // This QSettings is destroyed at the end of the block, which writes its values to the file
        // before the second one reads them. The numbers in out all differ from the defaults, so a
        // field lost on the way would show.
        QSettings s(path, QSettings::IniFormat);
        WriteTarnoSetup(s, out);
    }
    QSettings s(path, QSettings::IniFormat);
    const TarnoSetup in = ReadTarnoSetup(s);
    ExpectSharedFieldsEqual(in, out);
    EXPECT_EQ(in.m_resultsfile, out.m_resultsfile);
    EXPECT_EQ(in.m_datafile, out.m_datafile);
    // Integers are stored as numbers, under the names the program has always used.
    EXPECT_EQ(s.value(QStringLiteral("Tarno Setup/m_dsusec")).toInt(), 37);
}

TEST_F(SettingsTest, SetupMovesBetweenTheStoreAndTheSimulation)
{
    CSimulation sim;
    TarnoSetup setup{3, 4, 150, 160, "fhop", "", ""};
    ApplyTarnoSetup(setup, sim);
    ExpectSharedFieldsEqual(sim, setup);

    sim.m_defaultprotocol = "aloha";
    sim.m_dsusec = 50;
    // Capturing must take over the simulation's fields and leave this path alone, so it is given a
    // value that can be recognised afterwards.
    setup.m_resultsfile = "/kept";
    CaptureTarnoSetup(sim, setup);
    EXPECT_EQ(setup.m_defaultprotocol, "aloha");
    EXPECT_EQ(setup.m_dsusec, 50);
    EXPECT_EQ(setup.m_resultsfile, "/kept");
}

TEST_F(SettingsTest, DialogRectanglesAreAppliedOnlyWithAnArea)
{
    // The edges are texts as stored, and the size is their difference: 10, 20, 110, 220 gives a
    // width of 110 - 10 = 100 and a height of 220 - 20 = 200.
    struct Case {
        const char* edges[4];  // left, top, right, bottom
        std::optional<QRect> expected;
    };
    // An unreadable edge does not by itself reject the rectangle. With "x" as left the width is
    // 110 - 0 = 110, which is usable; with an unreadable bottom the height is 0 - 20 = -20, which
    // is not. The rectangle at 40000 measures 100 by 100, so its position alone rules it out.
    const Case cases[] = {
        {{"10", "20", "110", "220"}, QRect(10, 20, 100, 200)},
        {{"-300", "-20", "-100", "40"}, QRect(-300, -20, 200, 60)},
        {{"10", "20", "10", "220"}, std::nullopt},   // zero width
        {{"10", "20", "110", "20"}, std::nullopt},   // zero height
        {{"110", "20", "10", "220"}, std::nullopt},  // negative width
        {{"0", "0", "0", "0"}, std::nullopt},
        // An edge that cannot be read counts as 0.
        {{"x", "20", "110", "220"}, QRect(0, 20, 110, 200)},
        {{"10", "20", "110", "@Rect(1 2 3 4)"}, std::nullopt},
        // Beyond what a screen can address, or beyond 32 bits.
        {{"-2147483648", "0", "2147483647", "100"}, std::nullopt},
        {{"40000", "0", "40100", "100"}, std::nullopt},
        {{"10", "20", "99999999999", "220"}, std::nullopt},
    };
    const char* const names[] = {"left", "top", "right", "bottom"};
    for (const Case& c : cases) {
        std::string ini = "[Dialog%20Positions]\n";
        for (int i = 0; i < 4; ++i) ini += std::string("dlg_dsshow.") + names[i] + "=" + c.edges[i] + "\n";
        EXPECT_EQ(ReadRect(ini), c.expected) << ini;
    }
}

TEST_F(SettingsTest, DialogRectangleRoundTripsWithRightAndBottomPastTheEdge)
{
    const QString path = Write("");
    {
        QSettings s(path, QSettings::IniFormat);
        WriteDialogRect(s, QStringLiteral("dlg_zoom"), QRect(5, 6, 70, 80));
    }
    QSettings s(path, QSettings::IniFormat);
    // The raw keys are checked besides the round trip, since a reader and a writer changed in the
    // same way would still agree with each other.
    EXPECT_EQ(s.value(QStringLiteral("Dialog Positions/dlg_zoom.left")).toInt(), 5);
    EXPECT_EQ(s.value(QStringLiteral("Dialog Positions/dlg_zoom.top")).toInt(), 6);
    // Stored as left plus width, 5 + 70 = 75, one more than QRect::right(), which gives 74.
    // Likewise bottom is 6 + 80 = 86. Code that used right() and bottom() on one side only would
    // shrink or grow the window by a pixel.
    EXPECT_EQ(s.value(QStringLiteral("Dialog Positions/dlg_zoom.right")).toInt(), 75);
    EXPECT_EQ(s.value(QStringLiteral("Dialog Positions/dlg_zoom.bottom")).toInt(), 86);
    EXPECT_EQ(ReadDialogRect(s, QStringLiteral("dlg_zoom")), QRect(5, 6, 70, 80));
}

}  // namespace
