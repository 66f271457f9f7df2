/*
 * Ties a map grid, a fit kind and reference points into one calibration from image pixels to
 * degrees. Each constructor runs refit. For a geographic grid, refit turns degrees into a local
 * plane scaled by the cosine of the mean latitude, fits it with fitPlane and re-expresses the
 * residuals in metres. Conversions run pixel → plane → grid → degrees and back. The with* methods
 * return new calibrations; remember caches rounded pixels per table; bestAffine reduces the fit to
 * one affine over an image.
 */
#include "core/calibration/fullcalibration.h"

#include "core/calibration/affinefit.h"
#include "core/calibration/pixelapproximation.h"
#include "core/state/numberformat.h"

#include <algorithm>

#include <cmath>
#include <numbers>

namespace karte {

namespace {

// The geographic plane's unit: the program's metre per degree, so that
// residuals of the plane fit are in a familiar size.
constexpr double planeUnitsPerDegree = 10000000.0 / 90.0;

} // namespace

FullCalibration::FullCalibration()
    : FullCalibration(MapGrid::create(GridChoice::geographic()), FitKind::Helmert, {})
{
}

// A null grid falls back to the geographic one.
FullCalibration::FullCalibration(std::shared_ptr<const MapGrid> grid, FitKind kind, QList<ReferencePoint> points)
    : _grid(grid ? std::move(grid) : MapGrid::create(GridChoice::geographic()))
    , _kind(kind)
    , _points(std::move(points))
{
    refit();
}

FitKind FullCalibration::defaultFit(qsizetype enabledPoints)
{
    // Two or fewer switched-on points get Helmert, which needs only two; three or more get affine.
    return enabledPoints <= 2 ? FitKind::Helmert : FitKind::Affine;
}

FullCalibration FullCalibration::withGrid(std::shared_ptr<const MapGrid> grid) const
{
    if (!grid)
        return *this;
    // Moves each point through degrees into the new grid. A point that either grid cannot convert
    // gets NaN coordinates, which fail the fit if that point is switched on.
    QList<ReferencePoint> moved = _points;
    for (ReferencePoint& p : moved) {
        const std::optional<GeoPoint> degrees = _grid->toDegrees(p.grid);
        const std::optional<GridPoint> there = degrees ? grid->toGrid(*degrees) : std::nullopt;
        p.grid = there ? *there : GridPoint{qQNaN(), qQNaN()};
    }
    return FullCalibration(std::move(grid), _kind, std::move(moved));
}

FullCalibration FullCalibration::withFit(FitKind kind) const
{
    return FullCalibration(_grid, kind, _points);
}

FullCalibration FullCalibration::withPoints(QList<ReferencePoint> points) const
{
    return FullCalibration(_grid, _kind, std::move(points));
}

std::optional<GridPoint> FullCalibration::toPlane(GridPoint grid) const
{
    if (!_grid->isGeographic())
        return grid;
    // Longitude shrinks by cos φ0 so a plane unit is about the same size east and north. At φ0 =
    // 60°, a degree of longitude becomes 0.5 × 10 000 000 / 90 ≈ 55 556 units.
    return GridPoint{grid.east * _cosLatitude * planeUnitsPerDegree, grid.north * planeUnitsPerDegree};
}

GridPoint FullCalibration::fromPlane(GridPoint plane) const
{
    if (!_grid->isGeographic())
        return plane;
    return {plane.east / (_cosLatitude * planeUnitsPerDegree), plane.north / planeUnitsPerDegree};
}

void FullCalibration::refit()
{
    // Cleared first, so a failed fit leaves no residuals from an earlier one.
    _residuals.clear();
    _meanError.reset();
    _largest = -1;
    if (_grid->isGeographic()) {
        // φ0 as kalibrechnen takes it: the mean latitude of the points.
        double sum = 0;
        int count = 0;
        for (const ReferencePoint& p : _points) {
            if (p.enabled && std::isfinite(p.grid.north)) {
                sum += p.grid.north;
                ++count;
            }
        }
        // Mean over switched-on points with a finite latitude; with none, the cosine is 1.
        _cosLatitude = count > 0 ? std::cos(sum / count * std::numbers::pi / 180) : 1;
        // Near a pole the cosine is near zero, and fromPlane divides by it, so the fit stops with
        // an error.
        if (!(std::fabs(_cosLatitude) > 1e-9)) {
            _fit = PlaneFit{};
            _fit.error = QStringLiteral("Passpunkte am Pol lassen sich geographisch nicht ausgleichen.");
            return;
        }
    }
    QList<PlanePoint> plane = _points;
    for (PlanePoint& p : plane)
        p.grid = *toPlane(p.grid);
    _fit = fitPlane(plane, _kind);
    if (!_fit.transform)
        return;

    double sum = 0;
    qsizetype enabled = 0;
    double largest = -1;
    for (qsizetype i = 0; i < _points.size(); ++i) {
        const ReferencePoint& p = _points[i];
        const GridPoint fitted = fromPlane(_fit.transform->forward(p.pixel));
        PointResidual r;
        // The round-trip pixel distance comes from fitPlane; the east and north residuals are
        // recomputed in grid units.
        r.pixels = _fit.residuals[i].pixels;
        if (_grid->isGeographic()) {
            // For degrees, differences become metres using the metres per degree at the point's
            // own latitude.
            const MetresPerDegree m = metresPerDegree(p.grid.north);
            r.dEast = (fitted.east - p.grid.east) * m.east;
            r.dNorth = (fitted.north - p.grid.north) * m.north;
        } else {
            r.dEast = fitted.east - p.grid.east;
            r.dNorth = fitted.north - p.grid.north;
        }
        const std::optional<GeoPoint> a = _grid->toDegrees(fitted);
        const std::optional<GeoPoint> b = _grid->toDegrees(p.grid);
        // Geodesic distance between the fitted and the given position; NaN if either cannot be
        // converted to degrees.
        r.metres = a && b ? geodesicDistance(*a, *b) : qQNaN();
        _residuals.append(r);
        if (!p.enabled)
            continue;
        ++enabled;
        sum += r.dEast * r.dEast + r.dNorth * r.dNorth;
        // The largest point here is chosen by geodesic metres, not by the plane residual fitPlane
        // used, so the two may differ.
        if (r.metres > largest) {
            largest = r.metres;
            _largest = i;
        }
    }
    // Same count as in fitPlane: two equations per switched-on point minus the parameters.
    const qsizetype redundancy = 2 * enabled - parameterCount(_kind);
    if (redundancy > 0)
        _meanError = std::sqrt(sum / double(redundancy));
}

std::optional<GridPoint> FullCalibration::toGrid(ImagePoint pixel) const
{
    if (!_fit.transform)
        return std::nullopt;
    return fromPlane(_fit.transform->forward(pixel));
}

std::optional<ImagePoint> FullCalibration::fromGrid(GridPoint grid) const
{
    if (!_fit.transform)
        return std::nullopt;
    const std::optional<GridPoint> plane = toPlane(grid);
    return plane ? _fit.transform->inverse(*plane) : std::nullopt;
}

std::optional<GeoPoint> FullCalibration::forward(ImagePoint pixel) const
{
    const std::optional<GridPoint> grid = toGrid(pixel);
    return grid ? _grid->toDegrees(*grid) : std::nullopt;
}

std::optional<ImagePoint> FullCalibration::inverse(GeoPoint degrees) const
{
    const std::optional<GridPoint> grid = _grid->toGrid(degrees);
    return grid ? fromGrid(*grid) : std::nullopt;
}

void FullCalibration::remember(Table table, std::span<const int> indices, std::span<const GeoPoint> degrees) const
{
    // Each table has its own slots, indexed by indices[i] and grown as needed. Negative indices
    // are skipped, and pairs beyond the shorter span are ignored.
    std::vector<RememberedPixel>& cache = _cache[static_cast<std::size_t>(table)];
    const std::size_t n = std::min(indices.size(), degrees.size());
    auto slot = [&cache](int index) -> RememberedPixel& {
        const auto i = std::size_t(index);
        if (i >= cache.size())
            cache.resize(i + 1);
        return cache[i];
    };

    // A long table (a summit list, a track) goes through a series fitted to
    // the exact conversion over its extent: a hundredth of the PROJ calls,
    // and the same whole pixels, since only values within the series' error
    // of a half pixel are left to the exact conversion.
    std::optional<PixelApproximation> series;
    // From 1000 points on, a series is built over the bounding box of the finite positions.
    if (n >= 1000) {
        double west = qInf(), east = -qInf(), south = qInf(), north = -qInf();
        for (std::size_t i = 0; i < n; ++i) {
            const GeoPoint& g = degrees[i];
            if (!std::isfinite(g.longitude) || !std::isfinite(g.latitude))
                continue;
            west = std::min(west, g.longitude);
            east = std::max(east, g.longitude);
            south = std::min(south, g.latitude);
            north = std::max(north, g.latitude);
        }
        series = PixelApproximation::build([this](GeoPoint g) { return inverse(g); }, west, east, south, north,
                                           0.01);
    }
    std::vector<int> exactIndices;
    std::vector<double> east, north;
    for (std::size_t i = 0; i < n; ++i) {
        if (indices[i] < 0)
            continue;
        const GeoPoint& g = degrees[i];
        if (series && series->contains(g)) {
            const ImagePoint p = series->at(g);
            const double fx = p.x - std::floor(p.x);
            const double fy = p.y - std::floor(p.y);
            // The series value is used only when both fractional parts lie further than its error
            // bound from .5, so rounding cannot flip. If bound() is 0.01, x = 12.3 is kept, while
            // 12.495 goes to the exact path.
            if (std::fabs(fx - 0.5) > series->bound() && std::fabs(fy - 0.5) > series->bound()) {
                RememberedPixel& r = slot(indices[i]);
                r.longitude = g.longitude;
                r.latitude = g.latitude;
                r.placed = true;
                r.x = roundHalfEven(p.x);
                r.y = roundHalfEven(p.y);
                continue;
            }
        }
        exactIndices.push_back(int(i));
        east.push_back(g.longitude);
        north.push_back(g.latitude);
    }
    // The remaining points go through the grid in one batch, converted in place in east and north.
    _grid->toGrid(east, north); // unconvertible points come back infinite
    for (std::size_t k = 0; k < exactIndices.size(); ++k) {
        const auto i = std::size_t(exactIndices[k]);
        RememberedPixel& r = slot(indices[i]);
        r.longitude = degrees[i].longitude;
        r.latitude = degrees[i].latitude;
        const std::optional<ImagePoint> p = fromGrid(GridPoint{east[k], north[k]});
        // An infinite grid value or a failed inverse leaves the slot unplaced at 0, 0.
        r.placed = p && std::isfinite(p->x) && std::isfinite(p->y);
        r.x = r.placed ? roundHalfEven(p->x) : 0;
        r.y = r.placed ? roundHalfEven(p->y) : 0;
    }
}

std::optional<FullCalibration::BestAffine> FullCalibration::bestAffine(double width, double height) const
{
    // Samples an 11 × 11 grid of image positions, edges included, and fits one affine in degrees.
    // It then measures that affine's worst geodesic error on a denser 21 × 21 grid. Any sample
    // that cannot be converted gives nullopt.
    if (!_fit.transform || !(width > 0) || !(height > 0))
        return std::nullopt;
    constexpr int steps = 10; // 11 × 11 points over the image
    QList<ControlPoint> samples;
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps; ++j) {
            // Even steps across the image: width 2000 gives x = 0, 200, …, 2000.
            const ImagePoint p{width * i / steps, height * j / steps};
            const std::optional<GeoPoint> g = forward(p);
            if (!g)
                return std::nullopt;
            samples.append({p, *g});
        }
    }
    const std::optional<GeoTransform> affine = affinefit::fit(samples);
    if (!affine)
        return std::nullopt;
    BestAffine best{*affine, 0};
    constexpr int check = 20;
    for (int i = 0; i <= check; ++i) {
        for (int j = 0; j <= check; ++j) {
            const ImagePoint p{width * i / check, height * j / check};
            const std::optional<GeoPoint> g = forward(p);
            if (!g)
                return std::nullopt;
            best.worstMetres = std::max(best.worstMetres, geodesicDistance(*g, affine->forward(p.x, p.y)));
        }
    }
    return best;
}

} // namespace karte
