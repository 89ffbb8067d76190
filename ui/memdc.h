#pragma once
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// The canvas of one display window. It lives as long as the window and keeps
// its picture from one paint to the next, so a display costs one allocation
// per canvas size rather than one per paint.
class CBackgroundBitmap {
public:
    CBackgroundBitmap() = default;
    CBackgroundBitmap(const CBackgroundBitmap&) = delete;
    CBackgroundBitmap& operator=(const CBackgroundBitmap&) = delete;
    virtual ~CBackgroundBitmap();

    // True when a canvas of rect's size is ready, kept or newly made. A canvas
    // that cannot be made is reported once (to target's window) and switches
    // buffering off for good.
    bool Acquire(QPainter* target, const QRect& rect);
    void Release();
    QImage* GetBitmap() const { return m_bitmap.get(); }

    const QRect& Rect() const { return m_rect; }
    bool IsDisabled() const { return m_disabled; }

    // Canvases beyond this many pixels, or beyond 32767 on a side, are refused
    // as a platform would refuse them. Tests lower it to provoke the failure.
    static void SetPixelLimit(int64_t pixels);
    static int64_t PixelLimit();

private:
    std::unique_ptr<QImage> m_bitmap;
    QRect m_rect;
    bool m_disabled = false;
};

// The drawing context of one paint: drawing goes into the window's canvas and
// reaches the window only at Flush, in one copy of the visible block. Without
// a canvas it draws straight onto the target instead.
class CMemDC : public QPainter {
public:
    // target: the window's painter; canvas: the canvas rectangle; dest: where
    // the copied block goes on the target (an empty one means the canvas).
    CMemDC(QPainter* target, const QRect& canvas, const QRect& dest, CBackgroundBitmap* buffer);
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;
    ~CMemDC();

    QPainter* GetDrawDC() { return m_buffered ? this : m_target; }
    bool IsBuffered() const { return m_buffered; }

    // Copies the block at canvas point (sx, sy) onto the destination, unless
    // minInterval is not 0 and at most minInterval ms passed since the last
    // copy. Returns whether a copy was made.
    bool Flush(uint32_t minInterval, int sx, int sy);

    // The millisecond counter, 32 bits wide and wrapping; replaceable so that
    // tests can wind it.
    using TickSource = uint32_t (*)();
    static void SetTickSource(TickSource source);
    static uint32_t TickCount();

private:
    CBackgroundBitmap* m_buffer;
    QPainter* m_target;
    QRect m_destrect;
    bool m_buffered = false;
    uint32_t m_lastcopy;
};

// The drawing area of a display window: a child widget over the area, painted
// whole by its owner through a CMemDC. It never erases itself, so nothing
// shows between two pictures; mouse events pass through to the window.
class CCanvasView : public QWidget {
public:
    using PaintFn = std::function<void(QPainter& target)>;
    CCanvasView(QWidget* parent, const QRect& area, PaintFn paint);

    // Paints at once; with erase, the area is cleared to the window's
    // background first (seen only where the picture does not cover it).
    void RepaintNow(bool erase);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaintFn m_paint;
    bool m_erase = false;
};

class QFrame;
class QScrollBar;

