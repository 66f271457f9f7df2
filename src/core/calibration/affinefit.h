#pragma once

#include "core/calibration/geotransform.h"

#include <QList>

#include <optional>
#include <utility>

namespace karte {

// A calibration point: an image pixel position ((0, 0) the outer corner of
// the top-left pixel) and the degrees there.
struct ControlPoint {
    ImagePoint pixel;
    GeoPoint degrees; // longitude east, latitude north
};

// The least-squares affine fit through control points, as GDAL's GCP
// transformer of order 1 computes it.
namespace affinefit {

// The transform image pixel -> degrees that minimises the sum of squared
// differences in longitude and in latitude (each on its own) at the points.
// Needs at least three points not on one line; nullopt otherwise, or when
// the fitted transform cannot be inverted (all points at the same degrees).
std::optional<GeoTransform> fit(const QList<ControlPoint>& points);

// The indices (first < second) of the two points farthest apart in the
// image; the first such pair in index order when several tie. {0, 0} for
// fewer than two points.
std::pair<qsizetype, qsizetype> farthestApart(const QList<ControlPoint>& points);

} // namespace affinefit
} // namespace karte
