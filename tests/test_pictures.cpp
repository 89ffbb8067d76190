// The drawing library on its own, as a front end without Qt uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pictures/bandwidth.h"
#include "pictures/stats.h"
#include "pictures/timeline.h"

namespace {

using namespace pictures;

const Pixel kBlack = Rgb(0, 0, 0);
const Pixel kGreen = Rgb(20, 57, 5);

TEST(StatsLinesTest, LinesShowTheRunningTotals)
{
    struct Case {
        int allocated;
        double sentbytes, maxbytes, maxpackets;
        const char* bandwidth;
        const char* percentage;
    };
    const Case cases[] = {
        {1344, 1000, 2000, 10, "BW Allocated : 1344  Av.Thoroughput(kbps): 672", "Percentage: 50"},
        {1344, 0, 2000, 5, "BW Allocated : 1344  Av.Thoroughput(kbps): 0", "Percentage: 0"},
        {64, 1, 3, 1, "BW Allocated : 64  Av.Thoroughput(kbps): 21.3", "Percentage: 33.33"},
        {640, 1234, 1000, 1, "BW Allocated : 640  Av.Thoroughput(kbps): 789.8", "Percentage: 123.4"},
        // Nothing delivered and nothing possible yet: no division at all.
        {640, 0, 0, 0, "BW Allocated : 640  Av.Thoroughput(kbps): 0", "Percentage: 0"},
        // Before the first assignment.
        {0, 0, 0, 0, "BW Allocated : 0  Av.Thoroughput(kbps): 0", "Percentage: 0"},
    };
    RunView run;
    for (const Case& c : cases) {
        run.allocated = c.allocated;
        run.stats.m_sentbytes = c.sentbytes;
        run.stats.m_maxbytes = c.maxbytes;
        run.stats.m_maxpackets = c.maxpackets;
        const std::vector<StatsLine> lines = StatsLines(run);
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[4], (StatsLine{52, c.bandwidth}));
        EXPECT_EQ(lines[5], (StatsLine{62, c.percentage}));
    }

    run.now = 99.9;
    run.stats.m_attempted = 12;
    run.stats.m_sent = 7;
    run.stats.m_maxpackets = 30.75;
    const std::vector<StatsLine> lines = StatsLines(run);
    EXPECT_EQ(lines[0], (StatsLine{2, "Current time : 99"}));
    EXPECT_EQ(lines[1], (StatsLine{22, "Packets Attempted : 12"}));
    EXPECT_EQ(lines[2], (StatsLine{32, "Packets Sent : 7"}));
    EXPECT_EQ(lines[3], (StatsLine{42, "Max packets possible: 30"}));
}

// A browser page scrolls, paints and reads back its display through View.
TEST(ViewTest, ScrollsLikeTheDesktopsBars)
{
    Timeline timeline;
    timeline.Reset(100);
    View view(timeline);
    view.SetArea(343, 194);
    EXPECT_EQ(view.RangeEnd(Axis::Vertical), 2844);
    EXPECT_EQ(view.RangeEnd(Axis::Horizontal), 255);
    struct Step {
        ScrollAction action;
        int thumb, position;
    };
    const Step steps[] = {
        {ScrollAction::LineBack, 0, 0},   {ScrollAction::LineForward, 0, 1}, {ScrollAction::PageForward, 0, 41},
        {ScrollAction::None, 0, 41},      {ScrollAction::PageBack, 0, 1},    {ScrollAction::PageBack, 0, 0},
        {ScrollAction::Drag, 5000, 2805}, {ScrollAction::Drag, -3, 0},       {ScrollAction::Drag, 30, 30},
    };
    for (const Step& s : steps) {
        view.Scroll(Axis::Vertical, s.action, s.thumb);
        EXPECT_EQ(view.Position(Axis::Vertical), s.position) << int(s.action) << " " << s.thumb;
    }
    view.Scroll(Axis::Horizontal, ScrollAction::Drag, 500);
    EXPECT_EQ(view.Position(Axis::Horizontal), 216);

    // A larger area: the positions stay within the smaller ranges.
    view.SetArea(560, 3000);
    EXPECT_EQ(view.Position(Axis::Horizontal), 0);
    EXPECT_EQ(view.Position(Axis::Vertical), 0);
    view.SetArea(343, 194);
    view.ScrollTo(7, 60);
    timeline.Reset(3);
    view.Reset();
    EXPECT_EQ(view.Visible(), (Rect{0, 0, 343, 194}));
}

