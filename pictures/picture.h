#pragma once
#include <cstdint>

#include "pictures/canvas.h"
#include "pictures/font.h"
#include "pictures/run.h"

namespace pictures {

// How the displays look: their font and colours.
struct Style {
    const Font* font;
    Pixel text;        // every number and label
    Pixel ground;      // behind the timeline's rows
    Pixel field;       // rules, time bars, the plot area, the statistics' background
    Pixel allocation;  // the bandwidth display's allocation mark
};
// 7-point Arial in red; dark green RGB(20, 57, 5) on black.
const Style& DefaultStyle();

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
