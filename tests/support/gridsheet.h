#pragma once

// A synthetic map sheet in a grid for the tests of the files that hold a
// calibration in the map's grid: 1:25 000, 10 × 10 km of UTM zone 33N at
// 300 dpi (4724 × 4724 pixels of 2.1167 m), turned by 0.3°.

#include "core/calibration/fullcalibration.h"

#include <QList>
#include <QSize>

#include <cmath>
#include <numbers>

namespace karte::test {

inline const QSize sheetSize(4724, 4724);

// The grid position of a pixel of the sheet; `bend` (metres at the far
// edge) adds a distortion of the second order that no affine fit takes up.
inline GridPoint sheetGrid(ImagePoint pixel, double bend = 0)
{
    const double metres = 10000.0 / 4724.0;
    const double turn = 0.3 * std::numbers::pi / 180;
    const double u = pixel.x * metres, v = pixel.y * metres;
    const double s = pixel.x / sheetSize.width();
    return {400000 + u * std::cos(turn) + v * std::sin(turn) + bend * s * s,
            5650000 + u * std::sin(turn) - v * std::cos(turn) + bend * s * (pixel.y / sheetSize.height())};
}

// `count` reference points (at most 9): the four corners 10 % inside the
// sheet first, then the centre and the middles of the edges.
inline QList<ReferencePoint> sheetPoints(int count, double bend = 0)
{
    const double lo = 472.4, mid = 2362, hi = 4251.6;
    const QList<ImagePoint> at{{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {mid, mid},
                               {mid, lo}, {hi, mid}, {mid, hi}, {lo, mid}};
    QList<ReferencePoint> points;
    for (int i = 0; i < count && i < at.size(); ++i)
        points.append({at[i], sheetGrid(at[i], bend), true});
    return points;
}

inline FullCalibration utmSheet(FitKind kind, int count, double bend = 0)
{
    return FullCalibration(MapGrid::create(GridChoice::utm(33, false)), kind, sheetPoints(count, bend));
}

} // namespace karte::test
