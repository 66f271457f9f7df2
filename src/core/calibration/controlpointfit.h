#pragma once

#include "core/calibration/mapgrid.h"
#include "core/state/points.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace karte {

// The least-squares fits between image pixels and a plane (a map's grid, in
// its units): pure functions of the points.
enum class FitKind {
    Helmert,     // similarity: shift, rotation, one scale; 4 parameters, >= 2 points
    Affine,      // 6 parameters, >= 3 points not on one line
    Polynomial2, // second order in x and y; 12 parameters, >= 6 points
};

int parameterCount(FitKind kind); // 4, 6, 12
int minimumPoints(FitKind kind);  // 2, 3, 6
// "Helmert", "Affin", "Polynom 2. Ordnung"
QString fitDisplayName(FitKind kind);

// A reference point: an image position (pixels, (0, 0) the outer corner of
// the top-left pixel, y down) and its grid coordinates (east, north).
// Switched-off points take no part in the fit but get residuals.
struct PlanePoint {
    ImagePoint pixel;
    GridPoint grid;
    bool enabled = true;
};

// A fitted transform image pixel -> plane. Both sides are centred and scaled
// before the fit, so that the normal equations of a polynomial of pixel
// positions in the thousands and grid values in the millions stay well
// conditioned; the image's y axis is turned to point up, so that a Helmert
// transform is a rotation and one scale without a reflection.
class PlaneTransform {
public:
    FitKind kind() const { return _kind; }
    // Image pixel -> plane (east, north).
    GridPoint forward(ImagePoint pixel) const;
    // Plane -> image pixel: solved exactly for Helmert and affine, by Newton
    // iteration from the linear part for the polynomial. Nullopt where the
    // iteration does not converge.
    std::optional<ImagePoint> inverse(GridPoint grid) const;
    // d(east, north)/d(x, y) at a pixel: plane units per pixel.
    std::array<double, 4> jacobian(ImagePoint pixel) const;

private:
    friend struct PlaneFitter;
    FitKind _kind = FitKind::Affine;
    double _x0 = 0, _y0 = 0, _imageScale = 1;
    double _e0 = 0, _n0 = 0, _gridScale = 1;
    // Coefficients of 1, u, v, u², uv, v² (u, v the normalised pixel).
    std::array<double, 6> _east{};
    std::array<double, 6> _north{};
};

struct PlaneResidual {
    double dEast = 0;  // fitted minus given, plane units
    double dNorth = 0;
    double pixels = 0; // from the point's pixel to where its grid coordinates map back; NaN when they do not
};

struct PlaneFit {
    std::optional<PlaneTransform> transform; // nullopt: not usable, `error` says why in German
    QString error;
    QList<PlaneResidual> residuals; // one per point given, switched-off ones too
    // √(Σ(dE² + dN²) / (2n − u)) over the switched-on points, plane units;
    // nullopt when 2n = u (nothing left over to estimate it).
    std::optional<double> meanError;
    qsizetype largest = -1; // the switched-on point with the largest residual
};

// The least-squares fit of `kind` through the switched-on points.
PlaneFit fitPlane(const QList<PlanePoint>& points, FitKind kind);

} // namespace karte
