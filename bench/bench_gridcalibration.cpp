// A calibration in the map's grid against the two-point one, on the same
// data: the redraw of the overlay benchmark's scene (1920 x 1080 canvas over
// a 7000 x 6000 map, typical and worst) and loading a full summit list with
// the first redraw after it. The grid positions of the tables are computed
// once per change of a table or of the calibration, so the ratios stay near 1.

#include "core/calibration/controlpoints.h"
#include "core/files/summitlist.h"
#include "core/overlay/overlay.h"
#include "drawingmain.h"
#include "overlayscene.h"
#include "ui/platform/canvasfont.h"
#include "ui/platform/qimagecanvas.h"
#include "ui/platform/scaledcopy.h"
#include "ui/platform/stampcache.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFont>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

using namespace karte;

namespace {

constexpr int canvasW = 1920;
constexpr int canvasH = 1080;
constexpr int mapW = 7000;
constexpr int mapH = 6000;
constexpr int viewX = 2000;
constexpr int viewY = 2000;

const QImage& mapImage()
{
    static const QImage map = [] {
        QImage image(mapW, mapH, QImage::Format_RGB32);
        image.fill(qRgb(200, 220, 190));
        return image;
    }();
    return map;
}

// The overlay benchmark's scene; with `utm`, calibrated in UTM zone 33 from
// four points at the map's corners instead of the two reference points.
std::unique_ptr<ProgramState> scene(int summits, int trackPoints, int waypoints, bool utm)
{
    const bench::NorthUp northUp{14.0, 0.5 / mapW, 51.0, -0.27 / mapH, {1000, 1000}, {6000, 5000}};
    auto state = bench::overlayScene(northUp, 1, viewX, viewY, QRectF(viewX, viewY, canvasW, canvasH), summits,
                                     trackPoints, waypoints);
    state->mapView.mapWidth = mapW;
    state->mapView.mapHeight = mapH;
    if (utm) {
        const std::shared_ptr<const MapGrid> grid = MapGrid::create(GridChoice::utm(33, false));
        QList<ReferencePoint> points;
        for (const ImagePoint p : {ImagePoint{0, 0}, ImagePoint{mapW, 0}, ImagePoint{mapW, mapH}, ImagePoint{0, mapH}})
            points.append({p, *grid->toGrid(calibration::forward(state->calibration, p.x, p.y)), true});
        if (!controlpoints::apply(*state, FullCalibration(grid, FitKind::Affine, points)).isEmpty())
            qFatal("the UTM calibration is not usable");
    }
    return state;
}

void draw(ProgramState& state, QImage& target, const QFont& font, StampCache& cache)
{
    VisibleGeoBox box;
    copyVisiblePart(target, mapImage(), state.mapView.sx, state.mapView.sy, state.mapView.z);
    QImageCanvas canvas(target, font, &cache);
    geinmalen(state, canvas, box);
    benchmark::DoNotOptimize(target.constBits());
}

// Args: summits, track points, waypoints, UTM (0 or 1).
void BM_Redraw(benchmark::State& bm)
{
    const auto state = scene(int(bm.range(0)), int(bm.range(1)), int(bm.range(2)), bm.range(3) != 0);
    QImage target(canvasW, canvasH, QImage::Format_RGB32);
    const QFont font = canvasFont();
    StampCache cache;
    draw(*state, target, font, cache); // the masks and, in UTM, the positions
    for (auto _ : bm)
        draw(*state, target, font, cache);
}

// Reading a full summit list into the table and the first redraw after it.
// Two lists with positions 1E-7° apart take turns, so that every load brings
// positions the calibration has not converted yet. Args: UTM (0 or 1).
void BM_LoadListAndRedraw(benchmark::State& bm)
{
    const auto state = scene(SummitTable::capacity, 0, 0, bm.range(0) != 0);
    QTemporaryDir dir;
    QString paths[2];
    for (int k = 0; k < 2; ++k) {
        SummitTable shifted = state->summits;
        for (int i = 0; i < shifted.count; ++i)
            shifted.entries[static_cast<std::size_t>(i)].GIPFELOST += k * 1e-7;
        paths[k] = dir.filePath(QStringLiteral("gipfel%1.txt").arg(k));
        QFile file(paths[k]);
        if (!file.open(QIODevice::WriteOnly) || file.write(summitListBytes(shifted)) < 0)
            qFatal("cannot write the list");
    }
    QImage target(canvasW, canvasH, QImage::Format_RGB32);
    const QFont font = canvasFont();
    StampCache cache;
    draw(*state, target, font, cache); // the glyphs are the same in both
    int turn = 0;
    for (auto _ : bm) {
        readSummitList(paths[turn++ % 2], state->summits);
        draw(*state, target, font, cache);
    }
}

} // namespace

BENCHMARK(BM_Redraw)
    ->ArgNames({"summits", "track", "waypoints", "utm"})
    ->Args({300, 2000, 0, 0})
    ->Args({300, 2000, 0, 1})
    ->Args({10001, 10000, 1200, 0})
    ->Args({10001, 10000, 1200, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadListAndRedraw)
    ->ArgNames({"utm"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    return bench::runDrawingBenchmarks(argc, argv);
}
