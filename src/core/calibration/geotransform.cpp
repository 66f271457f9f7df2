/*
 * Evaluates and tests the double-precision affine transform from image pixels to degrees, builds
 * it from a stored record, and rounds it to the single-precision fields of a calibration file,
 * refusing any transform that the rounding leaves singular.
 */
#include "core/calibration/geotransform.h"

#include <cmath>

namespace karte {

GeoPoint GeoTransform::forward(double x, double y) const
{
    return GeoPoint::at(L0 + Lx * x + Ly * y, B0 + Bx * x + By * y);
}

double GeoTransform::determinant() const
{
    return Lx * By - Ly * Bx;
}

bool GeoTransform::isInvertible() const
{
    for (double v : {L0, Lx, Ly, B0, Bx, By}) {
        if (!std::isfinite(v))
            return false;
    }
    // Scale for the determinant test: with Lx = By = 1e-4 and Ly = Bx = 0, size and det are both
    // 1e-8, far above the threshold 1e-20, while collinear coefficients leave only rounding noise
    // below it.
    const double size = (std::fabs(Lx) + std::fabs(Ly)) * (std::fabs(Bx) + std::fabs(By));
    const double det = determinant();
    return std::isfinite(size) && std::isfinite(det) && size > 0 && std::fabs(det) > 1e-12 * size;
}

GeoTransform GeoTransform::fromRecord(const CalibrationRecord& r)
{
    // exactSteps selects the double-precision steps; otherwise the float steps are widened.
    if (r.exactSteps)
        return {r.L0, r.exactLx, r.exactLy, r.B0, r.exactBx, r.exactBy};
    return {r.L0, double(r.Lx), double(r.Ly), r.B0, double(r.Bx), double(r.By)};
}

std::optional<CalibrationValues> calibrationValuesOf(const GeoTransform& t)
{
    if (!t.isInvertible())
        return std::nullopt;
    CalibrationValues v;
    v.L0 = t.L0;
    v.B0 = t.B0;
    v.Lx = static_cast<float>(t.Lx);
    v.Ly = static_cast<float>(t.Ly);
    v.Bx = static_cast<float>(t.Bx);
    v.By = static_cast<float>(t.By);
    // Rounding to float can turn a nearly singular transform singular, so the rounded values are
    // tested again.
    const GeoTransform rounded{v.L0, double(v.Lx), double(v.Ly), v.B0, double(v.Bx), double(v.By)};
    if (!rounded.isInvertible())
        return std::nullopt;
    return v;
}

} // namespace karte
