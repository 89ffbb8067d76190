#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictures {

// A pixel as one 32-bit word, 0xAARRGGBB, alpha always 255 on a canvas:
// the layout Qt calls RGB32, so that a desktop image can lie over the
// canvas's own memory.
using Pixel = uint32_t;

constexpr Pixel Rgb(unsigned r, unsigned g, unsigned b)
{
    return 0xff000000u | ((r & 0xffu) << 16) | ((g & 0xffu) << 8) | (b & 0xffu);
}
// The simulation's colour values have red in the low byte.
constexpr Pixel FromColourValue(uint32_t value)
{
    return Rgb(value & 0xffu, (value >> 8) & 0xffu, (value >> 16) & 0xffu);
}
constexpr unsigned RedOf(Pixel p) { return (p >> 16) & 0xffu; }
constexpr unsigned GreenOf(Pixel p) { return (p >> 8) & 0xffu; }
constexpr unsigned BlueOf(Pixel p) { return p & 0xffu; }
// Every channel of p, alpha too, times a / 255, rounded as Qt's raster
// engine rounds: how it scales an ink by a glyph's coverage and a ground by
// what a premultiplied pixel over it leaves.
constexpr Pixel Scaled(Pixel p, uint32_t a)
{
    uint32_t rb = (p & 0xff00ffu) * a;
    rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    uint32_t ag = ((p >> 8) & 0xff00ffu) * a;
    ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return ag | rb;
}

// Whole pixels, x to the right and y downwards; (left, top, right, bottom)
// with the right and bottom edges outside, as the displays count them.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    // The common part; an empty rectangle when there is none.
    Rect operator&(const Rect& o) const;
    bool Contains(const Rect& o) const
    {
        return o.left >= left && o.top >= top && o.right <= right && o.bottom <= bottom;
    }
    bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
};

struct TextImage;

// A picture's pixels. Drawing takes canvas coordinates: the canvas's first
// pixel stands at its origin, usually (0, 0); a front end without a canvas
// of a display's whole size draws through one that covers only the part
// its window shows. Nothing is drawn outside the canvas or outside the clip.
class Canvas {
public:
    // Canvases beyond this on a side or beyond kMaxPixels are refused.
    static constexpr int kMaxSide = 32767;
    static constexpr int64_t kMaxPixels = int64_t(1) << 28;

    Canvas() = default;

    // A black canvas of that size with its origin at (0, 0); false, leaving
    // an empty canvas, when it cannot be made.
    bool Make(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Size GetSize() const { return {m_width, m_height}; }

    int OriginX() const { return m_ox; }
    int OriginY() const { return m_oy; }
    void SetOrigin(int x, int y);
    // The canvas coordinates it covers.
    Rect Covered() const { return {m_ox, m_oy, m_ox + m_width, m_oy + m_height}; }

    // Rows of Width() pixels one after another, the first at the origin.
    Pixel* Pixels() { return m_pixels.data(); }
    const Pixel* Pixels() const { return m_pixels.data(); }
    // The pixel at canvas point (x, y), which must be covered.
    Pixel At(int x, int y) const { return m_pixels[size_t(y - m_oy) * size_t(m_width) + size_t(x - m_ox)]; }

    // Limits drawing to clip as well as to the canvas (canvas coordinates).
    void SetClip(const Rect& clip);
    void ClearClip() { SetClip(Covered()); }

    // A solid block covering l <= x < r, t <= y < b; nothing when empty.
    // Coordinates far outside any canvas are clamped, so they cannot
    // overflow.
    void Box(int64_t l, int64_t t, int64_t r, int64_t b, Pixel colour);
    // Text laid over the canvas, its top-left point at (x, y).
    void Lay(const TextImage& text, int x, int y);

    // The pixels of block (canvas coordinates) as bytes red, green, blue,
    // alpha, row after row: what a browser's image data holds. Where the
    // block reaches beyond the canvas it is black.
    void ReadRgba(const Rect& block, uint8_t* out) const;

private:
    std::vector<Pixel> m_pixels;
    int m_width = 0;
    int m_height = 0;
    int m_ox = 0;
    int m_oy = 0;
    // The clip in pixel coordinates, within the canvas.
    Rect m_clip;
};

}  // namespace pictures
