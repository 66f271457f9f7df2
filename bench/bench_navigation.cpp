// Live navigation of a huge scan: every frame of a drag (120 pointer steps
// of 8 canvas pixels) and of a wheel sweep (20 notches in, 20 out) drawn as
// the map view draws it — the visible part copied from the map with its
// reduced copies (the one below zoom 1 that fits), then the overlay with
// 10 001 summits, 10 000 track points and 1200 waypoints in view in every
// frame of the drag — on a 1920 x 1080 canvas over a 19860 x 28080 map.
// Per-frame median and worst (and the zoom of the worst) are reported as
// counters, beside the floor of a plain copy of one frame.

#include "core/calibration/calibrationmodel.h"
#include "core/overlay/overlay.h"
#include "drawingmain.h"
#include "overlayscene.h"
#include "core/view/navigation.h"
#include "ui/platform/canvasfont.h"
#include "ui/platform/mapimage.h"
#include "ui/platform/qimagecanvas.h"
#include "ui/platform/scaledcopy.h"
#include "ui/platform/stampcache.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QRandomGenerator>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

using namespace karte;

namespace {

constexpr int mapW = 19860;
constexpr int mapH = 28080;
constexpr int canvasW = 1920;
constexpr int canvasH = 1080;
constexpr int16_t viewX = 9000; // sx of the first frame
constexpr int16_t viewY = 14000; // sy of the first frame
constexpr int stripW = canvasW - 120 * 8; // seen by every frame of the drag

// The map as a load leaves it: the full image and its reduced copies.
const MapImage& mapImage()
{
    static const MapImage map = [] {
        QImage image = allocateMapImage(mapW, mapH);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgb((x * 7) & 0xff, (y * 5) & 0xff, ((x ^ y) * 3) & 0xff);
        }
        return MapImage(std::move(image));
    }();
    return map;
}

// About 2.5 m per pixel, north up, calibrated from two reference points.
// The drag moves the view 960 image pixels to the left; every point lies in
// the strip that all its frames show: x from viewX to viewX + 960.
std::unique_ptr<ProgramState> makeState()
{
    const bench::NorthUp calibration{14.0, 0.7 / mapW, 51.0, -0.63 / mapH, {1000, 1000}, {18000, 27000}};
    return bench::overlayScene(calibration, 1, viewX, viewY, QRectF(viewX, viewY, stripW, canvasH), 10001, 10000,
                               1200);
}

navigation::Frame frameOf(const MapView& view)
{
    navigation::Frame f;
    f.view = view;
    f.canvasWidth = canvasW;
    f.canvasHeight = canvasH;
    f.imageWidth = mapW;
    f.imageHeight = mapH;
    return f;
}

// One frame as the map view draws it, with the stamp cache it keeps.
struct Drawer {
    explicit Drawer(ProgramState& s)
        : state(s)
    {
    }
    ProgramState& state;
    QImage target{canvasW, canvasH, QImage::Format_RGB32};
    QFont font = canvasFont();
    StampCache cache;
    VisibleGeoBox box;

    bool overlay = true;

    void draw()
    {
        copyVisiblePart(target, mapImage(), state.mapView.sx, state.mapView.sy, state.mapView.z);
        if (!overlay)
            return;
        QImageCanvas canvas(target, font, &cache);
        geinmalen(state, canvas, box);
        benchmark::DoNotOptimize(target.constBits());
    }
};

// This thread's processor time, ms: unlike the wall clock, it does not
// count the time other processes of a shared machine take.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One drawn frame: its wall-clock and processor time and the zoom it showed.
struct Frame {
    double ms = 0;
    double cpuMs = 0;
    float z = 0;
};

void report(benchmark::State& bm, std::vector<Frame>& frames)
{
    std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.ms < b.ms; });
    bm.counters["frames"] = double(frames.size());
    bm.counters["frame_median_ms"] = frames[frames.size() / 2].ms;
    bm.counters["frame_worst_ms"] = frames.back().ms;
    bm.counters["worst_at_zoom"] = double(frames.back().z);
    std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.cpuMs < b.cpuMs; });
    bm.counters["frame_cpu_median_ms"] = frames[frames.size() / 2].cpuMs;
    bm.counters["frame_cpu_worst_ms"] = frames.back().cpuMs;
    bm.counters["cpu_worst_at_zoom"] = double(frames.back().z);
}

// Times one frame: the view for the input, then the redraw.
template <typename Step>
Frame timed(Drawer& drawer, Step step)
{
    const double cpuStart = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    drawer.state.mapView = step();
    drawer.draw();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            threadCpuMs() - cpuStart, drawer.state.mapView.z};
}

void BM_FloorFrameCopy(benchmark::State& bm)
{
    const QImage frame = mapImage().full().copy(viewX, viewY, canvasW, canvasH);
    QImage target(canvasW, canvasH, QImage::Format_RGB32);
    for (auto _ : bm) {
        std::memcpy(target.bits(), frame.constBits(), static_cast<std::size_t>(frame.sizeInBytes()));
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The pointer goes 120 steps of 8 canvas pixels to the right (the view
// goes left), every step drawn.
void drag(benchmark::State& bm, bool overlay)
{
    const auto state = makeState();
    Drawer drawer(*state);
    drawer.overlay = overlay;
    drawer.draw(); // the list's first redraw renders the label masks
    const MapView pressView = state->mapView;
    const QPointF press(300, 200);
    std::vector<Frame> frames;
    for (auto _ : bm) {
        for (int i = 1; i <= 120; ++i) {
            const QPointF at = press + QPointF(8 * i, 0);
            frames.push_back(timed(drawer, [&] {
                return navigation::dragTo(frameOf(pressView), pressView, press.x(), press.y(), at.x(), at.y());
            }));
        }
    }
    report(bm, frames);
}

// From zoom 0.25 twenty notches in (to 8) and twenty out around a pointer
// in the middle of the points, every notch drawn.
void wheelSweep(benchmark::State& bm, bool overlay)
{
    const auto state = makeState();
    Drawer drawer(*state);
    drawer.overlay = overlay;
    const double pointerX = stripW / 2.0, pointerY = canvasH / 2.0;
    const MapView start = navigation::zoomAt(frameOf(MapView{1.0f, viewX, viewY}), -8, pointerX, pointerY);
    state->mapView = start;
    drawer.draw();
    std::vector<Frame> frames;
    for (auto _ : bm) {
        state->mapView = start;
        for (int i = 0; i < 40; ++i) {
            const int notch = i < 20 ? 1 : -1;
            frames.push_back(timed(drawer, [&] {
                return navigation::zoomAt(frameOf(state->mapView), notch, pointerX, pointerY);
            }));
        }
    }
    report(bm, frames);
}

void BM_Drag(benchmark::State& bm)
{
    drag(bm, true);
}

// The same frames without the overlay: the map copy's share.
void BM_DragMapOnly(benchmark::State& bm)
{
    drag(bm, false);
}

void BM_WheelSweep(benchmark::State& bm)
{
    wheelSweep(bm, true);
}

void BM_WheelSweepMapOnly(benchmark::State& bm)
{
    wheelSweep(bm, false);
}

} // namespace

BENCHMARK(BM_FloorFrameCopy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Drag)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DragMapOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WheelSweep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WheelSweepMapOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return bench::runDrawingBenchmarks(argc, argv);
}
