#include "picture.h"

#include <algorithm>
#include <vector>

#include "core/simulation.h"

// STUB: the displays are to be drawn by the Qt-free drawing library
// (pictures/), which is not in main yet. Until it is, this gives the
// canvases their desktop sizes and no picture (drawn = false), and the page
// shows each display's frame empty. Replace the body of DrawPicture by the
// library's call once it lands.

PictureResult DrawPicture(const PictureRequest& q)
{
    PictureResult p;
    if (q.name == "timeline") {
        p.canvasWidth = 560;
        p.canvasHeight = static_cast<int>(std::clamp<int64_t>(int64_t(30) * theSim.m_numsources, 0, 1 << 30));
    } else if (q.name == "bandwidth") {
        p.canvasWidth = 552;
        p.canvasHeight = std::clamp(theSim.m_protocols.m_totalbandwidth / 4 + 30, 0, 1 << 30);
    } else {
        p.canvasWidth = 237;
        p.canvasHeight = 121;
    }
    return p;
}