TEST(ViewTest, ReadsTheVisibleBlockAsRgbaBytesBlackBeyondTheCanvas)
{
    Timeline timeline;
    timeline.Reset(2);
    View view(timeline);
    view.SetArea(343, 194);
    RunView run;
    run.avgdelays = {0, 0};
    const CSimEvent arrival{kReservationColour, kEventArrival, 0.0, 1, 0, 0, 0, 0.0, 125.0};
    run.history = History(&arrival, 1);
    ASSERT_TRUE(view.Paint(run));
    EXPECT_EQ(view.GetCanvas().GetSize(), (Size{560, 60}));
    std::vector<uint8_t> rgba(343 * 194 * 4);
    view.ReadVisible(rgba.data());
    const auto at = [&](int x, int y) {
        const uint8_t* p = &rgba[size_t(y * 343 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(35, 48), (std::vector<int>{255, 255, 128, 255}));  // the arrival, now, of source 1
    EXPECT_EQ(at(100, 48), (std::vector<int>{20, 57, 5, 255}));     // its bar
    EXPECT_EQ(at(100, 45), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(at(100, 150), (std::vector<int>{0, 0, 0, 255}));  // below the canvas

    // No canvas can be made that tall: the paint says so.
    timeline.Reset(1 << 20);
    EXPECT_FALSE(view.Paint(run));
}

// Deliveries run out of the plot into the right margin, which no paint
// covers again: the marks stay when the history has let them go.
TEST(BandwidthPictureTest, MarginsKeepWhatEarlierPaintsLeft)
{
    Bandwidth plot;
    plot.Reset(2048);
    Canvas canvas;
    ASSERT_TRUE(canvas.Make(552, 542));
    RunView run;
    run.allocated = 128;
    const CSimEvent delivery{kDefaultEventColour, kEventDelivery, 1000.0, 0, 0, 0, 63, 1000.0, 6000.0};
    run.now = 1000;
    run.history = History(&delivery, 1);
    plot.Draw(canvas, run, Rect());
    EXPECT_EQ(canvas.At(540, 35), FromColourValue(kDefaultEventColour));
    EXPECT_EQ(canvas.At(30, 61), Rgb(255, 0, 0));  // the allocation mark
    EXPECT_EQ(canvas.At(30, 62), kGreen);

    run.history = History();
    plot.Draw(canvas, run, Rect());
    EXPECT_EQ(canvas.At(500, 35), kGreen);
    EXPECT_EQ(canvas.At(540, 35), FromColourValue(kDefaultEventColour));
    EXPECT_EQ(canvas.At(540, 50), kBlack);
}

TEST(CanvasTest, DrawsInCanvasCoordinatesWithinItsClip)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.Make(10, 10));
    // The canvas covers (100, 200) to (110, 210) of a larger picture.
    canvas.SetOrigin(100, 200);
    canvas.Box(-(int64_t(1) << 50), 205, int64_t(1) << 50, 206, kGreen);
    canvas.SetClip({104, 200, 106, 210});
    canvas.Box(0, 0, 1000, 1000, Rgb(1, 2, 3));
    canvas.ClearClip();
    EXPECT_EQ(canvas.At(100, 205), kGreen);
    EXPECT_EQ(canvas.At(104, 205), Rgb(1, 2, 3));
    EXPECT_EQ(canvas.At(106, 205), kGreen);
    EXPECT_EQ(canvas.At(103, 209), kBlack);
    EXPECT_EQ(canvas.At(105, 209), Rgb(1, 2, 3));

    for (const Size refused : {Size{-1, 5}, Size{40000, 1}, Size{30000, 30000}}) {
        EXPECT_FALSE(canvas.Make(refused.width, refused.height)) << refused.width << " x " << refused.height;
        EXPECT_EQ(canvas.GetSize(), (Size{0, 0}));
    }
}

TEST(TextTest, GlyphsFollowTheFontsAdvancesAndKerning)
{
    const Font& font = DisplayFont();
    EXPECT_EQ(font.pixelSize, 9);
    // A kerned pair stands closer than its two advances.
    EXPECT_LT(font.Advance('A', 'V'), font.Advance('A', 'B'));
    // What the font lacks is drawn as a question mark.
    const Pixel red = Rgb(255, 0, 0);
    const auto width = [&](const std::string& text) {
        const TextImage m = TextOf(font, text, red);
        return std::vector<int>{m.left, m.top, m.right, m.bottom};
    };
    EXPECT_EQ(width(std::string("1") + char(0x7f) + "2"), width("1?2"));
    EXPECT_EQ(width("\xe9"), width("?"));
    EXPECT_TRUE(TextOf(font, "", red).layers.empty());
    EXPECT_TRUE(TextOf(font, "   ", red).layers.empty());

    // Laid in red over black, a glyph's coverage is its red.
    Canvas canvas;
    ASSERT_TRUE(canvas.Make(20, 20));
    canvas.Lay(TextOf(font, "1", red), 2, 2);
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const Pixel p = canvas.At(x, y);
            EXPECT_EQ(GreenOf(p) + BlueOf(p), 0u);
            inked += RedOf(p) > 0;
        }
    EXPECT_GT(inked, 5);
    // All of it right of and below the point asked for, within a line.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (x < 2 || y < 2 || y >= 2 + font.height) {
                EXPECT_EQ(canvas.At(x, y), kBlack) << x << "," << y;
            }
}

