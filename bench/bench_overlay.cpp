// Full redraw of the map view: the scaled copy of the visible part followed
// by the overlay through the QImage canvas, on a 1920 x 1080 canvas over a
// 7000 x 6000 map at zoom 1, beside the floor of a plain frame copy.

#include "core/calibration/calibrationmodel.h"
#include "core/overlay/overlay.h"
#include "drawingmain.h"
#include "overlayscene.h"
#include "ui/platform/canvasfont.h"
#include "ui/platform/qimagecanvas.h"
#include "ui/platform/scaledcopy.h"
#include "ui/platform/stampcache.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QRandomGenerator>

#include <cstring>
#include <memory>

using namespace karte;

namespace {

constexpr int canvasW = 1920;
constexpr int canvasH = 1080;
constexpr int16_t viewX = 2000; // sx
constexpr int16_t viewY = 2000; // sy

const QImage& mapImage()
{
    static const QImage map = [] {
        QImage image(7000, 6000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgb((x * 7) & 0xff, (y * 5) & 0xff, ((x ^ y) * 3) & 0xff);
        }
        return image;
    }();
    return map;
}

// About 5 m per pixel, north up, everything in the canvas.
std::unique_ptr<ProgramState> makeState(int summits, int trackPoints, int waypoints)
{
    const bench::NorthUp calibration{14.0, 0.5 / 7000, 51.0, -0.27 / 6000, {1000, 1000}, {6000, 5000}};
    return bench::overlayScene(calibration, 1, viewX, viewY, QRectF(viewX, viewY, canvasW, canvasH), summits,
                               trackPoints, waypoints);
}

void BM_FloorFrameCopy(benchmark::State& bm)
{
    const QImage frame = mapImage().copy(viewX, viewY, canvasW, canvasH);
    QImage target(canvasW, canvasH, QImage::Format_RGB32);
    for (auto _ : bm) {
        std::memcpy(target.bits(), frame.constBits(), static_cast<std::size_t>(frame.sizeInBytes()));
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_ScaledCopyOnly(benchmark::State& bm)
{
    QImage target(canvasW, canvasH, QImage::Format_RGB32);
    for (auto _ : bm) {
        copyVisiblePart(target, mapImage(), viewX, viewY, 1.0f);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// shareCache: the masks outlive the canvas, as when the map view keeps one
// StampCache; otherwise every redraw renders its labels afresh.
void redraw(benchmark::State& bm, int summits, int trackPoints, int waypoints, bool shareCache)
{
    const auto state = makeState(summits, trackPoints, waypoints);
    QImage target(canvasW, canvasH, QImage::Format_RGB32);
    const QFont font = canvasFont();
    StampCache cache;
    VisibleGeoBox box;
    // The view keeps its cache from one redraw to the next: measure the
    // redraws after the first, which renders the masks (see below).
    if (shareCache) {
        copyVisiblePart(target, mapImage(), state->mapView.sx, state->mapView.sy, state->mapView.z);
        QImageCanvas canvas(target, font, &cache);
        geinmalen(*state, canvas, box);
    }
    for (auto _ : bm) {
        copyVisiblePart(target, mapImage(), state->mapView.sx, state->mapView.sy, state->mapView.z);
        QImageCanvas canvas(target, font, shareCache ? &cache : nullptr);
        geinmalen(*state, canvas, box);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_RedrawTypical(benchmark::State& bm)
{
    redraw(bm, 500, 2000, 100, true);
}

void BM_RedrawWorst(benchmark::State& bm)
{
    redraw(bm, 10001, 10000, 1200, true);
}

// The first redraw after a list is loaded, which renders every mask.
void BM_RedrawWorstFirst(benchmark::State& bm)
{
    const auto state = makeState(10001, 10000, 1200);
    QImage target(canvasW, canvasH, QImage::Format_RGB32);
    const QFont font = canvasFont();
    VisibleGeoBox box;
    for (auto _ : bm) {
        StampCache cache;
        copyVisiblePart(target, mapImage(), state->mapView.sx, state->mapView.sy, state->mapView.z);
        QImageCanvas canvas(target, font, &cache);
        geinmalen(*state, canvas, box);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_RedrawWorstWithoutSharedCache(benchmark::State& bm)
{
    redraw(bm, 10001, 10000, 1200, false);
}

} // namespace

BENCHMARK(BM_FloorFrameCopy)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScaledCopyOnly)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_RedrawTypical)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_RedrawWorst)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_RedrawWorstFirst)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RedrawWorstWithoutSharedCache)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    return bench::runDrawingBenchmarks(argc, argv);
}
