/*
 * Translates between canvas pixels, image pixels and degrees for one snapshot of the map view.
 * Viewport::of copies the calibration, zoom and scroll position out of the program state with the
 * canvas size, and every later answer uses only that copy. Canvas to image divides by the zoom and
 * adds the scroll offset; degrees reach the canvas through the calibration's inverse, which gives
 * a whole image pixel that is then zoomed. The visible geographic box maps the visible image
 * rectangle through the calibration, along its edges for a grid calibration and at its four
 * corners otherwise.
 */
#include "core/view/viewport.h"

#include "core/state/numberformat.h"

#include <algorithm>
#include <cmath>

namespace karte {

Viewport Viewport::of(const ProgramState& state, int canvasWidth, int canvasHeight)
{
    Viewport v;
    v.calibration = state.calibration;
    v.z = state.mapView.z;
    v.sx = state.mapView.sx;
    v.sy = state.mapView.sy;
    v.width = canvasWidth;
    v.height = canvasHeight;
    return v;
}

MarkedPoint Viewport::canvasToImage(float X, float Y) const
{
    // Computed in double and only then narrowed: sx 100, z 2, X 51 gives image x 125.5.
    return {static_cast<float>(sx + double(X) / double(z)), static_cast<float>(sy + double(Y) / double(z))};
}

std::optional<CanvasPoint> Viewport::geoToCanvas(double longitude, double latitude) const
{
    const std::optional<calibration::ImagePixel> p = calibration::inverseToPixel(calibration, longitude, latitude);
    if (!p)
        return std::nullopt;
    // Example: pixel x 10, sx 4, z 1.5 gives canvas x 9.
    return pixelToCanvas(*p);
}

CanvasPoint Viewport::pixelToCanvas(calibration::ImagePixel p) const
{
    // 64-bit difference: a clamped image position minus a negative scroll
    // value would leave the 32-bit range.
    return CanvasPoint{roundHalfEven(double(int64_t(p.x) - sx) * double(z)),
                       roundHalfEven(double(int64_t(p.y) - sy) * double(z))};
}

namespace {

void include(VisibleGeoBox& box, bool& first, const GeoPoint& g)
{
    // A point the calibration cannot place must not widen the box; if no point is finite, the box
    // keeps its zero defaults and the margin below is zero.
    if (!std::isfinite(g.longitude) || !std::isfinite(g.latitude))
        return;
    if (first) {
        box = {g.longitude, g.longitude, g.latitude, g.latitude};
        first = false;
        return;
    }
    box.Lmin = std::min(box.Lmin, g.longitude);
    box.Lmax = std::max(box.Lmax, g.longitude);
    box.Bmin = std::min(box.Bmin, g.latitude);
    box.Bmax = std::max(box.Bmax, g.latitude);
}

} // namespace

VisibleGeoBox Viewport::curvedBox(double x1, double y1, double x2, double y2) const
{
    // In a map's grid the edges of the visible rectangle are curves in
    // degrees: points along them, and a margin of a hundredth, keep every
    // visible point inside the box; the canvas test does the rest.
    constexpr int steps = 8;
    VisibleGeoBox box;
    bool first = true;
    // Nine points per edge, i from 0 to 8, so 36 forward transforms in all, corners included.
    for (int i = 0; i <= steps; ++i) {
        const double x = x1 + (x2 - x1) * i / steps;
        const double y = y1 + (y2 - y1) * i / steps;
        include(box, first, calibration::forward(calibration, x, y1));
        include(box, first, calibration::forward(calibration, x, y2));
        include(box, first, calibration::forward(calibration, x1, y));
        include(box, first, calibration::forward(calibration, x2, y));
    }
    // Example: longitudes spanning 2 degrees widen the box by 0.02 on each side.
    const double dL = (box.Lmax - box.Lmin) / 100;
    const double dB = (box.Bmax - box.Bmin) / 100;
    return {box.Lmin - dL, box.Lmax + dL, box.Bmin - dB, box.Bmax + dB};
}

VisibleGeoBox Viewport::visibleGeoBox() const
{
    const float visibleW = float(width) / z;
    const float visibleH = float(height) / z;
    // Example: width 800 at z 2 shows 400 image pixels, so sx 100 gives a right edge of 500.
    const double sx2 = roundHalfEven(double(sx) + double(visibleW));
    const double sy2 = roundHalfEven(double(sy) + double(visibleH));
    if (calibration.full)
        return curvedBox(double(sx), double(sy), sx2, sy2);
    // Corners in the order (sx, sy), (sx, sy2), (sx2, sy), (sx2, sy2).
    const double xs[4] = {double(sx), double(sx), sx2, sx2};
    const double ys[4] = {double(sy), sy2, double(sy), sy2};
    VisibleGeoBox box;
    for (int i = 0; i < 4; ++i) {
        const GeoPoint g = calibration::forward(calibration, xs[i], ys[i]);
        // The first corner seeds all four bounds, so the later comparisons need no sentinel
        // values.
        if (i == 0) {
            box.Bmin = box.Bmax = g.latitude;
            box.Lmin = box.Lmax = g.longitude;
            continue;
        }
        if (g.latitude > box.Bmax)
            box.Bmax = g.latitude;
        if (g.latitude < box.Bmin)
            box.Bmin = g.latitude;
        if (g.longitude > box.Lmax)
            box.Lmax = g.longitude;
        if (g.longitude < box.Lmin)
            box.Lmin = g.longitude;
    }
    return box;
}

} // namespace karte
