// The fit of 30 reference points with its residuals, as "Passpunkte" refits
// on every change (target: under 1 ms), beside two floors in the same run:
// the plane fit alone, and the conversions through PROJ that the residuals
// need (two per point, grid -> degrees).

#include "core/calibration/fullcalibration.h"

#include <benchmark/benchmark.h>

using namespace karte;

namespace {

// Builds the same 30 points on every call because the seed is fixed. Each grid position is a
// near-linear function of the pixel position plus noise.
QList<ReferencePoint> thirtyPoints()
{
    QList<ReferencePoint> points;
    unsigned seed = 4711;
    auto next = [&seed] {
        // A linear congruential step that wraps modulo 2^32. (seed >> 8) % 20001 gives 0..20000,
        // so next() returns -1.0 to 1.0 in steps of 0.0001, and the noise added below stays within
        // ±3.
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 20001) / 10000.0 - 1.0;
    };
    for (int i = 0; i < 30; ++i) {
        // Stride 977 modulo 6800 scatters x over 100..6899, and stride 613 modulo 5900 scatters y
        // over 50..5949. For example, i = 1 gives (1077, 663).
        const double x = 100 + (i * 977) % 6800;
        const double y = 50 + (i * 613) % 5900;
        points.append({{x, y}, {430000 + 2.1 * x + 0.05 * y + 3 * next(), 5645000 + 0.04 * x - 2.1 * y + 3 * next()}, true});
    }
    return points;
}

void fitWithResiduals(benchmark::State& state, FitKind kind)
{
    // The grid and the points are made before the loop, so only the fit and its residuals are
    // timed.
    const std::shared_ptr<const MapGrid> grid = MapGrid::create(GridChoice::utm(33, false));
    const QList<ReferencePoint> points = thirtyPoints();
    for (auto _ : state) {
        const FullCalibration calibration(grid, kind, points);
        benchmark::DoNotOptimize(calibration.meanErrorMetres());
    }
}

void planeFitOnly(benchmark::State& state)
{
    const QList<ReferencePoint> points = thirtyPoints();
    // Always the affine fit, whatever kind the benchmarks above compare.
    for (auto _ : state)
        benchmark::DoNotOptimize(fitPlane(points, FitKind::Affine).meanError);
}

void projConversionsOnly(benchmark::State& state)
{
    const std::shared_ptr<const MapGrid> grid = MapGrid::create(GridChoice::utm(33, false));
    const QList<ReferencePoint> points = thirtyPoints();
    for (auto _ : state) {
        for (const ReferencePoint& p : points) {
            benchmark::DoNotOptimize(grid->toDegrees(p.grid));
            benchmark::DoNotOptimize(grid->toDegrees(p.grid));
        }
    }
}

} // namespace

// Five repetitions each, and only their aggregates, such as mean and median, are reported.
BENCHMARK_CAPTURE(fitWithResiduals, helmert, FitKind::Helmert)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(fitWithResiduals, affine, FitKind::Affine)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(fitWithResiduals, polynomial2, FitKind::Polynomial2)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(planeFitOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(projConversionsOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
