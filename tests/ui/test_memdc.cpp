/*
 * The tests paint onto a small white image through CMemDC, which draws on a canvas kept in a
 * CBackgroundBitmap and copies it to the painter on Flush. The same buffer is handed to one CMemDC
 * after another, so a test can see what survives between paints. The fixture holds the target
 * image and the collected messages, and the tests judge a paint by single pixels, the return
 * values and the buffer's state. A fake clock and a lowered pixel limit bring about the timed and
 * failing cases.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <initializer_list>

#include "pictures/canvas.h"
#include "ui/common/messagebox.h"
#include "ui/displays/memdc.h"

namespace {

// A test sets this clock by hand, so the interval cases don't depend on real time.
uint32_t g_now = 0;
uint32_t FakeTicks() { return g_now; }

class MemDcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // White differs from the black of a fresh canvas and from the colours the tests draw, so
        // an untouched pixel can be told from a copied one.
        target.fill(Qt::white);
        // The sink captures this fixture, so TearDown has to take it out before the fixture is
        // destroyed.
        SetMessageSink([this](const QString& text) { messages << text; });
    }
    void TearDown() override
    {
        SetMessageSink(nullptr);
        // Tick source and pixel limit are static, so a fake clock or a limit of 100 would carry
        // over into the next test.
        CMemDC::SetTickSource(nullptr);
        CBackgroundBitmap::SetPixelLimit(int64_t(1) << 28);
    }
    // One paint of the canvas, filled with colour, copied from (sx, sy).
    void Paint(CBackgroundBitmap& buffer, const QRect& canvas, const QRect& dest, QColor colour, int sx = 0, int sy = 0)
    {
        QPainter p(&target);
        // Declared after the painter it draws through, so it is destroyed first.
        CMemDC mem(&p, canvas, dest, &buffer);
        mem.GetDrawDC()->fillRect(canvas, colour);
        mem.Flush(0, sx, sy);
    }
    QColor At(int x, int y) const { return target.pixelColor(x, y); }
    struct Pixel {
        int x, y;
        Qt::GlobalColor colour;
    };
    // The target's colour at each of the points.
    void ExpectPixels(std::initializer_list<Pixel> pixels) const
    {
        for (const Pixel& p : pixels) EXPECT_EQ(At(p.x, p.y), QColor(p.colour)) << p.x << "," << p.y;
    }

    QImage target{100, 100, QImage::Format_RGB32};
    QStringList messages;
};

TEST_F(MemDcTest, KeepsTheCanvasWhileItsRectangleStays)
{
    CBackgroundBitmap buffer;
    const auto paint = [&](const QRect& canvas, bool mark) {
        QPainter p(&target);
        CMemDC mem(&p, canvas, QRect(0, 0, 50, 40), &buffer);
        if (mark) mem.GetDrawDC()->fillRect(QRect(0, 0, 1, 1), Qt::red);
        mem.Flush(0, 0, 0);
    };
    // Just the first paint draws the red mark. Had the second one got a new canvas, its Flush
    // would have copied black over the red already on the target.
    paint(QRect(0, 0, 50, 40), true);
    const QImage* first = buffer.GetBitmap();
    // What one paint left, the next one finds.
    paint(QRect(0, 0, 50, 40), false);
    EXPECT_EQ(buffer.GetBitmap(), first);
    EXPECT_EQ(At(0, 0), QColor(Qt::red));

    // Another size: a new canvas, starting black.
    paint(QRect(0, 0, 50, 70), false);
    EXPECT_EQ(At(0, 0), QColor(Qt::black));
    EXPECT_EQ(buffer.GetBitmap()->size(), QSize(50, 70));
    EXPECT_EQ(buffer.Rect(), QRect(0, 0, 50, 70));

    buffer.Release();
    EXPECT_EQ(buffer.GetBitmap(), nullptr);
    EXPECT_EQ(buffer.Rect(), QRect(0, 0, 0, 0));
}

TEST_F(MemDcTest, EmptyDestinationTakesTheCanvasRectangle)
{
    CBackgroundBitmap buffer;
    // A width of 0 makes the destination empty in spite of its height of 30. Its corner (5, 5) is
    // dropped too: the copy covers (0, 0) to (19, 9).
    Paint(buffer, QRect(0, 0, 20, 10), QRect(5, 5, 0, 30), Qt::red);
    ExpectPixels({{0, 0, Qt::red}, {19, 9, Qt::red}, {20, 0, Qt::white}, {0, 10, Qt::white}});
}

TEST_F(MemDcTest, FlushCopiesTheBlockAtTheScrollPoint)
{
    CBackgroundBitmap buffer;
    {
        QPainter p(&target);
        CMemDC mem(&p, QRect(0, 0, 100, 100), QRect(10, 10, 20, 20), &buffer);
        QPainter* d = mem.GetDrawDC();
        d->fillRect(QRect(0, 0, 100, 100), Qt::blue);
        // The scroll point (30, 40) is the block's first pixel and lands on (10, 10). The green
        // one at (30 + 19, 40 + 19) is its last and lands on (29, 29).
        d->fillRect(QRect(30, 40, 1, 1), Qt::red);
        d->fillRect(QRect(49, 59, 1, 1), Qt::green);
        EXPECT_TRUE(mem.Flush(0, 30, 40));
    }
    ExpectPixels({{10, 10, Qt::red}, {29, 29, Qt::green}, {30, 30, Qt::white}, {9, 9, Qt::white}});

    // A block reaching past the canvas shows black there.
    Paint(buffer, QRect(0, 0, 100, 100), QRect(0, 0, 40, 40), Qt::blue, 80, 80);
    // From 80 the canvas has 20 pixels left, so columns and rows 0 to 19 are blue and 20 to 39 are
    // black.
    ExpectPixels({{19, 19, Qt::blue}, {20, 20, Qt::black}, {39, 5, Qt::black}});
}

TEST_F(MemDcTest, CanvasOfHeightZeroIsNoFailure)
{
    CBackgroundBitmap buffer;
    QPainter p(&target);
    {
        CMemDC mem(&p, QRect(0, 0, 560, 0), QRect(0, 0, 50, 50), &buffer);
        EXPECT_TRUE(mem.IsBuffered());
        EXPECT_TRUE(mem.Flush(0, 0, 0));
    }
    // A message may wait in the event loop, so it is given the chance to arrive before the list is
    // found empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(buffer.IsDisabled());
    ASSERT_NE(buffer.GetBitmap(), nullptr);
    EXPECT_EQ(buffer.GetBitmap()->size(), QSize(1, 1));
}

TEST_F(MemDcTest, FailedCanvasIsReportedOnceAndDrawingGoesStraightToTheTarget)
{
    // The canvas below needs 20 * 20 = 400 pixels, which is over this limit.
    CBackgroundBitmap::SetPixelLimit(100);
    CBackgroundBitmap buffer;
    QPainter p(&target);
    for (int paint = 0; paint < 2; ++paint) {
        CMemDC mem(&p, QRect(0, 0, 20, 20), QRect(30, 30, 20, 20), &buffer);
        EXPECT_FALSE(mem.IsBuffered());
        // Without a canvas the caller draws on the target's own painter, in canvas coordinates:
        // the dots land at (0, 0) and (1, 0), not moved to the destination at (30, 30).
        EXPECT_EQ(mem.GetDrawDC(), &p);
        mem.GetDrawDC()->fillRect(QRect(paint, 0, 1, 1), Qt::red);
        EXPECT_FALSE(mem.Flush(0, 0, 0));
        QCoreApplication::processEvents();
    }
    p.end();
    ExpectPixels({{0, 0, Qt::red}, {1, 0, Qt::red}, {30, 30, Qt::white}});
    EXPECT_TRUE(buffer.IsDisabled());
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Cannot allocate background bitmap for screen buffering. Perhaps your system "
                                         "has not much memory. Screen buffering will be turned off")});

    // Disabled for good, even for a size that would fit now.
    CBackgroundBitmap::SetPixelLimit(int64_t(1) << 28);
    EXPECT_FALSE(buffer.Acquire(nullptr, QRect(0, 0, 5, 5)));
}

TEST_F(MemDcTest, FlushIntervalCountsAcrossTheCounterWrap)
{
    struct Case {
        uint32_t start, now, interval;
        bool copies;
    };
    // The interval must be exceeded, not just reached: 100 ticks of 100 don't copy, 101 do. Across
    // the wrap, 0xFFFFFFF0 to 0x40 is 16 + 64 = 80 ticks and to 0x60 it is 16 + 96 = 112. An
    // interval of 0 copies at once.
    const Case cases[] = {
        {1000, 1000, 0, true},   {1000, 1050, 100, false},        {1000, 1100, 100, false},
        {1000, 1101, 100, true}, {0xFFFFFFF0u, 0x40, 100, false}, {0xFFFFFFF0u, 0x60, 100, true},
    };
    CMemDC::SetTickSource(&FakeTicks);
    CBackgroundBitmap buffer;
    QPainter p(&target);
    for (const Case& c : cases) {
        // Set before the CMemDC is made, because its first interval runs from there.
        g_now = c.start;
        CMemDC mem(&p, QRect(0, 0, 10, 10), QRect(0, 0, 10, 10), &buffer);
        g_now = c.now;
        EXPECT_EQ(mem.Flush(c.interval, 0, 0), c.copies) << c.start << " -> " << c.now << " within " << c.interval;
        // A copy restarts the interval.
        if (c.copies && c.interval != 0) {
            EXPECT_FALSE(mem.Flush(c.interval, 0, 0));
        }
    }
}

TEST_F(MemDcTest, NoFlushLeavesTheTargetUnchanged)
{
    CBackgroundBitmap buffer;
    {
        QPainter p(&target);
        CMemDC mem(&p, QRect(0, 0, 100, 100), QRect(0, 0, 100, 100), &buffer);
        mem.GetDrawDC()->fillRect(QRect(0, 0, 100, 100), Qt::red);
    }
    EXPECT_EQ(At(50, 50), QColor(Qt::white));
    // The canvas kept the picture for the next paint.
    EXPECT_EQ(buffer.GetBitmap()->pixelColor(50, 50), QColor(Qt::red));
}

// The displays draw on the canvas without Qt; what they draw is what the
// copy shows, also after someone took a copy of the canvas's image.
TEST_F(MemDcTest, CanvasDrawingReachesTheTargetWhoeverHoldsACopyOfTheImage)
{
    CBackgroundBitmap buffer;
    QImage kept;
    for (const pictures::Pixel colour : {pictures::Rgb(255, 0, 0), pictures::Rgb(0, 0, 255)}) {
        QPainter p(&target);
        CMemDC mem(&p, QRect(0, 0, 10, 10), QRect(20, 20, 10, 10), &buffer);
        ASSERT_NE(mem.Canvas(), nullptr);
        mem.Canvas()->Box(0, 0, 10, 10, colour);
        mem.Flush(0, 0, 0);
        // QImage shares its pixels until one side is written, so in the second round the canvas is
        // drawn on while kept refers to the same image data. If Box and Flush then used different
        // memory, the target would stay red.
        kept = *buffer.GetBitmap();
    }
    EXPECT_EQ(At(25, 25), QColor(Qt::blue));
}

}  // namespace
