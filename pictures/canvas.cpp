#include "pictures/canvas.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pictures/font.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pictures {

Rect Rect::operator&(const Rect& o) const
{
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    if (r.Empty()) return Rect();
    return r;
}

bool Canvas::Make(int width, int height)
{
    m_pixels.clear();
    m_width = m_height = m_ox = m_oy = 0;
    m_clip = Rect();
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || int64_t(width) * height > kMaxPixels)
        return false;
    // The one place the library meets an allocation that can fail.
    try {
        m_pixels.assign(size_t(width) * size_t(height), Rgb(0, 0, 0));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_width = width;
    m_height = height;
    ClearClip();
    return true;
}

void Canvas::SetOrigin(int x, int y)
{
    m_ox = x;
    m_oy = y;
    ClearClip();
}

void Canvas::SetClip(const Rect& clip)
{
    const Rect pixels{clip.left - m_ox, clip.top - m_oy, clip.right - m_ox, clip.bottom - m_oy};
    m_clip = pixels & Rect{0, 0, m_width, m_height};
}

void Canvas::Box(int64_t l, int64_t t, int64_t r, int64_t b, Pixel colour)
{
    if (r <= l || b <= t) return;
    // Clamped far beyond any canvas first, so that nothing below overflows.
    const auto pixel = [](int64_t v, int origin) {
        constexpr int64_t kFar = int64_t(1) << 40;
        return std::min(std::max(v, -kFar), kFar) - origin;
    };
    const int left = int(std::max<int64_t>(pixel(l, m_ox), m_clip.left));
    const int right = int(std::min<int64_t>(pixel(r, m_ox), m_clip.right));
    const int top = int(std::max<int64_t>(pixel(t, m_oy), m_clip.top));
    const int bottom = int(std::min<int64_t>(pixel(b, m_oy), m_clip.bottom));
    if (left >= right || top >= bottom) return;
    const Pixel opaque = colour | 0xff000000u;
    // The row length in a local: a member could be written by the stores
    // (same type), and reading it again after each row stalls every row.
    const ptrdiff_t stride = m_width;
    Pixel* row = m_pixels.data() + size_t(top) * size_t(stride) + size_t(left);
    const int width = right - left;
    if (width <= 2) {
        // Most boxes of a dense plot are a pixel or two wide and tall.
        for (int y = top; y < bottom; ++y, row += stride) {
            row[0] = opaque;
            row[width - 1] = opaque;
        }
        return;
    }
    std::fill_n(row, width, opaque);
    if (width < 32) {
        for (int y = top + 1; y < bottom; ++y) std::fill_n(row += stride, width, opaque);
        return;
    }
    // Wide boxes (backgrounds, the plot) copy their first row: the C
    // library's copy stores as fast as the memory takes them, where the same
    // work in a loop of our own was measured at a third of that speed.
    const Pixel* first = row;
    for (int y = top + 1; y < bottom; ++y) std::memcpy(row += stride, first, size_t(width) * sizeof(Pixel));
}

namespace {

// A premultiplied s over d, rounded as Qt's raster engine rounds: s plus d
// scaled by 255 less s's alpha. An empty s leaves d as it is; for text, s
// is the ink scaled by the coverage, and this is how Qt draws a glyph.
inline Pixel Over(Pixel s, Pixel d) { return s + Scaled(d, 255 - (s >> 24)); }

// Over for n pixels.
inline void OverRow(Pixel* dst, const Pixel* src, int n)
{
    int x = 0;
#if defined(__SSE2__)
    // The scalar steps per 16-bit channel lane: no product or sum there
    // exceeds 16 bits, so the lanes compute exactly what Over does.
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    const __m128i all = _mm_set1_epi32(255);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xff00));
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        const __m128i ia = _mm_sub_epi32(all, _mm_srli_epi32(s, 24));
        const __m128i ia16 = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, mask), ia16);
        rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), ia16);
        ag = _mm_and_si128(_mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half), high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_add_epi32(s, _mm_or_si128(ag, rb)));
    }
#endif
    for (; x < n; ++x) dst[x] = Over(src[x], dst[x]);
}

}  // namespace

void Canvas::Lay(const TextImage& text, int x, int y)
{
    for (const TextImage::Layer& layer : text.layers) {
        const int64_t x0 = int64_t(x) + layer.left - m_ox;
        const int64_t y0 = int64_t(y) + layer.top - m_oy;
        const int64_t begin = std::max<int64_t>(x0, m_clip.left);
        const int64_t end = std::min<int64_t>(x0 + layer.width, m_clip.right);
        const int64_t top = std::max<int64_t>(y0, m_clip.top);
        const int64_t bottom = std::min<int64_t>(y0 + layer.height, m_clip.bottom);
        if (begin >= end || top >= bottom) continue;
        // The padding (empty pixels) can be laid along wherever the clip
        // reaches that far.
        const int n = begin == x0 && x0 + layer.stride <= m_clip.right ? layer.stride : int(end - begin);
        const Pixel* src = layer.pixels.data() + size_t(top - y0) * size_t(layer.stride) + size_t(begin - x0);
        // Locals, as in Box.
        const ptrdiff_t stride = m_width;
        const ptrdiff_t sstride = layer.stride;
        Pixel* row = m_pixels.data() + size_t(top) * size_t(stride) + size_t(begin);
        for (int64_t r = top; r < bottom; ++r, row += stride, src += sstride) OverRow(row, src, n);
    }
}

namespace {

// Pixels as red, green, blue, alpha bytes.
void ToRgba(const Pixel* from, int n, uint8_t* to)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // As words red in the low byte, in chunks the compiler can vectorize.
    uint32_t words[256];
    while (n > 0) {
        const int k = n < 256 ? n : 256;
        for (int i = 0; i < k; ++i) {
            const Pixel p = from[i];
            words[i] = (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16) | 0xff000000u;
        }
        std::memcpy(to, words, size_t(k) * 4);
        from += k;
        to += size_t(k) * 4;
        n -= k;
    }
#else
    for (int i = 0; i < n; ++i, to += 4) {
        to[0] = uint8_t(RedOf(from[i]));
        to[1] = uint8_t(GreenOf(from[i]));
        to[2] = uint8_t(BlueOf(from[i]));
        to[3] = 255;
    }
#endif
}

void BlackRgba(int n, uint8_t* to)
{
    for (int i = 0; i < n; ++i, to += 4) to[0] = to[1] = to[2] = 0, to[3] = 255;
}

}  // namespace

void Canvas::ReadRgba(const Rect& block, uint8_t* out) const
{
    const Rect inside = block & Covered();
    const size_t rowBytes = size_t(block.Width()) * 4;
    for (int y = block.top; y < block.bottom; ++y, out += rowBytes) {
        if (inside.Empty() || y < inside.top || y >= inside.bottom) {
            BlackRgba(block.Width(), out);
            continue;
        }
        BlackRgba(inside.left - block.left, out);
        const Pixel* from = m_pixels.data() + size_t(y - m_oy) * size_t(m_width) + size_t(inside.left - m_ox);
        ToRgba(from, inside.Width(), out + size_t(inside.left - block.left) * 4);
        BlackRgba(block.right - inside.right, out + size_t(inside.right - block.left) * 4);
    }
}

}  // namespace pictures
