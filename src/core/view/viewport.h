#pragma once

#include "core/calibration/calibrationmodel.h"
#include "core/state/programstate.h"

#include <cstdint>
#include <optional>

namespace karte {

// A whole canvas pixel, origin top-left.
struct CanvasPoint {
    int x = 0;
    int y = 0;
};

// Geographic bounds of the visible part of the map, degrees.
struct VisibleGeoBox {
    double Lmin = 0, Lmax = 0, Bmin = 0, Bmax = 0;
};

// What the map view shows, as a value: the calibration, the zoom, the
// scroll positions and the canvas size. It answers canvas <-> image <->
// degrees for the overlay, the pointer read-out and the dialogs; canvas
// pixel (X, Y) shows image point (sx + X / z, sy + Y / z).
struct Viewport {
    CalibrationRecord calibration;
    float z = 1;     // canvas pixels per image pixel
    int32_t sx = 0;  // image column at the canvas's left edge
    int32_t sy = 0;  // image row at the canvas's top edge
    int width = 0;   // canvas pixels
    int height = 0;  // canvas pixels

    static Viewport of(const ProgramState& state, int canvasWidth, int canvasHeight);

    // Canvas pixel to image pixel, each held in single precision with its
    // fraction.
    MarkedPoint canvasToImage(float X, float Y) const;
    // Degrees to canvas pixels, as the overlay places points: snapped to a
    // whole image pixel first, then zoomed. nullopt where the calibration
    // cannot place the point.
    std::optional<CanvasPoint> geoToCanvas(double longitude, double latitude) const;
    // A whole image pixel to canvas pixels.
    CanvasPoint pixelToCanvas(calibration::ImagePixel pixel) const;
    // The geographic bounds of the visible image rectangle: from (sx, sy)
    // over the canvas's extent at this zoom, corners rounded half to even.
    VisibleGeoBox visibleGeoBox() const;

private:
    VisibleGeoBox curvedBox(double x1, double y1, double x2, double y2) const;
};

} // namespace karte
