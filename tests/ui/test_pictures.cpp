// The displays' pictures come from the library without Qt: its pictures of
// a fixed state are the committed ones, which the browser edition checks
// against too; the windows show exactly its pixels; and its text and boxes
// are what Qt itself draws.
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QSignalBlocker>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "pictures/bandwidth.h"
#include "pictures/stats.h"
#include "pictures/timeline.h"
#include "test_displays_fixture.h"
#include "ui/displays/bandwidthdlg.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "ui/displays/statsdlg.h"

namespace {

// tests/pictures/state.json: a run state and the paints made of it.
struct FixedState {
    // One moment of the run: the paints share the base state and differ in their time and in how
    // much of the history is left.
    struct Paint {
        double now;
        size_t from;  // the history holds the events from this one on
    };
    pictures::RunView base;
    pictures::Size statsarea;
    std::vector<double> delays;
    std::vector<CSimEvent> events;
    std::vector<Paint> paints;

    // Copies the base and puts in the paint's time and the tail of the events. With 5 events and
    // from = 2 the history has 3. from must not exceed the number of events, or the unsigned
    // subtraction wraps.
    pictures::RunView At(const Paint& p) const
    {
        pictures::RunView run = base;
        run.now = p.now;
        run.history = pictures::History(events.data() + p.from, events.size() - p.from);
        return run;
    }
};

QString PicturesDir() { return QStringLiteral(TARNO_PICTURES); }

FixedState LoadState()
{
    QFile file(PicturesDir() + "/state.json");
    // EXPECT, as ASSERT can't be used in a function that returns a value. If the file doesn't
    // open, the parser gets empty text and throws, which ends the test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const nlohmann::json j = nlohmann::json::parse(file.readAll().toStdString());
    FixedState s;
    s.statsarea = {j["statsarea"][0].get<int>(), j["statsarea"][1].get<int>()};
    s.base.dsusec = j["dsusec"];
    s.base.bwusec = j["bwusec"];
    s.base.avgdelays = j["avgdelays"].get<std::vector<double>>();
    s.base.totalbandwidth = j["totalbandwidth"];
    s.base.allocated = j["allocated"];
    const auto& st = j["stats"];
    s.base.stats.m_attempted = st["attempted"];
    s.base.stats.m_sent = st["sent"];
    s.base.stats.m_sentbytes = st["sentbytes"];
    s.base.stats.m_maxpackets = st["maxpackets"];
    s.base.stats.m_maxbytes = st["maxbytes"];
    const auto& a = j["automation"];
    s.base.automation = a["active"];
    s.base.trial = a["trial"];
    s.base.trials = a["trials"];
    s.base.trialduration = a["trialduration"];
    for (const auto& p : j["paints"]) s.paints.push_back({p["now"].get<double>(), p["from"].get<size_t>()});
    for (const auto& e : j["events"]) {
        CSimEvent ev;
        ev.m_type = e["type"];
        ev.m_time = e["time"];
        // The file gives one time for each event, so it serves as the creation time as well.
        ev.m_created = ev.m_time;
        ev.m_source = e["source"];
        ev.m_duration = e["duration"];
        ev.m_bwlow = e["bwlow"];
        ev.m_bwhigh = e["bwhigh"];
        ev.m_colour = e["colour"];
        s.events.push_back(ev);
    }
    return s;
}

// The deep copy owns its pixels, so a test can paint on it with Qt without touching the canvas,
// and later drawing on the canvas doesn't change it.
QImage ImageOf(const pictures::Canvas& canvas) { return tarnodraw::ImageOf(canvas).copy(); }

int Differing(const QImage& a, const QImage& b)
{
    // A negative result keeps images of different size from passing as equal. It also covers a
    // picture file that can't be read, as that gives a null image of size 0 by 0.
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

class PicturesTest : public DisplayTest {
protected:
    // The state at a paint as this process's simulation holds it.
    void Apply(const FixedState& s, const FixedState::Paint& p)
    {
        // Sources are added on the first call only. Later calls for other paints find them there
        // and replace just the totals, the statistics and the history.
        if (theSim.m_numsources == 0)
            for (double d : s.base.avgdelays) AddSource()->m_avgdelay = d;
        theSim.m_dsusec = s.base.dsusec;
        theSim.m_bwusec = s.base.bwusec;
        theSim.m_protocols.m_totalbandwidth = s.base.totalbandwidth;
        theSim.m_protocols.m_allocated = s.base.allocated;
        theSim.m_stats = s.base.stats;
        theAutomation.m_active = s.base.automation;
        theAutomation.m_trial = static_cast<int16_t>(s.base.trial);
        theAutomation.m_trials = static_cast<int16_t>(s.base.trials);
        theAutomation.m_trialduration = s.base.trialduration;
        SetHistory(std::vector<CSimEvent>(s.events.begin() + static_cast<ptrdiff_t>(p.from), s.events.end()), p.now);
    }

    // Googletest makes a new fixture for each test, so the file is read afresh every time.
    const FixedState state = LoadState();
};

// With TARNO_UPDATE_PICTURES=1 the test writes the pictures instead, once,
// when the drawing is meant to change.
TEST_F(PicturesTest, PicturesOfTheFixedStateAreTheCommittedOnes)
{
    pictures::Timeline timeline;
    timeline.Reset(static_cast<int>(state.base.avgdelays.size()));
    pictures::Bandwidth bandwidth;
    bandwidth.Reset(state.base.totalbandwidth);
    pictures::Stats stats;
    stats.SetSize(state.statsarea);
    // It is the variable's presence that counts, so any value, even an empty one, makes the test
    // write files instead of comparing.
    const bool update = std::getenv("TARNO_UPDATE_PICTURES") != nullptr;
    for (const auto& [name, picture] : {std::pair<QString, pictures::Picture*>{"timeline", &timeline},
                                        {"bandwidth", &bandwidth},
                                        {"stats", &stats}}) {
        pictures::Canvas canvas;
        ASSERT_TRUE(canvas.Make(picture->CanvasSize().width, picture->CanvasSize().height));
        // All paints go onto one canvas in their order, so the picture compared is what they leave
        // together. Drawing the last paint alone could give a different one.
        for (const FixedState::Paint& p : state.paints) picture->Draw(canvas, state.At(p), pictures::Rect());
        const QImage drawn = ImageOf(canvas);
        const QString path = PicturesDir() + "/" + name + ".png";
        if (update) {
            EXPECT_TRUE(drawn.save(path, "PNG")) << path.toStdString();
            continue;
        }
        // The PNG reader chooses the format by the file. Converting brings the pixels into one
        // form before they are compared.
        const QImage committed = QImage(path).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(Differing(drawn, committed), 0) << name.toStdString() << " against " << path.toStdString();
    }
}

// Paint after paint, scrolled about, each window shows what the library's
// view of the same state shows.
TEST_F(PicturesTest, WindowsShowTheLibrarysPixels)
{
    // Comes before the windows are made, since the source count passed to Reset exists only once
    // the sources have been added.
    Apply(state, state.paints[0]);
    CSourceDisplayDlg sources;
    sources.Reset(theSim.m_numsources);
    CBandwidthDlg bandwidth;
    CStatsDlg stats;
    ASSERT_EQ(stats.Canvas().size(), QSize(state.statsarea.width, state.statsarea.height));
    pictures::Timeline timeline;
    timeline.Reset(theSim.m_numsources);
    pictures::Bandwidth plot;
    plot.Reset(state.base.totalbandwidth);
    pictures::Stats lines;
    lines.SetSize(state.statsarea);

    // A window paired with the library's view of the same picture. scroll[i] belongs to paint i,
    // so the array must have an entry for each paint in the state file.
    struct Shown {
        CDisplayWindow* window;  // null: the statistics
        pictures::View view;
        QPoint scroll[2];
    };
    Shown shown[] = {{&sources, pictures::View(timeline), {QPoint(0, 0), QPoint(150, 0)}},
                     {&bandwidth, pictures::View(plot), {QPoint(290, 0), QPoint(309, 261)}},
                     {nullptr, pictures::View(lines), {QPoint(0, 0), QPoint(0, 0)}}};
    for (Shown& s : shown) {
        QWidget* w = s.window ? static_cast<QWidget*>(s.window) : &stats;
        w->show();
        const QRect area = s.window ? s.window->DisplayRect() : stats.DisplayRect();
        // The view takes the area the shown window really has, so both images cover the same
        // pixels.
        s.view.SetArea(area.width(), area.height());
    }
    for (size_t i = 0; i < state.paints.size(); ++i) {
        Apply(state, state.paints[i]);
        for (Shown& s : shown) {
            QImage grabbed;
            if (s.window) {
                // With signals blocked, setting the bars emits no valueChanged, so the window
                // doesn't react to the half-finished scroll before it is grabbed.
                const QSignalBlocker h(s.window->HScroll());
                const QSignalBlocker v(s.window->VScroll());
                s.window->HScroll()->setValue(s.scroll[i].x());
                s.window->VScroll()->setValue(s.scroll[i].y());
                // setValue clamps to the bar's range. Without this check a window too large to
                // scroll that far would be compared at another offset than the view.
                ASSERT_EQ(QPoint(s.window->HScroll()->value(), s.window->VScroll()->value()), s.scroll[i]);
            }
            if (s.window)
                grabbed = s.window->grab(s.window->DisplayRect()).toImage();
            else
                grabbed = stats.grab(stats.DisplayRect()).toImage();
            s.view.ScrollTo(s.scroll[i].x(), s.scroll[i].y());
            // The view is painted once for each grab, from the global state that Apply has just
            // set, so both sides go through the same series of paints.
            ASSERT_TRUE(s.view.Paint(pictures::CurrentRun()));
            const pictures::Rect v = s.view.Visible();
            // Four bytes a pixel leave no padding at the end of a row, so ReadVisible can fill the
            // image as one block.
            QImage read(v.Width(), v.Height(), QImage::Format_RGBA8888);
            s.view.ReadVisible(read.bits());
            EXPECT_EQ(
                Differing(grabbed.convertToFormat(QImage::Format_RGB32), read.convertToFormat(QImage::Format_RGB32)), 0)
                << "paint " << i << " of " << (s.window ? s.window->windowTitle() : stats.windowTitle()).toStdString();
        }
    }
}

// The glyph table reproduces Qt's own text drawing (QPainter::drawText,
// each glyph laid on in turn): every line the statistics write, every
// number the time displays write, every character, on each ground the
// displays write on. When the font or Qt changes, this says the table
// needs making again (tarno-font).
TEST(PicturesQtTest, TextAndBoxesAreWhatQtDraws)
{
    const pictures::Font& font = pictures::DisplayFont();
    const QFont qfont(QString::fromLatin1(font.family), font.points);
    QStringList texts;
    pictures::RunView run;
    run.now = 1234567.9;
    run.allocated = 1344;
    run.stats.m_sentbytes = 1;
    run.stats.m_maxbytes = 3;
    run.stats.m_maxpackets = 1;
    run.automation = true;
    for (const pictures::StatsLine& line : pictures::StatsLines(run)) texts << QString::fromStdString(line.text);
    // Every number from 0 to 120, then steps of 13 up to 1095, which covers one to four digits
    // without drawing each of them.
    for (int n = 0; n < 1100; n += n < 120 ? 1 : 13) texts << QString::number(n);
    // Covers the minus sign and numbers up to the length of the smallest 64-bit integer.
    texts << QStringLiteral("99999 -3 2147483647 -9223372036854775808");
    QString all;
    for (int c = pictures::Font::kFirst; c <= pictures::Font::kLast; ++c) all += QChar(c);
    texts << all;

    for (const pictures::Pixel ground : {pictures::Rgb(0, 0, 0), pictures::Rgb(20, 57, 5), pictures::Rgb(152, 245, 115),
                                         pictures::Rgb(255, 255, 128)}) {
        for (const QString& text : texts) {
            pictures::Canvas canvas;
            ASSERT_TRUE(canvas.Make(520, 20));
            canvas.Box(0, 0, 520, 20, ground);
            QImage expected = ImageOf(canvas);
            {
                QPainter p(&expected);
                p.setFont(qfont);
                p.setPen(QColor(255, 0, 0));
                // Qt places text by its baseline while Lay takes the top edge, so the ascent is
                // added here to bring both to a top of 4.
                p.drawText(QPoint(3, 4 + font.ascent), text);
            }
            canvas.Lay(pictures::TextOf(font, text.toStdString(), pictures::Rgb(255, 0, 0)), 3, 4);
            // ASSERT stops at the first text that differs, as a changed font would otherwise
            // report nearly all of them.
            ASSERT_EQ(Differing(ImageOf(canvas), expected), 0) << text.toStdString() << " on " << std::hex << ground;
        }
    }

    // Labels stacked over labels, as they gather in the bandwidth display's
    // margins: ink over antialiased ink.
    for (const QString& text : {QStringLiteral("18"), QStringLiteral("100"), all}) {
        pictures::Canvas canvas;
        ASSERT_TRUE(canvas.Make(520, 20));
        QImage expected = ImageOf(canvas);
        {
            QPainter p(&expected);
            p.setFont(qfont);
            p.setPen(QColor(255, 0, 0));
            // The three labels start at (3, 4), (4, 4) and (5, 5), since k / 2 is rounded down, so
            // each overlaps the one before.
            for (int k = 0; k < 3; ++k) p.drawText(QPoint(3 + k, 4 + k / 2 + font.ascent), text);
        }
        const pictures::TextImage label = pictures::TextOf(font, text.toStdString(), pictures::Rgb(255, 0, 0));
        for (int k = 0; k < 3; ++k) canvas.Lay(label, 3 + k, 4 + k / 2);
        EXPECT_EQ(Differing(ImageOf(canvas), expected), 0) << text.toStdString();
    }

    // Boxes, clipped, far off the canvas and empty, against fillRect.
    pictures::Canvas canvas;
    ASSERT_TRUE(canvas.Make(100, 100));
    QImage expected = ImageOf(canvas);
    QPainter p(&expected);
    struct Box {
        int64_t l, t, r, b;
    };
    // Right and bottom edges are exclusive, so the third box is empty and the fourth, whose right
    // edge lies left of its left one, counts as empty too. The fifth has edges at plus and minus
    // 2^40, beyond what an int holds.
    for (const Box b :
         {Box{10, 10, 40, 25}, Box{-5, 50, 3, 200}, Box{60, 60, 60, 70}, Box{30, 80, 20, 90},
          Box{-(int64_t(1) << 40), 30, int64_t(1) << 40, 31}, Box{99, 99, 100, 100}, Box{4, 61, 97, 77}}) {
        // The casts keep the low byte, so a left edge of -5 gives -35, which becomes 221. The
        // colours vary with the position, so boxes laid over one another can be told apart.
        const pictures::Pixel colour = pictures::Rgb(uint8_t(b.l * 7), uint8_t(b.t * 11), 200);
        canvas.Box(b.l, b.t, b.r, b.b, colour);
        // QRect holds int, so the horizontal edges are cut to one pixel beyond the canvas, which
        // still leaves Qt something to clip. Its corners are inclusive, hence the - 1: a box from
        // 10 to 40 ends at column 39.
        const QRect r = QRect(QPoint(int(std::clamp<int64_t>(b.l, -1, 101)), int(b.t)),
                              QPoint(int(std::clamp<int64_t>(b.r, -1, 101)) - 1, int(b.b) - 1));
        // Empty boxes are left out on Qt's side, so Box must draw nothing for them.
        if (b.r > b.l && b.b > b.t) p.fillRect(r, QColor::fromRgb(colour));
    }
    // The painter has to let go of the image before it is compared.
    p.end();
    EXPECT_EQ(Differing(ImageOf(canvas), expected), 0);
}

}  // namespace
