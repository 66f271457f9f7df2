/*
 * Connects a FullCalibration to the CalibrationRecord held in ProgramState. current rebuilds a
 * calibration from the record, apply puts one in force, and replacePoint refits after one point
 * changes. A two-point geographic Helmert calibration goes through calibration::compute on the
 * record alone. Any other goes through fill, which writes a fresh record with the first two
 * points, the best affine in degrees and a shared copy of the full calibration.
 */
#include "core/calibration/controlpoints.h"

#include "core/calibration/calibrationmodel.h"
#include "core/calibration/geotransform.h"

#include <cmath>

namespace karte::controlpoints {

namespace {

std::shared_ptr<const MapGrid> geographicGrid()
{
    // Created on first call and then shared by every calibration current() builds without a full
    // one.
    static const std::shared_ptr<const MapGrid> grid = MapGrid::create(GridChoice::geographic());
    return grid;
}

void setPoint(CalibrationRecord& r, int k, ImagePoint pixel, GeoPoint degrees)
{
    // Only k == 1 writes the first slot; any other k writes the second. Pixels are narrowed to
    // float as the record stores them.
    if (k == 1) {
        r.cx1 = float(pixel.x); r.cy1 = float(pixel.y); r.Lgrd1 = degrees.longitude; r.Bgrd1 = degrees.latitude;
    } else {
        r.cx2 = float(pixel.x); r.cy2 = float(pixel.y); r.Lgrd2 = degrees.longitude; r.Bgrd2 = degrees.latitude;
    }
}

GeoPoint degreesOf(const FullCalibration& c, const ReferencePoint& p)
{
    const std::optional<GeoPoint> g = c.grid().toDegrees(p.grid);
    // A grid point that cannot be converted is stored as 0, 0 degrees.
    return g ? *g : GeoPoint::at(0, 0);
}

// The full calibration into the record: its first two points and its best
// affine in degrees. False when no affine can stand for it.
bool fill(CalibrationRecord& r, const ProgramState& state, const FullCalibration& c)
{
    double width = state.mapView.mapWidth;
    double height = state.mapView.mapHeight;
    // Without a map size, the largest point coordinates, at least 1, stand in for it. Points at
    // (400, 300) and (800, 150) give 800 × 300.
    if (width <= 0 || height <= 0) {
        // No map: the extent of the points stands for it.
        width = height = 1;
        for (const ReferencePoint& p : c.points()) {
            width = std::max(width, p.pixel.x);
            height = std::max(height, p.pixel.y);
        }
    }
    const std::optional<FullCalibration::BestAffine> best = c.bestAffine(width, height);
    if (!best)
        return false;
    const std::optional<CalibrationValues> values = calibrationValuesOf(best->transform);
    if (!values)
        return false;
    // Built apart from r, so on every false return r is left as it was.
    CalibrationRecord next;
    next.L0 = values->L0;
    next.Lx = values->Lx;
    next.Ly = values->Ly;
    next.B0 = values->B0;
    next.Bx = values->Bx;
    next.By = values->By;
    next.exactSteps = true;
    next.exactLx = best->transform.Lx;
    next.exactLy = best->transform.Ly;
    next.exactBx = best->transform.Bx;
    next.exactBy = best->transform.By;
    // At most the first two points, so with one point, point 2 of the fresh record keeps its
    // defaults.
    for (int k = 1; k <= 2 && k <= c.points().size(); ++k) {
        const ReferencePoint& p = c.points()[k - 1];
        setPoint(next, k, p.pixel, degreesOf(c, p));
    }
    calibration::deriveScaleAndAlpha(next);
    // The record keeps a shared immutable copy, which current() hands back as is.
    next.full = std::make_shared<const FullCalibration>(c);
    r = next;
    return true;
}

} // namespace

FullCalibration current(const CalibrationRecord& r)
{
    if (r.full)
        return *r.full;
    QList<ReferencePoint> points;
    // A pixel x of zero counts as an unset point.
    if (r.cx1 != 0)
        points.append({ImagePoint{r.cx1, r.cy1}, GridPoint{r.Lgrd1, r.Bgrd1}, true});
    if (r.cx2 != 0)
        points.append({ImagePoint{r.cx2, r.cy2}, GridPoint{r.Lgrd2, r.Bgrd2}, true});
    return FullCalibration(geographicGrid(), FitKind::Helmert, points);
}

bool isTwoPoint(const FullCalibration& c)
{
    return c.grid().isGeographic() && c.fitKind() == FitKind::Helmert && c.points().size() == 2
           && c.points()[0].enabled && c.points()[1].enabled;
}

QString apply(ProgramState& state, const FullCalibration& c)
{
    if (!c.isUsable())
        return c.error();
    if (isTwoPoint(c)) {
        // Edits a copy and commits it, with an undo entry, only when compute succeeds. Dropping
        // full makes current() read points 1 and 2 back from the record.
        CalibrationRecord next = state.calibration;
        next.full.reset();
        // In the geographic grid, east and north are longitude and latitude, so they pass straight
        // through.
        setPoint(next, 1, c.points()[0].pixel, GeoPoint::at(c.points()[0].grid.east, c.points()[0].grid.north));
        setPoint(next, 2, c.points()[1].pixel, GeoPoint::at(c.points()[1].grid.east, c.points()[1].grid.north));
        if (calibration::compute(next, state.pi)) {
            state.history.recordCalibration(state.calibration);
            state.calibration = next;
            emit state.changes.calibrationComputed();
            emit state.changes.referencePointsFitted();
            return {};
        }
        // Points kalibrechnen cannot take (one column or row): the full
        // calibration can, below.
    }
    CalibrationRecord next;
    if (!fill(next, state, c))
        return QStringLiteral("Die Kalibrierung lässt sich nicht umkehren.");
    // The old record goes to history before it is replaced, so one undo restores it.
    state.history.recordCalibration(state.calibration);
    state.calibration = next;
    emit state.changes.calibrationComputed();
    emit state.changes.referencePointsFitted();
    return {};
}

bool replacePoint(ProgramState& state, int k, ImagePoint pixel, GeoPoint degrees)
{
    // Unlike apply, this records no undo step and emits no signals.
    if (!state.calibration.full)
        return false;
    const FullCalibration& c = *state.calibration.full;
    const std::optional<GridPoint> grid = c.grid().toGrid(degrees);
    if (!grid)
        return false;
    QList<ReferencePoint> points = c.points();
    const ReferencePoint point{pixel, *grid, true};
    // A k beyond the list appends, so setting point 2 of a one-point calibration adds it.
    if (k - 1 < points.size())
        points[k - 1] = point;
    else
        points.append(point);
    const FullCalibration next = c.withPoints(points);
    if (!next.isUsable())
        return false;
    CalibrationRecord record;
    if (!fill(record, state, next))
        return false;
    state.calibration = record;
    return true;
}

} // namespace karte::controlpoints
