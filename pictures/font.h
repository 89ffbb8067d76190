#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pictures {

// One glyph as the font draws it at one subpixel position: a box of
// coverage values (0 to 255) placed from the pen's pixel on the baseline.
struct GlyphImage {
    int8_t left;
    int8_t top;
    uint8_t width;
    uint8_t height;
    uint32_t offset;  // of its first coverage value; rows follow each other
};

struct KerningPair {
    char first;
    char second;
    int16_t adjust;  // 1/64 pixel
};

// A font rendered once into a table (tools/makefont.cpp beside this):
// the printable ASCII characters, each at `subpixels` positions within a
// pixel, with their advances and kerning. Text is placed and drawn by the
// rules its renderer follows, so that every front end draws the same pixels
// without a rasterizer of its own.
struct Font {
    const char* family;  // as the program asks for it
    int points;          // at 96 dots an inch
    int pixelSize;
    int ascent;  // from the top of a line of text to its baseline
    int height;
    int subpixels;
    const int16_t* advances;  // one per character, 1/64 pixel
    const KerningPair* kerning;
    int kerningCount;          // sorted by first, then second
    const GlyphImage* glyphs;  // subpixels per character
    const uint8_t* coverage;

    static constexpr int kFirst = 32;  // ' '
    static constexpr int kLast = 126;  // '~'
    static constexpr int kCount = kLast - kFirst + 1;

    // The pen's advance from a to b, kerning included, in 1/64 pixel.
    int Advance(char a, char b) const;
};

// The font the displays write in: 7-point Arial.
const Font& DisplayFont();
// The font of presentation mode: 14-point Arial, 19 pixels.
const Font& PresentationFont();

// Text in one ink made ready to lay over canvases: the ink scaled by each
// pixel's coverage (premultiplied, as Qt draws a glyph), in layers laid one
// after the other as its glyphs are drawn one after the other. Glyphs that
// do not touch share a layer. Coordinates are relative to the text's
// top-left point.
struct TextImage {
    struct Layer {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        // Rows padded with empty pixels to a multiple of four, so that they
        // can be laid four pixels at a time.
        int stride = 0;
        std::vector<uint32_t> pixels;
    };
    std::vector<Layer> layers;
    // The box round every inked pixel: (left, top, right, bottom).
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Text in font and ink, top-left corner at (0, 0). Characters the font
// lacks are drawn as '?'.
TextImage TextOf(const Font& font, std::string_view text, uint32_t ink);

// Decimal numbers in one font and ink, each made once: a display writes
// hundreds of numbers per paint.
class NumberLabels {
public:
    NumberLabels(const Font& font, uint32_t ink)
        : m_font(&font),
          m_ink(ink)
    {}
    const TextImage& Get(int64_t value)
    {
        if (value >= 0 && value < kSmall && m_small[size_t(value)]) return *m_small[size_t(value)];
        return Make(value);
    }

private:
    const TextImage& Make(int64_t value);

    const Font* m_font;
    uint32_t m_ink;
    // Its elements stay where they are as it grows; the small values
    // (source numbers, mostly) are found through a table of pointers.
    std::unordered_map<int64_t, TextImage> m_cache;
    static constexpr int64_t kSmall = 1024;
    std::vector<const TextImage*> m_small = std::vector<const TextImage*>(kSmall, nullptr);
};

// Lines of text in one font and ink, each made once while it is written
// paint after paint (a row's label, a line of the statistics).
class TextLabels {
public:
    TextLabels(const Font& font, uint32_t ink)
        : m_font(&font),
          m_ink(ink)
    {}
    const TextImage& Get(const std::string& text)
    {
        auto it = m_cache.find(text);
        if (it != m_cache.end()) return it->second;
        // Figures change as a run goes on; start again rather than grow.
        if (m_cache.size() >= 1024) m_cache.clear();
        return m_cache.emplace(text, TextOf(*m_font, text, m_ink)).first->second;
    }

private:
    const Font* m_font;
    uint32_t m_ink;
    std::unordered_map<std::string, TextImage> m_cache;
};

}  // namespace pictures
