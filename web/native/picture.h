#pragma once
// The pictures of the three displays, drawn into pixels for a canvas.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/simevent.h"
#include "pictures/marks.h"
#include "pictures/run.h"

struct PictureRequest {
    std::string name;  // "timeline", "bandwidth" or "statistics"
    int x = 0, y = 0;  // the part of the canvas shown, in canvas pixels
    int width = 0, height = 0;
    bool whole = false;  // the whole canvas (a PNG download), not the part shown
};

struct PictureResult {
    int width = 0, height = 0;              // of the pixels given
    int x = 0, y = 0;                       // where they lie on the canvas
    int canvasWidth = 0, canvasHeight = 0;  // of the whole canvas
    const uint8_t* pixels = nullptr;        // RGBA, width x height, until the next call
    bool drawn = false;
};

// run: the state drawn, taken once for all the displays of a frame.
PictureResult DrawPicture(const PictureRequest& request, const pictures::RunView& run);

// A new run, or a new population: the canvases of the time displays anew,
// scrolled back to their start.
void ResetPictures();

// The displays in the presentation style (large labelled text, inks that
// stand out from their grounds) or in the desktop's default one.
void SetPresentation(bool on);

// The timeline, bandwidth and statistics pictures of the fixed run state the
// desktop's picture test paints (tests/pictures/state.json), whole canvases
// after its paints: so that the page's pictures can be checked against the
// committed ones.
std::vector<PictureResult> FixedStatePictures(const nlohmann::json& state);

// The packet mark drawn last at canvas point (x, y) of the timeline or the
// bandwidth display, as the run stands now.
std::optional<CSimEvent> MarkAt(const std::string& display, int64_t x, int64_t y);

// The packet marks that meet a part of the timeline or the bandwidth
// display (canvas coordinates), in drawing order, with their events.
struct MarkInView {
    pictures::MarkSpot spot;
    CSimEvent event;
};
std::vector<MarkInView> MarksIn(const std::string& display, int left, int top, int width, int height);
// The event of a mark by its index in the history, as MarksIn gave it.
std::optional<CSimEvent> MarkOfIndex(ptrdiff_t index);