// Text is laid four pixels at a time where the processor allows and one by
// one elsewhere (a narrow clip, a build without SIMD): both give the same
// pixels, on any ground, ink over ink too.
TEST(TextTest, LaidFourAtATimeOrOneByOneAlike)
{
    const char* const text = "Automation Progress: 3/35 -1.5e+07";
    Canvas wide, narrow;
    ASSERT_TRUE(wide.Make(200, 16));
    ASSERT_TRUE(narrow.Make(200, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 200; ++x) {
            const Pixel ground = Rgb(unsigned(x * 37 + y), unsigned(x * 11 + y * 29), unsigned(x * 5 + y * 3));
            wide.Box(x, y, x + 1, y + 1, ground);
            narrow.Box(x, y, x + 1, y + 1, ground);
        }
    for (int k = 0; k < 3; ++k) {
        const TextImage inked = TextOf(DisplayFont(), text, Rgb(255, 40 * k, 0));
        wide.Lay(inked, 2 + k, 1 + k);
        for (int x = 0; x < 200; ++x) {
            narrow.SetClip({x, 0, x + 1, 16});
            narrow.Lay(inked, 2 + k, 1 + k);
        }
        narrow.ClearClip();
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(wide.At(x, y), narrow.At(x, y)) << x << "," << y;
}

// Presentation mode must read from the back of a hall: a font of 18 px or
// more, and every ink the style lays at 4.5:1 or better against what it is
// laid on, none of them red against green. The formula is checked against
// the guidelines' own figures, and the check against the default's red on
// dark green.
TEST(PresentationStyleTest, LargeTextAndLegibleInkOnEveryGround)
{
    EXPECT_DOUBLE_EQ(ContrastRatio(Rgb(0, 0, 0), Rgb(255, 255, 255)), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(Rgb(119, 119, 119), Rgb(119, 119, 119)), 1.0);
    EXPECT_NEAR(ContrastRatio(Rgb(255, 0, 0), Rgb(0, 0, 0)), 5.252, 0.001);
    EXPECT_NEAR(ContrastRatio(Rgb(118, 118, 118), Rgb(255, 255, 255)), 4.54, 0.01);
    EXPECT_TRUE(IsRedGreenPair(DefaultStyle().text, DefaultStyle().field));
    EXPECT_TRUE(IsRedGreenPair(Rgb(0, 200, 0), Rgb(220, 30, 30)));
    EXPECT_FALSE(IsRedGreenPair(Rgb(255, 255, 0), Rgb(0, 0, 0)));

    const Style& s = PresentationStyle();
    EXPECT_TRUE(s.presentation);
    EXPECT_GE(s.font->pixelSize, 18);
    EXPECT_GE(s.font->height, s.font->pixelSize);
    struct Pair {
        const char* what;
        Pixel ink, ground;
    };
    const Pair pairs[] = {
        {"timeline labels", s.text, s.ground},      {"statistics", s.text, s.field},
        {"bandwidth scales", s.text, s.ground},     {"bandwidth labels on their plates", s.text, s.ground},
        {"allocation mark", s.allocation, s.field}, {"row rules", s.rule, s.ground},
    };
    for (const Pair& p : pairs) {
        EXPECT_GE(ContrastRatio(p.ink, p.ground), kLegibleContrast) << p.what;
        EXPECT_FALSE(IsRedGreenPair(p.ink, p.ground)) << p.what;
    }
}

// Packets keep their sources' colours, moved toward white (on a dark
// field) or black (on white) just as far as they must be to be read.
TEST(PresentationStyleTest, PacketColoursAreMadeLegibleOnlyAsFarAsNeeded)
{
    const Pixel field = PresentationStyle().field;
    const Pixel white = Rgb(255, 255, 255);
    for (const Pixel ground : {field, white, Rgb(0, 0, 0)})
        for (const Pixel colour :
             {FromColourValue(kDefaultEventColour), FromColourValue(kReservationColour), Rgb(0, 0, 255), Rgb(128, 0, 0),
              Rgb(0, 128, 0), Rgb(255, 255, 0), Rgb(0, 0, 96), Rgb(128, 128, 128), white, Rgb(0, 0, 0)}) {
            const Pixel legible = Legible(colour, ground);
            EXPECT_GE(ContrastRatio(legible, ground), kLegibleContrast) << std::hex << colour << " on " << ground;
            if (ContrastRatio(colour, ground) >= kLegibleContrast) {
                EXPECT_EQ(legible, colour) << std::hex << colour;
            }
        }
    // A dark blue on the dark blue field is lightened, still blue.
    const Pixel lightened = Legible(Rgb(0, 0, 160), field);
    EXPECT_GT(BlueOf(lightened), RedOf(lightened));
}

// In presentation mode the rows follow the font: the labels' line, then
// the bar the marks stand on, which a click finds where they are drawn;
// every figure has its label and unit.
TEST(PresentationStyleTest, TimelineRowsAndStatisticsLinesFollowTheFont)
{
    const Style& s = PresentationStyle();
    const TimelineLayout plain = TimelineLayoutFor(DefaultStyle());
    EXPECT_EQ(std::vector<int>({plain.rowHeight, plain.barLeft, plain.barTop, plain.barHeight}),
              std::vector<int>({30, 35, 18, 10}));
    const TimelineLayout l = TimelineLayoutFor(s);
    EXPECT_GE(l.barTop, 2 + s.font->height);
    EXPECT_GT(l.rowHeight, l.barTop + l.barHeight);

    Timeline timeline(s);
    timeline.Reset(2);
    EXPECT_EQ(timeline.CanvasSize(), (Size{Timeline::kWidth, 2 * l.rowHeight}));
    RunView run;
    run.now = 0;
    run.avgdelays = {12.7, 0};
    const CSimEvent arrival{kReservationColour, kEventArrival, 0.0, 1, 0, 0, 0, 0.0, 125.0};
    run.history = History(&arrival, 1);
    Canvas canvas;
    ASSERT_TRUE(canvas.Make(Timeline::kWidth, 2 * l.rowHeight));
    timeline.Draw(canvas, run, Rect());
    const int markY = l.rowHeight + l.barTop + l.barHeight / 2;
    EXPECT_EQ(canvas.At(l.barLeft + 5, markY), Legible(FromColourValue(kReservationColour), s.field));
    EXPECT_EQ(canvas.At(l.barLeft + 100, markY), s.field);
    EXPECT_EQ(timeline.MarkAt(run, l.barLeft + 5, markY).index, 0);
    EXPECT_FALSE(timeline.MarkAt(run, l.barLeft + 5, markY - l.barHeight));
    EXPECT_EQ(timeline.RowAt(l.rowHeight + 1), 1);
    // The labels' line holds ink; the default's column rule is gone.
    int ink = 0;
    for (int x = 0; x < Timeline::kWidth; ++x)
        for (int y = 2; y < 2 + s.font->height; ++y) ink += canvas.At(x, y) != s.ground;
    EXPECT_GT(ink, 200);
    EXPECT_EQ(canvas.At(30, l.barTop - 1), s.ground);

    run.automation = true;
    run.now = 2000;
    run.stats.m_sent = 3;
    const std::vector<StatsLine> lines = StatsLines(run, s);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[3].text, "Sending rate: 1.5 packets/s");
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(lines[i].y - lines[i - 1].y, s.font->height) << lines[i].text;
        }
        const std::string& t = lines[i].text;
        const bool unit = t.find(" ms") != std::string::npos || t.find(" kbps") != std::string::npos ||
                          t.find(" packets") != std::string::npos || t.find(" %") != std::string::npos ||
                          t.find("trial ") != std::string::npos;
        EXPECT_TRUE(unit) << t;
    }
}

