#include "picture.h"

#include <algorithm>
#include <vector>

#include "core/eventqueue.h"
#include "core/simevent.h"
#include "core/simulation.h"
#include "pictures/bandwidth.h"
#include "pictures/marks.h"
#include "pictures/stats.h"
#include "pictures/timeline.h"

// The three displays, drawn by the drawing library the desktop uses: each
// keeps its canvas from paint to paint, as a desktop window does, and the
// page is given the pixels of the part it shows.

namespace {

// The statistics' drawing area in the desktop window.
constexpr pictures::Size kStatsArea{235, 123};

// The pictures are declared before the views because members are initialised in declaration order
// and each view is built from its picture.
struct Displays {
    pictures::Timeline timeline;
    pictures::Bandwidth bandwidth;
    pictures::Stats stats;
    pictures::View timelineView{timeline};
    pictures::View bandwidthView{bandwidth};
    pictures::View statsView{stats};
    // Each display's pixels of the last paint, read by the worker after all
    // three are painted.
    std::vector<uint8_t> pixels[3];

    Displays()
    {
        stats.SetSize(kStatsArea);
        statsView.SetArea(kStatsArea.width, kStatsArea.height);
        Reset();
    }

    // Reads the source count and total bandwidth from theSim, so these must already be the new
    // run's when it is called. The statistics picture and its view are left as they are.
    void Reset()
    {
        timeline.Reset(theSim.m_numsources);
        timelineView.Reset();
        bandwidth.Reset(theSim.m_protocols.m_totalbandwidth);
        bandwidthView.Reset();
    }

    // The number returned selects the picture, the view and the pixel buffer alike, so the order
    // must match ViewOf and PictureOf. Those two treat anything but 0 and 1 as the statistics, so
    // -1 has to be caught before calling them.
    int Find(const std::string& name) const
    {
        if (name == "timeline") return 0;
        if (name == "bandwidth") return 1;
        if (name == "statistics") return 2;
        return -1;
    }
    pictures::View& ViewOf(int i) { return i == 0 ? timelineView : i == 1 ? bandwidthView : statsView; }
    pictures::Picture& PictureOf(int i)
    {
        return i == 0 ? static_cast<pictures::Picture&>(timeline)
               : i == 1 ? static_cast<pictures::Picture&>(bandwidth)
                        : static_cast<pictures::Picture&>(stats);
    }
};

// Built at the first call rather than at program start, because the constructor reads theSim, a
// global of another source file whose initialisation order is not fixed.
Displays& TheDisplays()
{
    static Displays displays;
    return displays;
}

}  // namespace

void ResetPictures() { TheDisplays().Reset(); }

void SetPresentation(bool on)
{
    Displays& d = TheDisplays();
    if (d.stats.GetStyle().presentation == on) return;
    const pictures::Style& style = on ? pictures::PresentationStyle() : pictures::DefaultStyle();
    d.timeline.SetStyle(style);
    d.bandwidth.SetStyle(style);
    d.stats.SetStyle(style);
    // The statistics grow to the room their labelled lines need, as the
    // desktop's window does; the time displays start from their beginning.
    pictures::Size area = kStatsArea;
    if (on) {
        const pictures::Size room = d.stats.Room();
        area = {std::max(area.width, room.width), std::max(area.height, room.height)};
    }
    d.stats.SetSize(area);
    d.statsView.SetArea(area.width, area.height);
    d.timelineView.Reset();
    d.bandwidthView.Reset();
}

PictureResult DrawPicture(const PictureRequest& q, const pictures::RunView& run)
{
    Displays& d = TheDisplays();
    PictureResult p;
    const int index = d.Find(q.name);
    // An unknown name gives a result with drawn false and all sizes 0. Later failures also leave
    // drawn false but already carry the canvas size.
    if (index < 0) return p;
    pictures::Picture& picture = d.PictureOf(index);
    pictures::View& view = d.ViewOf(index);
    // Both branches below fill this one buffer, so a whole picture replaces the pixels last given
    // for the same display.
    std::vector<uint8_t>& pixels = d.pixels[index];
    const pictures::Size canvas = picture.CanvasSize();
    p.canvasWidth = canvas.width;
    p.canvasHeight = canvas.height;
    if (q.whole) {
        // The whole picture on a canvas of its own, as the desktop's PNG
        // export draws it.
        pictures::Canvas c;
        if (!c.Make(canvas.width, canvas.height)) return p;
        picture.Draw(c, run, pictures::Rect());
        pixels.resize(size_t(c.Width()) * size_t(c.Height()) * 4);
        c.ReadRgba(c.Covered(), pixels.data());
        p.width = c.Width();
        p.height = c.Height();
    } else {
        // The statistics view keeps the area set in the constructor, and the requested width and
        // height are ignored for it.
        if (&view != &d.statsView) view.SetArea(q.width, q.height);
        view.ScrollTo(q.x, q.y);
        if (!view.Paint(run)) return p;
        const pictures::Size area = view.Area();
        // Four bytes per pixel: an area of 235 by 123 takes 115,620 bytes. Widening to size_t
        // first keeps the product out of int arithmetic.
        pixels.resize(size_t(area.width) * size_t(area.height) * 4);
        view.ReadVisible(pixels.data());
        p.width = area.width;
        p.height = area.height;
        // The position is read back from the view, not copied from the request, so the page learns
        // where the view really stands.
        p.x = view.Position(pictures::Axis::Horizontal);
        p.y = view.Position(pictures::Axis::Vertical);
    }
    p.pixels = pixels.data();
    p.drawn = true;
    return p;
}

