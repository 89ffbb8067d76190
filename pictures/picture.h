#pragma once
#include <cstdint>
#include <unordered_map>

#include "pictures/canvas.h"
#include "pictures/font.h"
#include "pictures/marks.h"
#include "pictures/run.h"

namespace pictures {

// How the displays look: their font and colours.
struct Style {
    const Font* font;
    Pixel text;        // every number and label
    Pixel ground;      // behind the timeline's rows
    Pixel field;       // time bars, the plot area, the statistics' background
    Pixel allocation;  // the bandwidth display's allocation mark
    Pixel rule;        // the lines between the timeline's rows and beside its numbers
    // Written to be read from afar: every figure labelled and with its unit,
    // the layout following the font's height, every packet's colour made
    // legible on the ground it is drawn on, and text over packets on a
    // plate of its own.
    bool presentation;
};
// 7-point Arial in red; dark green RGB(20, 57, 5) on black.
const Style& DefaultStyle();
// For a projector at the back of a lecture hall: 14-point Arial (19 px)
// in yellow on black and on dark blue, marks in white.
const Style& PresentationStyle();

// The relative luminance of a colour (0 black to 1 white) and the contrast
// ratio of two (1 to 21), by the web's accessibility guidelines: what
// decides whether text can be read against its ground.
double RelativeLuminance(Pixel colour);
double ContrastRatio(Pixel a, Pixel b);
// The ratio text and marks need to be read: the guidelines' least for
// ordinary text.
constexpr double kLegibleContrast = 4.5;
// A saturated red against a saturated green, either way round: the pair a
// red-green colour-blind reader cannot tell apart whatever its contrast.
bool IsRedGreenPair(Pixel a, Pixel b);
// colour moved toward white on a dark ground (toward black on a light one)
// just far enough to stand kLegibleContrast against ground; unchanged when
// it already does. Any source colour stays told apart from the others by
// its hue.
Pixel Legible(Pixel colour, Pixel ground);

// The colours packets are drawn in: their sources' own, and in
// presentation mode each made legible on the field (made once per colour:
// a paint draws thousands of marks).
class MarkInks {
public:
    explicit MarkInks(const Style& style)
        : m_legible(style.presentation),
          m_field(style.field)
    {}
    Pixel Get(uint32_t colourValue)
    {
        if (!m_legible) return FromColourValue(colourValue);
        auto it = m_made.find(colourValue);
        if (it == m_made.end()) {
            if (m_made.size() >= 4096) m_made.clear();
            it = m_made.emplace(colourValue, Legible(FromColourValue(colourValue), m_field)).first;
        }
        return it->second;
    }

private:
    bool m_legible;
    Pixel m_field;
    std::unordered_map<uint32_t, Pixel> m_made;
};

// What one display shows. Each paint draws into a canvas kept from the
// paint before: what a paint does not draw keeps what earlier ones left.
class Picture {
public:
    virtual ~Picture() = default;
    // The size of canvas the picture is drawn on.
    virtual Size CanvasSize() const = 0;
    // Draws run's picture into canvas, right at least where it meets shown
    // (canvas coordinates; an empty rectangle asks for all of it).
    virtual void Draw(Canvas& canvas, const RunView& run, const Rect& shown) = 0;
    // The packet whose mark is drawn on top at canvas point (x, y): none
    // for a picture without marks.
    virtual MarkHit MarkAt(const RunView&, int64_t, int64_t) const { return {}; }
    // The marks that meet a part of the canvas, in drawing order.
    virtual std::vector<MarkSpot> MarksIn(const RunView&, const Rect&) const { return {}; }
};

// A picture in a style that may change between two paints (presentation
// mode switched): the numbers it writes follow the style.
class StyledPicture : public Picture {
public:
    const Style& GetStyle() const { return m_style; }
    void SetStyle(const Style& style)
    {
        m_style = style;
        m_numbers = NumberLabels(*style.font, style.text);
        m_texts = TextLabels(*style.font, style.text);
        m_inks = MarkInks(style);
        StyleChanged();
    }

protected:
    explicit StyledPicture(const Style& style)
        : m_style(style),
          m_numbers(*style.font, style.text),
          m_texts(*style.font, style.text),
          m_inks(style)
    {}
    // The layout that follows the style, made again; the canvas size may change.
    virtual void StyleChanged() {}

    Style m_style;
    NumberLabels m_numbers;
    TextLabels m_texts;
    MarkInks m_inks;
};

// The time displays scroll by lines of a pixel and pages of 40. A scroll
// range counts with its page, so the largest position is the range's end
// less 39 and the view stops one pixel short of the canvas's far edge.
constexpr int kScrollLine = 1;
constexpr int kScrollPage = 40;
inline int ScrollRangeEnd(int canvasSide, int areaSide)
{
    return canvasSide - areaSide + 38 > 0 ? canvasSide - areaSide + 38 : 0;
}
inline int LastScrollPosition(int rangeEnd) { return rangeEnd > 39 ? rangeEnd - 39 : 0; }

enum class Axis { Horizontal, Vertical };
// What a scroll bar asks for. Jumps to either end are no scroll command of
// the displays: they leave the view where it is, as a released thumb does.
enum class ScrollAction { LineBack, LineForward, PageBack, PageForward, Drag, None };

// One display as a front end shows it: its picture, the canvas kept from
// paint to paint, the drawing area's size and the scroll positions. A
// front end sets it up, paints it with the run state, and reads back the
// pixels its drawing area shows.
class View {
public:
    explicit View(Picture& picture)
        : m_picture(&picture)
    {}

    // The drawing area's size. The scroll ranges follow; the positions stay
    // where they can.
    void SetArea(int width, int height);
    Size Area() const { return m_area; }
    // After the picture's canvas changed size (a display's reset): the
    // scroll ranges anew and both positions back to 0.
    void Reset();

    int Position(Axis axis) const { return axis == Axis::Horizontal ? m_h : m_v; }
    int RangeEnd(Axis axis) const;
    // Positions kept within 0 and the largest a range allows.
    void ScrollTo(int h, int v);
    void Scroll(Axis axis, ScrollAction action, int thumb = 0);

    // One paint: the picture drawn where the area shows it, into the canvas
    // kept from the paint before (a new, black one when the picture's size
    // changed). False when no canvas of that size can be made.
    bool Paint(const RunView& run);
    const Canvas& GetCanvas() const { return m_canvas; }
    // The block of the canvas the area shows, at the scroll positions.
    Rect Visible() const { return {m_h, m_v, m_h + m_area.width, m_v + m_area.height}; }
    // Visible() as red, green, blue, alpha bytes, width x height x 4 of
    // them; black where it reaches beyond the canvas.
    void ReadVisible(uint8_t* rgba) const { m_canvas.ReadRgba(Visible(), rgba); }

private:
    Picture* m_picture;
    Canvas m_canvas;
    Size m_area;
    int m_h = 0;
    int m_v = 0;
};

}  // namespace pictures