// Switched to presentation mode and back, each picture draws what it drew
// before, to the pixel, on the canvas it drew on in presentation mode too
// (the bandwidth display's margins keep what is drawn there).
TEST(PresentationStyleTest, SwitchedBackThePicturesAreTheDefaultsAgain)
{
    RunView run;
    run.now = 500;
    run.allocated = 640;
    run.avgdelays = {3, 1500};
    const CSimEvent events[] = {{kReservationColour, kEventArrival, 100.0, 1, 0, 0, 0, 100.0, 125.0},
                                {kDefaultEventColour, kEventDelivery, 400.0, 0, 0, 64, 192, 400.0, 600.0}};
    run.history = History(events, 2);
    Timeline t1, t2;
    Bandwidth b1, b2;
    Stats s1, s2;
    const std::pair<StyledPicture*, StyledPicture*> pairs[] = {{&t1, &t2}, {&b1, &b2}, {&s1, &s2}};
    for (const auto& [fresh, switched] : pairs) {
        switched->SetStyle(PresentationStyle());
        t1.Reset(2);
        t2.Reset(2);
        b1.Reset(2048);
        b2.Reset(2048);
        s1.SetSize({235, 123});
        s2.SetSize({235, 123});
        Canvas a, b;
        ASSERT_TRUE(b.Make(switched->CanvasSize().width, switched->CanvasSize().height));
        switched->Draw(b, run, Rect());
        switched->SetStyle(DefaultStyle());
        ASSERT_EQ(fresh->CanvasSize(), switched->CanvasSize());
        ASSERT_TRUE(a.Make(fresh->CanvasSize().width, fresh->CanvasSize().height));
        // A canvas of another size is made anew, black, as a front end makes it.
        if (b.GetSize() != a.GetSize()) {
            ASSERT_TRUE(b.Make(a.Width(), a.Height()));
        }
        fresh->Draw(a, run, Rect());
        switched->Draw(b, run, Rect());
        EXPECT_TRUE(std::equal(a.Pixels(), a.Pixels() + a.Width() * a.Height(), b.Pixels()));
    }
}

