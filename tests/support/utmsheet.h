#pragma once

#include "core/calibration/fullcalibration.h"
#include "core/calibration/mapgrid.h"

#include <QtGlobal>

#include <cmath>
#include <memory>

namespace karte::test {

// The synthetic sheet: 1:25 000, 10 × 10 km in UTM zone 33N near 50.9° N,
// 14.1° E, scanned at 300 dpi. Its top-left corner is at E 430 000,
// N 5 645 000; one pixel is 10 000 m / (400 mm / 25.4 mm × 300) = 2.117 m.
constexpr double sheetWest = 430000, sheetNorth = 5645000;
constexpr double sheetPixels = 400.0 / 25.4 * 300.0; // 4724.4 px
constexpr double pixelMetres = 10000.0 / sheetPixels;

inline ImagePoint sheetPixel(double east, double north)
{
    return {(east - sheetWest) / pixelMetres, (sheetNorth - north) / pixelMetres};
}

// The grid coordinates a sheet pixel truly shows.
inline GridPoint sheetGrid(ImagePoint pixel)
{
    return {sheetWest + pixel.x * pixelMetres, sheetNorth - pixel.y * pixelMetres};
}

// A reference point at a grid crossing, its pixel as a click at zoom 8 gives it.
inline ReferencePoint crossing(double east, double north)
{
    const ImagePoint exact = sheetPixel(east, north);
    return {{std::round(exact.x * 8) / 8, std::round(exact.y * 8) / 8}, {east, north}, true};
}

inline std::shared_ptr<const MapGrid> grid(const GridChoice& choice)
{
    std::shared_ptr<const MapGrid> g = MapGrid::create(choice);
    if (!g)
        qFatal("no grid");
    return g;
}

// The sheet calibrated from four crossings 1 km inside its corners.
inline FullCalibration sheetFromFourCrossings(FitKind kind = FitKind::Affine)
{
    return FullCalibration(grid(GridChoice::utm(33, false)), kind,
                           {crossing(431000, 5644000), crossing(439000, 5644000), crossing(439000, 5636000),
                            crossing(431000, 5636000)});
}

} // namespace karte::test
