/*
 * Lays text out glyph by glyph and turns it into layers of premultiplied ink. TextOf walks a pen
 * over the characters with Advance, picks a prerendered glyph for its pixel and subpixel, and
 * groups the placed glyphs by Touch before LayerOf paints them. NumberLabels::Make keeps finished
 * images by value, with pointers to the small ones for a quicker Get.
 */
#include "pictures/font.h"

#include <algorithm>

#include "core/simulation.h"
#include "pictures/canvas.h"

namespace pictures {

namespace {

// Bytes outside 32 to 126 take the index of '?', 63 - 32 = 31, so a two-byte UTF-8 character comes
// out as two question marks.
int IndexOf(char c)
{
    const int code = static_cast<unsigned char>(c);
    return code >= Font::kFirst && code <= Font::kLast ? code - Font::kFirst : '?' - Font::kFirst;
}

// Rounds down for negative a too, where plain division rounds toward zero: -1 over 4 gives -((1 +
// 3) / 4) = -1, not 0. b must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Placed {
    int left, top, width, height;
    const uint8_t* coverage;

    uint8_t At(int x, int y) const { return coverage[(y - top) * width + (x - left)]; }
};

// Overlapping boxes are not enough: some pixel must have coverage in both.
bool Touch(const Placed& a, const Placed& b)
{
    const int left = std::max(a.left, b.left), right = std::min(a.left + a.width, b.left + b.width);
    const int top = std::max(a.top, b.top), bottom = std::min(a.top + a.height, b.top + b.height);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (a.At(x, y) && b.At(x, y)) return true;
    return false;
}

// Needs at least one glyph, and no two that ink the same pixel: pixels are stored, not blended, so
// a later glyph would replace the earlier one's ink.
TextImage::Layer LayerOf(const std::vector<Placed>& glyphs, uint32_t ink)
{
    TextImage::Layer layer;
    layer.left = glyphs[0].left;
    layer.top = glyphs[0].top;
    int right = layer.left, bottom = layer.top;
    for (const Placed& g : glyphs) {
        layer.left = std::min(layer.left, g.left);
        layer.top = std::min(layer.top, g.top);
        right = std::max(right, g.left + g.width);
        bottom = std::max(bottom, g.top + g.height);
    }
    layer.width = right - layer.left;
    layer.height = bottom - layer.top;
    layer.stride = (layer.width + 3) & ~3;
    layer.pixels.assign(size_t(layer.stride) * size_t(layer.height), 0);
    // The ink at full coverage is opaque.
    ink |= 0xff000000u;
    // Boxes may still overlap, so zero coverage is skipped; writing it would wipe a neighbour's
    // ink.
    for (const Placed& g : glyphs)
        for (int y = g.top; y < g.top + g.height; ++y)
            for (int x = g.left; x < g.left + g.width; ++x)
                if (const uint8_t a = g.At(x, y))
                    layer.pixels[size_t(y - layer.top) * size_t(layer.stride) + size_t(x - layer.left)] =
                        Scaled(ink, a);
    return layer;
}

}  // namespace

int Font::Advance(char a, char b) const
{
    // Goes through IndexOf so that a replaced character is kerned as the '?' that is drawn.
    const char first = char(IndexOf(a) + kFirst);
    const char second = char(IndexOf(b) + kFirst);
    const KerningPair* end = kerning + kerningCount;
    const KerningPair* it =
        std::lower_bound(kerning, end, KerningPair{first, second, 0}, [](const KerningPair& x, const KerningPair& y) {
            return x.first != y.first ? x.first < y.first : x.second < y.second;
        });
    const int adjust = it != end && it->first == first && it->second == second ? it->adjust : 0;
    return advances[IndexOf(a)] + adjust;
}

TextImage TextOf(const Font& font, std::string_view text, uint32_t ink)
{
    // Each glyph stands at its pen position, kept in 1/64 pixel: on the
    // pixel below it and at the subpixel position the renderer picks, the
    // position plus 1/64 rounded down to the next step.
    std::vector<Placed> placed;
    int pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i > 0) pen += font.Advance(text[i - 1], text[i]);
        // With 4 subpixels and the pen at 100, 101 * 4 / 64 gives step 6, which is pixel 1 and sub
        // 2.
        const int steps = FloorDiv((pen + 1) * font.subpixels, 64);
        const int pixel = FloorDiv(steps, font.subpixels);
        const int sub = steps - pixel * font.subpixels;
        const GlyphImage& g = font.glyphs[IndexOf(text[i]) * font.subpixels + sub];
        if (g.width == 0 || g.height == 0) continue;
        placed.push_back({pixel + g.left, font.ascent + g.top, g.width, g.height, font.coverage + g.offset});
    }

    // Glyphs go into the last layer unless they touch one already there:
    // laid in order, the layers then give what drawing glyph after glyph
    // gives.
    TextImage image;
    std::vector<Placed> layer;
    for (const Placed& g : placed) {
        if (std::any_of(layer.begin(), layer.end(), [&](const Placed& o) { return Touch(g, o); })) {
            image.layers.push_back(LayerOf(layer, ink));
            layer.clear();
        }
        layer.push_back(g);
    }
    if (!layer.empty()) image.layers.push_back(LayerOf(layer, ink));
    for (size_t i = 0; i < image.layers.size(); ++i) {
        const TextImage::Layer& l = image.layers[i];
        // The first layer sets the box, as the default zeros would stretch it to the origin; text
        // without ink keeps the zeros.
        image.left = i ? std::min(image.left, l.left) : l.left;
        image.top = i ? std::min(image.top, l.top) : l.top;
        image.right = i ? std::max(image.right, l.left + l.width) : l.left + l.width;
        image.bottom = i ? std::max(image.bottom, l.top + l.height) : l.top + l.height;
    }
    return image;
}

const TextImage& NumberLabels::Make(int64_t value)
{
    auto it = m_cache.find(value);
    if (it != m_cache.end()) return it->second;
    // Delays take many values over a long run; start again rather than grow.
    if (m_cache.size() >= 4096) {
        // Clearing destroys the images, so references Get returned earlier end here, and the
        // pointers in m_small must go too.
        m_cache.clear();
        std::fill(m_small.begin(), m_small.end(), nullptr);
    }
    const TextImage& made = m_cache.emplace(value, TextOf(*m_font, CSimulation::IntToText(value), m_ink)).first->second;
    if (value >= 0 && value < kSmall) m_small[size_t(value)] = &made;
    return made;
}

}  // namespace pictures