// Numbers laid over packets stand on a plate of the ground; two lines of
// the top margin name the scales with their units, and the plot and its
// marks start below them, where a click finds them.
TEST(PresentationStyleTest, BandwidthLabelsStandOnPlatesUnderTheScales)
{
    const Style& s = PresentationStyle();
    const int top = BandwidthPlotTop(s);
    EXPECT_EQ(BandwidthPlotTop(DefaultStyle()), 30);
    EXPECT_GE(top, 2 * s.font->height);
    Bandwidth plot(s);
    plot.Reset(2048);
    EXPECT_EQ(plot.CanvasSize(), (Size{552, 512 + top}));
    Canvas canvas;
    ASSERT_TRUE(canvas.Make(552, 512 + top));
    RunView run;
    run.now = 1000;
    run.allocated = 256;
    const CSimEvent delivery{kDefaultEventColour, kEventDelivery, 1000.0, 0, 0, 0, 400, 1000.0, 2000.0};
    run.history = History(&delivery, 1);
    plot.Draw(canvas, run, Rect());
    const Pixel mark = Legible(FromColourValue(kDefaultEventColour), s.field);
    EXPECT_EQ(canvas.At(150, top + 70), mark);
    EXPECT_EQ(plot.MarkAt(run, 150, top + 70).index, 0);
    EXPECT_FALSE(plot.MarkAt(run, 150, top + 100));
    EXPECT_EQ(canvas.At(30, top + 63), s.allocation);
    // The plate: every pixel round the label "1" (at the box's corner,
    // 32, top) is the ground or its ink.
    const TextImage one = TextOf(*s.font, "1", s.text);
    int plate = 0, ink = 0;
    for (int y = top + one.top - 1; y < top + one.bottom + 1; ++y)
        for (int x = 32 + one.left - 1; x < 32 + one.right + 1; ++x) {
            const Pixel p = canvas.At(x, y);
            plate += p == s.ground;
            ink += p == s.text;
            EXPECT_NE(p, mark) << x << "," << y;
        }
    EXPECT_GT(plate, 0);
    EXPECT_GT(ink, 0);
    for (int line = 0; line < 2; ++line) {
        int scales = 0;
        for (int y = 4 + line * s.font->height; y < 4 + (line + 1) * s.font->height; ++y)
            for (int x = 0; x < 552; ++x) scales += canvas.At(x, y) == s.text;
        EXPECT_GT(scales, 100) << line;
    }
}

