#pragma once

#include "core/calibration/controlpointfit.h"
#include "core/calibration/geotransform.h"
#include "core/calibration/mapgrid.h"

#include <QList>
#include <QString>
#include <QtNumeric>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace karte {

// A reference point of the map: image position (pixels), grid coordinates
// (east, north in the grid's units: metres, or longitude/latitude in degrees
// for the geographic grid), switched on or off.
using ReferencePoint = PlanePoint;

// The residual of one reference point.
struct PointResidual {
    double dEast = 0;  // fitted minus given, metres: grid metres, or on the ellipsoid for the geographic grid
    double dNorth = 0;
    double metres = 0; // ground distance between fitted and given position, geodesic on WGS 84
    double pixels = 0; // image pixels between the point and where its coordinates map back
};

// A calibration in the map's grid: grid, fit and points, refitted whenever
// one of them changes (the with…() functions return the refitted value).
// Image ↔ grid is the fitted transform, grid ↔ degrees is PROJ.
//
// In the geographic grid the fit works in the plane (longitude·cos φ0,
// latitude), φ0 the mean latitude of the switched-on points, both in one
// unit. That is the plane of the program's two-point calibration
// (kalibrechnen): two points with Helmert give its transform, in double
// precision where kalibrechnen keeps Lx, Ly, Bx, By in single.
class FullCalibration {
public:
    // The geographic grid, Helmert, no points: not usable.
    FullCalibration();
    FullCalibration(std::shared_ptr<const MapGrid> grid, FitKind kind, QList<ReferencePoint> points);

    const MapGrid& grid() const { return *_grid; }
    std::shared_ptr<const MapGrid> sharedGrid() const { return _grid; }
    FitKind fitKind() const { return _kind; }
    const QList<ReferencePoint>& points() const { return _points; }

    // Helmert for two switched-on points, affine from three.
    static FitKind defaultFit(qsizetype enabledPoints);

    // The same points in another grid (each through degrees), with another
    // fit, or other points.
    FullCalibration withGrid(std::shared_ptr<const MapGrid> grid) const;
    FullCalibration withFit(FitKind kind) const;
    FullCalibration withPoints(QList<ReferencePoint> points) const;

    // Whether the fit can be used; else error() says why in German.
    bool isUsable() const { return _fit.transform.has_value(); }
    const QString& error() const { return _fit.error; }

    // One per point (empty when not usable).
    const QList<PointResidual>& residuals() const { return _residuals; }
    // √(Σ(dE² + dN²) / (2n − u)) in metres over the switched-on points;
    // nullopt without redundancy (2n = u) or when not usable.
    std::optional<double> meanErrorMetres() const { return _meanError; }
    // Index of the switched-on point with the largest ground residual, -1 when none.
    qsizetype largestResidual() const { return _largest; }

    // Image pixel (x, y, y down) -> degrees (longitude, latitude).
    std::optional<GeoPoint> forward(ImagePoint pixel) const;
    // Degrees (longitude, latitude) -> image pixel.
    std::optional<ImagePoint> inverse(GeoPoint degrees) const;
    // Grid coordinates <-> image pixel.
    std::optional<GridPoint> toGrid(ImagePoint pixel) const;
    std::optional<ImagePoint> fromGrid(GridPoint grid) const;

    // The affine transform in degrees closest to the full one over an image
    // of width × height pixels (least squares over a grid of image points),
    // for the files and dialogs that hold six coefficients, and the largest
    // ground distance (metres) between the two over the image.
    struct BestAffine {
        GeoTransform transform;
        double worstMetres = 0;
    };
    std::optional<BestAffine> bestAffine(double width, double height) const;

    // The overlay's tables converted once: entry `index` of `table` keeps
    // the whole image pixel of the degrees it was converted for, so that a
    // redraw makes no PROJ call and positions are computed once per change
    // of a table or of the calibration (which is a new object).
    enum class Table { Summits, Track, Waypoints };
    struct RememberedPixel {
        double longitude = qQNaN();
        double latitude = qQNaN();
        int32_t x = 0, y = 0;
        bool placed = false; // false: the degrees have no image pixel
    };
    // The entry when it holds these degrees, else nullptr.
    const RememberedPixel* remembered(Table table, int index, GeoPoint degrees) const
    {
        const std::vector<RememberedPixel>& cache = _cache[static_cast<std::size_t>(table)];
        if (index < 0 || std::size_t(index) >= cache.size())
            return nullptr;
        const RememberedPixel& r = cache[std::size_t(index)];
        return r.longitude == degrees.longitude && r.latitude == degrees.latitude ? &r : nullptr;
    }
    // Converts entries (indices[i] at degrees[i]) in one pass through PROJ
    // and remembers them.
    void remember(Table table, std::span<const int> indices, std::span<const GeoPoint> degrees) const;

private:
    void refit();
    std::optional<GridPoint> toPlane(GridPoint grid) const;
    GridPoint fromPlane(GridPoint plane) const;

    std::shared_ptr<const MapGrid> _grid;
    FitKind _kind = FitKind::Helmert;
    QList<ReferencePoint> _points;
    double _cosLatitude = 1; // geographic grid: cos φ0
    PlaneFit _fit;
    QList<PointResidual> _residuals;
    std::optional<double> _meanError;
    qsizetype _largest = -1;

    mutable std::array<std::vector<RememberedPixel>, 3> _cache;
};

} // namespace karte
