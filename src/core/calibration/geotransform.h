#pragma once

#include "core/calibration/calibrationmodel.h"
#include "core/files/calibrationfile.h"

#include <optional>

namespace karte {

// A calibration with every coefficient in double precision. Forward
// transform for image pixel (x, y), where (0, 0) is the outer corner of the
// top-left pixel: longitude = L0 + Lx*x + Ly*y, latitude = B0 + Bx*x + By*y
// (degrees east and north), as in CalibrationRecord. In GDAL's terms the
// geotransform (L0, Lx, Ly, B0, Bx, By).
struct GeoTransform {
    double L0 = 0, Lx = 1, Ly = 0;
    double B0 = 0, Bx = 0, By = 1;

    // Image pixel (x, y) to degrees.
    GeoPoint forward(double x, double y) const;

    // Lx*By - Ly*Bx: degrees² per pixel², signed.
    double determinant() const;

    // Every coefficient finite and the determinant not zero, relative to the
    // size of the coefficients (points on one line give a determinant of
    // rounding noise, not exactly zero).
    bool isInvertible() const;

    // The record's coefficients, each exactly as the program uses them.
    static GeoTransform fromRecord(const CalibrationRecord& record);
};

// The coefficients in the fields of a calibration file (Lx, Ly, Bx, By
// rounded to single precision, L0 and B0 kept), reference points left
// unset. Nullopt when a rounded coefficient is not finite or the rounded
// transform cannot be inverted.
std::optional<CalibrationValues> calibrationValuesOf(const GeoTransform& transform);

} // namespace karte
