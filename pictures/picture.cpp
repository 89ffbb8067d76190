/*
 * Supplies the two styles and the colour arithmetic, and scrolls and paints a picture through a
 * View. Legible mixes a colour toward black or white until ContrastRatio, built on
 * RelativeLuminance, is high enough. SetArea, Scroll and Paint pass the scroll position through
 * ScrollTo, which brings it into the range that the picture's size and the window area allow.
 */
#include "pictures/picture.h"

#include <algorithm>
#include <cmath>

namespace pictures {

const Style& DefaultStyle()
{
    static const Style style{&DisplayFont(), Rgb(255, 0, 0), Rgb(0, 0, 0), Rgb(20, 57, 5),
                             Rgb(255, 0, 0), Rgb(20, 57, 5), false};
    return style;
}

const Style& PresentationStyle()
{
    // The rules in a mid grey: seen on black without drawing the eye.
    static const Style style{&PresentationFont(), Rgb(255, 255, 0),   Rgb(0, 0, 0), Rgb(0, 0, 96),
                             Rgb(255, 255, 255),  Rgb(150, 150, 150), true};
    return style;
}

namespace {

// An sRGB channel (0 to 255) as linear light (0 to 1); channels up to 10 fall on the straight part
// of the curve.
double Linear(unsigned channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Hue in degrees (0 to 360) and saturation (0 to 1) of a colour.
void HueOf(Pixel p, double& hue, double& saturation)
{
    const double r = RedOf(p), g = GreenOf(p), b = BlueOf(p);
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    saturation = hi > 0 ? (hi - lo) / hi : 0;
    // A grey has no hue, and the divisions below would be by zero; its saturation of 0 keeps it
    // from counting as red or green.
    if (hi == lo) {
        hue = 0;
        return;
    }
    // Adding 6 before the remainder keeps the hue from going negative: (255, 0, 51) gives -0.2,
    // then 5.8, so 348 degrees.
    if (hi == r)
        hue = 60 * std::fmod((g - b) / (hi - lo) + 6, 6.0);
    else if (hi == g)
        hue = 60 * ((b - r) / (hi - lo) + 2);
    else
        hue = 60 * ((r - g) / (hi - lo) + 4);
}

bool IsRed(Pixel p)
{
    double hue = 0, saturation = 0;
    HueOf(p, hue, saturation);
    return saturation >= 0.5 && RedOf(p) >= 64 && (hue < 30 || hue >= 330);
}

// The brightness floor is lower than for red, so a dark green such as (20, 57, 5), at about 103
// degrees, still counts.
bool IsGreen(Pixel p)
{
    double hue = 0, saturation = 0;
    HueOf(p, hue, saturation);
    return saturation >= 0.5 && GreenOf(p) >= 32 && hue >= 75 && hue < 165;
}

Pixel Mix(Pixel from, Pixel to, int part, int parts)
{
    const auto mix = [&](unsigned a, unsigned b) {
        return (a * unsigned(parts - part) + b * unsigned(part)) / unsigned(parts);
    };
    return Rgb(mix(RedOf(from), RedOf(to)), mix(GreenOf(from), GreenOf(to)), mix(BlueOf(from), BlueOf(to)));
}

}  // namespace

double RelativeLuminance(Pixel p)
{
    return 0.2126 * Linear(RedOf(p)) + 0.7152 * Linear(GreenOf(p)) + 0.0722 * Linear(BlueOf(p));
}

double ContrastRatio(Pixel a, Pixel b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsRedGreenPair(Pixel a, Pixel b) { return (IsRed(a) && IsGreen(b)) || (IsGreen(a) && IsRed(b)); }

// At the 0.18 boundary white gives 1.05 / 0.23, about 4.57, and black 0.23 / 0.05 = 4.6, so either
// end will do there.
Pixel Legible(Pixel colour, Pixel ground)
{
    // Toward whichever end stands further from the ground; at the end, 21:1
    // against black or white and no less than 4.5:1 against any ground.
    const Pixel end = RelativeLuminance(ground) < 0.18 ? Rgb(255, 255, 255) : Rgb(0, 0, 0);
    constexpr int kParts = 32;
    // Part 0 is the colour itself, so one that is legible already keeps its red, green and blue.
    for (int part = 0; part < kParts; ++part) {
        const Pixel mixed = Mix(colour, end, part, kParts);
        if (ContrastRatio(mixed, ground) >= kLegibleContrast) return mixed;
    }
    return end;
}

int View::RangeEnd(Axis axis) const
{
    const Size canvas = m_picture->CanvasSize();
    return axis == Axis::Horizontal ? ScrollRangeEnd(canvas.width, m_area.width)
                                    : ScrollRangeEnd(canvas.height, m_area.height);
}

void View::SetArea(int width, int height)
{
    // The area is stored first because ScrollTo works out the new range from it.
    m_area = {std::max(0, width), std::max(0, height)};
    ScrollTo(m_h, m_v);
}

void View::Reset()
{
    m_h = 0;
    m_v = 0;
}

void View::ScrollTo(int h, int v)
{
    m_h = std::clamp(h, 0, LastScrollPosition(RangeEnd(Axis::Horizontal)));
    m_v = std::clamp(v, 0, LastScrollPosition(RangeEnd(Axis::Vertical)));
}

void View::Scroll(Axis axis, ScrollAction action, int thumb)
{
    // A step may leave the range here; ScrollTo clamps it.
    int p = Position(axis);
    switch (action) {
    case ScrollAction::LineBack: p -= kScrollLine; break;
    case ScrollAction::LineForward: p += kScrollLine; break;
    case ScrollAction::PageBack: p -= kScrollPage; break;
    case ScrollAction::PageForward: p += kScrollPage; break;
    case ScrollAction::Drag: p = thumb; break;
    case ScrollAction::None: break;
    }
    if (axis == Axis::Horizontal)
        ScrollTo(p, m_v);
    else
        ScrollTo(m_h, p);
}

bool View::Paint(const RunView& run)
{
    const Size size = m_picture->CanvasSize();
    // The canvas is made anew only when the size changes, so otherwise Draw meets the last paint's
    // pixels. A failed Make leaves it empty.
    if (m_canvas.GetSize() != size && !m_canvas.Make(size.width, size.height)) return false;
    // The picture's size may have changed since the last scroll, so the position is clamped before
    // Visible is asked.
    ScrollTo(m_h, m_v);
    m_picture->Draw(m_canvas, run, Visible());
    return true;
}

}  // namespace pictures