// Large digits of neighbouring packets would run together: a label that
// would touch one drawn before it is left out, and only then.
TEST(PresentationStyleTest, BandwidthLabelsThatWouldRunTogetherAreLeftOut)
{
    const auto picture = [](double secondTime, int32_t secondSource) {
        Bandwidth plot(PresentationStyle());
        plot.Reset(2048);
        Canvas canvas;
        EXPECT_TRUE(canvas.Make(plot.CanvasSize().width, plot.CanvasSize().height));
        RunView run;
        run.now = 1000;
        run.allocated = 256;
        const CSimEvent packets[] = {
            {kDefaultEventColour, kEventDelivery, 1000.0, 0, 0, 0, 128, 900.0, 20.0},
            {kDefaultEventColour, kEventDelivery, secondTime, secondSource, 0, 0, 128, 900.0, 20.0},
        };
        run.history = History(packets, 2);
        plot.Draw(canvas, run, Rect());
        return std::vector<Pixel>(canvas.Pixels(), canvas.Pixels() + canvas.Width() * canvas.Height());
    };
    // 10 ms per pixel: 20 ms apart is 2 pixels, 2000 ms is 200.
    EXPECT_EQ(picture(980.0, 1), picture(980.0, 2)) << "the second label was drawn over the first";
    EXPECT_NE(picture(-1000.0, 1), picture(-1000.0, 2)) << "a label with room was left out";
}