namespace tarnodraw {

// The sunken black frame that marks a display's drawing area, at frame; the
// drawing area is frame shrunk by 2 pixels on every side.
QFrame* AddDisplayFrame(QWidget* owner, const QRect& frame);
// A scroll bar of a time display (see SetupScrollBar) at geometry.
QScrollBar* AddDisplayScrollBar(QWidget* owner, Qt::Orientation orientation, const QRect& geometry);
// Ranges for a canvas seen through the drawing area, positions back to 0.
// Setting them is no scroll action, so nothing repaints.
void ResetScrollBars(QScrollBar* vbar, QScrollBar* hbar, const QRect& canvas, const QRect& area, int& vrangeend,
                     int& hrangeend);

// The scroll bars of the two time displays: lines of 1 pixel, pages of 40,
// and the commands that jump to either end ignored.
void SetupScrollBar(QScrollBar* bar);
// Range 0 to rangeEnd counted with the page: the largest position is
// rangeEnd - 39, so the view stops one pixel short of the canvas's edge.
void SetScrollRange(QScrollBar* bar, int rangeEnd);

// Display colours, as the displays' colour values (red in the low byte).
QColor FromColourValue(uint32_t value);
inline QColor DarkGreen() { return QColor(20, 57, 5); }
inline QColor Red() { return QColor(255, 0, 0); }

// 7-point Arial, the displays' text.
QFont DisplayFont();

// Draws the displays' boxes and prepared images through a painter. When the
// painter draws into a canvas image of 32-bit pixels with no clipping and no
// scaling, it writes the pixels itself: a display draws thousands of small
// boxes and labels per paint, and QPainter's work per call would cost more
// than the pixels do.
class CCanvasWriter {
public:
    // Nothing is drawn outside clip, when it is given (canvas coordinates).
    explicit CCanvasWriter(QPainter& p, const QRect& clip = QRect());

    // A solid block covering l <= x < r, t <= y < b; nothing when empty.
    // Coordinates far outside any canvas are clamped so that they cannot
    // overflow.
    void Box(int64_t l, int64_t t, int64_t r, int64_t b, const QColor& colour);
    // The same with the colour as an opaque 0xAARRGGBB value (QColor::rgb),
    // for callers that draw many boxes of few colours.
    void Fill(int64_t l, int64_t t, int64_t r, int64_t b, uint32_t rgb);
    // A premultiplied image laid over the canvas with its top-left at 'at'.
    void Blend(const QImage& image, QPoint at);

    // A premultiplied image prepared to be laid over canvases many times:
    // its rows padded with transparent pixels to a multiple of four, so that
    // they blend four pixels at a time. Laying it over gives what Blend
    // gives with the image itself.
    struct Sprite {
        QImage image;
        int width = 0;
        int height = 0;
        int stride = 0;
        std::vector<uint32_t> pixels;
    };
    static Sprite SpriteOf(const QImage& premultiplied);
    void Blend(const Sprite& sprite, QPoint at);

    QPainter& Painter() { return m_p; }

private:
    QPainter& m_p;
    uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
    QRect m_bounds;
    QPoint m_offset;
};

// Writes text with its top-left corner at a point, in the painter's font and
// pen colour, as the displays place their numbers and labels.
class CTextWriter {
public:
    explicit CTextWriter(QPainter& p);
    void At(int x, int y, const QString& text);

private:
    QPainter& m_p;
    int m_ascent;
};

// Decimal numbers placed like CTextWriter's text, each laid out and rendered
// once and then copied: a display writes hundreds of them per paint, and
// laying out text is what a paint would otherwise spend most of its time on.
class CNumberLabels {
public:
    CNumberLabels(const QFont& font, const QColor& ink);
    void Draw(CCanvasWriter& w, int x, int y, int64_t value);
    // The pixels Draw(w, x, y, value) may change.
    QRect Footprint(int x, int y, int64_t value)
    {
        const Sprite& sprite = Get(value);
        return QRect(QPoint(x, y) + sprite.offset, QSize(sprite.image.width, sprite.image.height));
    }

private:
    struct Sprite {
        CCanvasWriter::Sprite image;
        QPoint offset;
    };
    const Sprite& Get(int64_t value)
    {
        if (value >= 0 && value < kSmall && m_small[value]) return *m_small[value];
        return Make(value);
    }
    const Sprite& Make(int64_t value);

    QFont m_font;
    QColor m_ink;
    int m_ascent = 0;
    // Its elements stay where they are as it grows; the small values (source
    // numbers, mostly) are found through a table of pointers to them.
    std::unordered_map<int64_t, Sprite> m_cache;
    static constexpr int64_t kSmall = 1024;
    std::vector<const Sprite*> m_small = std::vector<const Sprite*>(kSmall, nullptr);
};

}  // namespace tarnodraw
