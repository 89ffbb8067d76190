#pragma once
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "pictures/canvas.h"

namespace pictures {
class Picture;
}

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
    // The canvas as an image over the same pixels, or null.
    QImage* GetBitmap() const { return m_bitmap.get(); }
    // The canvas the pictures are drawn on, or null; asked for at every
    // paint, before drawing.
    pictures::Canvas* GetCanvas();

    const QRect& Rect() const { return m_rect; }
    bool IsDisabled() const { return m_disabled; }

    // Canvases beyond this many pixels, or beyond 32767 on a side, are refused
    // as a platform would refuse them. Tests lower it to provoke the failure.
    static void SetPixelLimit(int64_t pixels);
    static int64_t PixelLimit();

private:
    pictures::Canvas m_canvas;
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

    // A painter on the canvas (made at the first call: the displays draw
    // through Canvas() and need none), or the target itself.
    QPainter* GetDrawDC();
    // The canvas to draw pictures on, in canvas coordinates; null when the
    // drawing goes straight to the target.
    pictures::Canvas* Canvas() { return m_buffered ? m_buffer->GetCanvas() : nullptr; }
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
    QRect m_canvas;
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

// The scroll bars of the two time displays: lines and pages as the pictures
// scroll, and the commands that jump to either end ignored.
void SetupScrollBar(QScrollBar* bar);
// Range 0 to rangeEnd counted with the page: the largest position is
// rangeEnd - 39, so the view stops one pixel short of the canvas's edge.
void SetScrollRange(QScrollBar* bar, int rangeEnd);

// An image over the canvas's own pixels, valid while the canvas keeps its
// size; copy it to keep it longer.
QImage ImageOf(const pictures::Canvas& canvas);

// One paint of a display's picture with the run as it is now: drawn into
// the window's canvas where the block at scroll shows, and that block copied
// onto the drawing area dest (target works in client coordinates). Without
// a canvas the picture goes into surface, the window's own pixels over
// dest, with canvas coordinates taken as client coordinates.
void PaintPicture(QPainter& target, const QRect& dest, QPoint scroll, CBackgroundBitmap& buffer,
                  pictures::Canvas& surface, pictures::Picture& picture);

}  // namespace tarnodraw
