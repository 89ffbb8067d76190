// Cost of one paint of the live displays with a full event history.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "densehistory.h"
#include "pictures/bandwidth.h"
#include "pictures/timeline.h"
#include "sources/datasource.h"
#include "ui/displays/bandwidthdlg.h"
#include "ui/displays/presentation.h"
#include "ui/displays/sourcedisplaydlg.h"
#include "ui/displays/statsdlg.h"

namespace {

constexpr int kSources = 100;

// The history the paint tests draw, left in the queue's history as a run
// leaves it.
void FillHistory(int dsusec)
{
    theSim.RemoveAllSources();
    for (int i = 0; i < kSources; ++i) {
        auto s = std::make_unique<CPoissonSource>();
        s->m_avgdelay = 1000.0 + 37.0 * i;
        theSim.AddSource(std::move(s));
    }
    theSim.m_dsusec = dsusec;
    theSim.m_bwusec = dsusec;
    theSim.m_protocols.m_allocated = 2048;
    theEventQueue.Clear();
    const double span = 500.0 * dsusec;
    theSim.m_time = -1e12;
    const std::vector<CSimEvent> events = DenseHistory(dsusec);
    for (const CSimEvent& e : events) theEventQueue.Insert(e);
    const size_t count = events.size();
    for (size_t i = 0; i < count; ++i) theEventQueue.PopNext();
    theSim.m_time = span;
}

template <class Dialog>
void Show(Dialog& dlg)
{
    dlg.show();
    QElapsedTimer waited;
    waited.start();
    while (!(dlg.windowHandle() && dlg.windowHandle()->isExposed())) {
        if (waited.elapsed() > 5000) std::abort();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Repaints of a display window shown, with the history of the scale the
// benchmark's argument names, in the default look or in presentation mode.
template <class Dialog>
void Repaints(benchmark::State& state, bool presentation)
{
    FillHistory(static_cast<int>(state.range(0)));
    SetPresentationMode(presentation);
    {
        Dialog dlg;
        if constexpr (std::is_same_v<Dialog, CSourceDisplayDlg>) dlg.Reset(kSources);
        Show(dlg);
        for (auto _ : state) dlg.RepaintArea(false);
    }
    SetPresentationMode(false);
    state.counters["history"] = theEventQueue.HistoryCount();
}

void BM_TimelineRepaint(benchmark::State& state) { Repaints<CSourceDisplayDlg>(state, false); }
BENCHMARK(BM_TimelineRepaint)->Arg(1)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TimelineCanvasOnly(benchmark::State& state)
{
    FillHistory(static_cast<int>(state.range(0)));
    pictures::Timeline timeline;
    timeline.Reset(kSources);
    pictures::Canvas canvas;
    canvas.Make(timeline.CanvasSize().width, timeline.CanvasSize().height);
    for (auto _ : state) timeline.Draw(canvas, pictures::CurrentRun(), pictures::Rect());
}
BENCHMARK(BM_TimelineCanvasOnly)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_BandwidthRepaint(benchmark::State& state) { Repaints<CBandwidthDlg>(state, false); }
BENCHMARK(BM_BandwidthRepaint)->Arg(1)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// Presentation mode: larger text, every row labelled in full, the packets'
// colours made legible, the bandwidth labels on plates.
void BM_TimelineRepaintPresentation(benchmark::State& state) { Repaints<CSourceDisplayDlg>(state, true); }
BENCHMARK(BM_TimelineRepaintPresentation)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
void BM_BandwidthRepaintPresentation(benchmark::State& state) { Repaints<CBandwidthDlg>(state, true); }
BENCHMARK(BM_BandwidthRepaintPresentation)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
void BM_StatsRepaintPresentation(benchmark::State& state) { Repaints<CStatsDlg>(state, true); }
BENCHMARK(BM_StatsRepaintPresentation)->Arg(10)->Unit(benchmark::kMicrosecond);

// The view scrolled to the far corner, where the right margin shows too.
void BM_BandwidthRepaintScrolled(benchmark::State& state)
{
    FillHistory(static_cast<int>(state.range(0)));
    CBandwidthDlg dlg;
    Show(dlg);
    dlg.HScroll()->setValue(dlg.HScroll()->maximum());
    dlg.VScroll()->setValue(dlg.VScroll()->maximum());
    for (auto _ : state) dlg.RepaintArea(false);
}
BENCHMARK(BM_BandwidthRepaintScrolled)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// What a front end without Qt pays for a paint: the library's view of the
// display painted, and the block its drawing area shows read back as RGBA
// bytes, at the desktop's area sizes.
void ViewPaints(benchmark::State& state, pictures::Picture& picture, int width, int height)
{
    pictures::View view(picture);
    view.SetArea(width, height);
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (auto _ : state) {
        view.Paint(pictures::CurrentRun());
        view.ReadVisible(rgba.data());
    }
}

void BM_TimelineViewRgba(benchmark::State& state)
{
    FillHistory(static_cast<int>(state.range(0)));
    pictures::Timeline timeline;
    timeline.Reset(kSources);
    ViewPaints(state, timeline, 343, 194);
}
BENCHMARK(BM_TimelineViewRgba)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_BandwidthViewRgba(benchmark::State& state)
{
    FillHistory(static_cast<int>(state.range(0)));
    pictures::Bandwidth plot;
    plot.Reset(2048);
    ViewPaints(state, plot, 242, 280);
}
BENCHMARK(BM_BandwidthViewRgba)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_StatsRepaint(benchmark::State& state)
{
    CStatsDlg dlg;
    Show(dlg);
    for (auto _ : state) dlg.RepaintArea(false);
}
BENCHMARK(BM_StatsRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theSim.RemoveAllSources();
    theEventQueue.Clear();
    return 0;
}
