#pragma once
#include <cstdint>
#include <vector>

#include "pictures/picture.h"

namespace pictures {

// How far down the bandwidth display's plot starts in style: below one
// line of margin in the default, below two lines of scales in
// presentation mode.
int BandwidthPlotTop(const Style& style);

// The bandwidth display: every delivery a box over the band its
// transmission took and the time it took, labelled with its source's
// number, the newest at the left; a mark at the left edge for the
// bandwidth allocated. The margins round the plot are never painted over:
// they keep what boxes and labels reaching into them left there. In
// presentation mode they are painted afresh, with the scales written in
// the top one, and each label stands on a plate of the ground; a label
// that would run into one drawn before it in the same paint is left out,
// since large digits of neighbouring packets would merge into nonsense.
class Bandwidth : public StyledPicture {
public:
    static constexpr int kWidth = 552;

    explicit Bandwidth(const Style& style = DefaultStyle())
        : StyledPicture(style),
          m_top(BandwidthPlotTop(style))
    {}

    // A canvas for a channel of total kbps.
    void Reset(int32_t total);
    Size CanvasSize() const override { return {kWidth, m_height}; }
    // Draws whatever can be seen: all that meets shown, and all that meets
    // the margins. Inside the plot and outside shown it may leave out what
    // the next paint covers before it shows.
    void Draw(Canvas& canvas, const RunView& run, const Rect& shown) override;
    MarkHit MarkAt(const RunView& run, int64_t x, int64_t y) const override;
    std::vector<MarkSpot> MarksIn(const RunView& run, const Rect& part) const override;

private:
    void StyleChanged() override;
    void DrawScales(Canvas& canvas, const RunView& run);
    // Whether a label's plate (canvas coordinates) is clear of the plates
    // kept so far in this paint; if so it is kept too.
    bool KeepLabel(int64_t left, int64_t top, int64_t right, int64_t bottom);

    int m_top;
    int32_t m_total = 0;
    int m_height = 0;
    bool m_restyled = false;  // the next paint starts as on a new canvas
    // Where the plot lay at the last paint, and whether it ever moved.
    Rect m_plot;
    bool m_plotmoved = false;
    // Cells of kLabelCell pixels that a kept label covers, row by row.
    static constexpr int kLabelCell = 4;
    std::vector<uint8_t> m_labelcells;
    int m_labelcols = 0;
};

}  // namespace pictures