std::vector<PictureResult> FixedStatePictures(const nlohmann::json& j)
{
    // As the desktop's picture test reads tests/pictures/state.json.
    pictures::RunView base;
    base.dsusec = j.at("dsusec");
    base.bwusec = j.at("bwusec");
    base.avgdelays = j.at("avgdelays").get<std::vector<double>>();
    base.totalbandwidth = j.at("totalbandwidth");
    base.allocated = j.at("allocated");
    const auto& st = j.at("stats");
    base.stats.m_attempted = st.at("attempted");
    base.stats.m_sent = st.at("sent");
    base.stats.m_sentbytes = st.at("sentbytes");
    base.stats.m_maxpackets = st.at("maxpackets");
    base.stats.m_maxbytes = st.at("maxbytes");
    const auto& a = j.at("automation");
    base.automation = a.at("active");
    base.trial = a.at("trial");
    base.trials = a.at("trials");
    base.trialduration = a.at("trialduration");
    std::vector<CSimEvent> events;
    for (const auto& e : j.at("events")) {
        CSimEvent ev;
        ev.m_type = e.at("type");
        ev.m_time = e.at("time");
        // No creation time is read from the state, so the event's own time stands in for it.
        ev.m_created = ev.m_time;
        ev.m_source = e.at("source");
        ev.m_duration = e.at("duration");
        ev.m_bwlow = e.at("bwlow");
        ev.m_bwhigh = e.at("bwhigh");
        ev.m_colour = e.at("colour");
        events.push_back(ev);
    }
    pictures::Timeline timeline;
    // The number of sources follows from the delays: three average delays make three sources.
    timeline.Reset(static_cast<int>(base.avgdelays.size()));
    pictures::Bandwidth bandwidth;
    bandwidth.Reset(base.totalbandwidth);
    pictures::Stats stats;
    stats.SetSize({j.at("statsarea")[0].get<int>(), j.at("statsarea")[1].get<int>()});
    // Static, because the results returned point into these buffers; the next call overwrites
    // them.
    static std::vector<uint8_t> pixels[3];
    std::vector<PictureResult> out;
    int k = 0;
    for (pictures::Picture* picture :
         {static_cast<pictures::Picture*>(&timeline), static_cast<pictures::Picture*>(&bandwidth),
          static_cast<pictures::Picture*>(&stats)}) {
        pictures::Canvas canvas;
        PictureResult p;
        if (canvas.Make(picture->CanvasSize().width, picture->CanvasSize().height)) {
            // All paints go onto the same canvas in order, so the pixels read afterwards show what
            // the whole sequence left there.
            for (const auto& paint : j.at("paints")) {
                pictures::RunView run = base;
                run.now = paint.at("now");
                const size_t from = paint.at("from");
                // The history is a window on the tail of events: with 10 events and from 4 it
                // holds the 6 from events[4] on. The subtraction is unsigned, so from must not
                // exceed the event count.
                run.history = pictures::History(events.data() + from, events.size() - from);
                picture->Draw(canvas, run, pictures::Rect());
            }
            pixels[k].resize(size_t(canvas.Width()) * size_t(canvas.Height()) * 4);
            canvas.ReadRgba(canvas.Covered(), pixels[k].data());
            p.width = p.canvasWidth = canvas.Width();
            p.height = p.canvasHeight = canvas.Height();
            p.pixels = pixels[k].data();
            p.drawn = true;
        }
        // A picture whose canvas could not be made is still added, with drawn false, so the order
        // stays timeline, bandwidth, statistics.
        out.push_back(p);
        ++k;
    }
    return out;
}

std::vector<MarkInView> MarksIn(const std::string& display, int left, int top, int width, int height)
{
    std::vector<MarkInView> marks;
    const int index = TheDisplays().Find(display);
    if (index < 0 || width <= 0 || height <= 0) return marks;
    const pictures::Rect part{left, top, left + width, top + height};
    for (const pictures::MarkSpot& s : TheDisplays().PictureOf(index).MarksIn(pictures::CurrentRun(), part))
        marks.push_back({s, theEventQueue.History()[static_cast<size_t>(s.index)]});
    return marks;
}

std::optional<CSimEvent> MarkOfIndex(ptrdiff_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= theEventQueue.History().size()) return std::nullopt;
    return theEventQueue.History()[static_cast<size_t>(index)];
}

std::optional<CSimEvent> MarkAt(const std::string& display, int64_t x, int64_t y)
{
    const int index = TheDisplays().Find(display);
    if (index < 0) return std::nullopt;
    // The picture's own hit test, with the layout it is drawn in.
    const pictures::MarkHit hit = TheDisplays().PictureOf(index).MarkAt(pictures::CurrentRun(), x, y);
    if (!hit) return std::nullopt;
    // The hit's index counts within the history of the run tested, so that history and the event
    // queue's must number their events alike. The event is returned as a copy.
    return theEventQueue.History()[static_cast<size_t>(hit.index)];
}