// A number taller than its band would run into the band below: it is left
// out, as the large digits of presentation mode are on a 64-kbps band (16
// pixels); a band with room keeps its number, and so does every band of
// the default style.
TEST(PresentationStyleTest, BandwidthLabelsTallerThanTheirBandAreLeftOut)
{
    struct Case {
        bool presentation;
        int32_t bandwidth;
        bool labelled;
    } cases[] = {{true, 64, false}, {true, 128, true}, {true, 256, true}, {false, 64, true}, {false, 128, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bandwidth) + (c.presentation ? " presented" : ""));
        const Style& s = c.presentation ? PresentationStyle() : DefaultStyle();
        const auto picture = [&](int32_t source) {
            Bandwidth plot(s);
            plot.Reset(2048);
            Canvas canvas;
            EXPECT_TRUE(canvas.Make(plot.CanvasSize().width, plot.CanvasSize().height));
            RunView run;
            run.now = 1000;
            run.allocated = 256;
            // Two bands, one above the other: the first one's number is what is asked.
            const CSimEvent packets[] = {
                {kDefaultEventColour, kEventDelivery, 1000.0, source, 0, 0, c.bandwidth, 900.0, 20.0},
                {kDefaultEventColour, kEventDelivery, 1000.0, 7, 0, c.bandwidth, 2 * c.bandwidth, 900.0, 20.0},
            };
            run.history = History(packets, 2);
            plot.Draw(canvas, run, Rect());
            return std::vector<Pixel>(canvas.Pixels(), canvas.Pixels() + canvas.Width() * canvas.Height());
        };
        // Another source's number changes the picture only where one is drawn.
        EXPECT_EQ(picture(0) != picture(1), c.labelled);
    }
}

}  // namespace

namespace {

// The marks a part of a time display shows, for a reader without the picture:
// the same boxes a click finds, in drawing order, each met by the part.
TEST(MarksInTest, EveryMarkMeetingThePartInDrawingOrder)
{
    CEventRing history;
    auto push = [&](int type, double time, int source, double duration, int low = 0, int high = 0) {
        const CSimEvent e{kDefaultEventColour, type, time, source, 0, low, high, 0.0, duration};
        history.reserve_one();
        history.push_back_in_room(e);
    };
    // At 10 ms a pixel: arrivals of source 2 at (47..59, 78..88) and of
    // source 0 at (35..47, 18..28); a delivery at (32..44, 30..45).
    push(kEventArrival, 880, 2, 125);
    push(kEventDelivery, 1000, 0, 125, 0, 63);
    push(kEventArrival, 1000, 0, 125);
    const double now = 1000;
    struct Case {
        bool timeline;
        int64_t left, top, right, bottom;
        std::vector<ptrdiff_t> indexes;
    } cases[] = {
        {true, 0, 0, 560, 600, {0, 2}},  {true, 0, 0, 560, 60, {2}},     {true, 59, 0, 560, 600, {}},
        {true, 58, 87, 59, 88, {0}},     {false, 0, 0, 552, 542, {1}},   {false, 44, 0, 552, 542, {}},
        {false, 0, 0, 33, 31, {1}},
    };
    for (const Case& c : cases) {
        const std::vector<MarkSpot> spots =
            c.timeline ? TimelineMarksIn(history, now, 10, c.left, c.top, c.right, c.bottom)
                       : BandwidthMarksIn(history, now, 10, c.left, c.top, c.right, c.bottom);
        std::vector<ptrdiff_t> indexes;
        for (const MarkSpot& s : spots) {
            indexes.push_back(s.index);
            // Each is the box a click there finds.
            const MarkHit hit = c.timeline ? TimelineMarkAt(history, now, 10, s.box.left, s.box.top)
                                           : BandwidthMarkAt(history, now, 10, s.box.left, s.box.top);
            EXPECT_EQ(hit.index, s.index);
        }
        EXPECT_EQ(indexes, c.indexes) << (c.timeline ? "timeline " : "bandwidth ") << c.left << "," << c.top;
    }
}

}  // namespace
