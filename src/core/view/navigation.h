#pragma once

#include "core/state/programstate.h"

#include <Qt>

namespace karte::navigation {

// The view with the sizes it lives in. Every function below answers a new
// MapView whose z is limited to 0.25..8 and whose sx, sy are whole image
// pixels within 0..scrollMaximum for that z, so that the scroll bars can
// hold them unchanged.
struct Frame {
    MapView view;         // z (canvas pixels per image pixel), sx, sy (image pixels)
    int canvasWidth = 1;  // canvas pixels
    int canvasHeight = 1; // canvas pixels
    int imageWidth = 1;   // image pixels
    int imageHeight = 1;  // image pixels
};

// Wheel angle of one notch (QWheelEvent::angleDelta units, eighths of a degree).
constexpr int notchAngle = 120;

// (sx, sy) in image pixels, possibly fractional or out of range, rounded to
// whole pixels (halves to even) and clamped to 0..scrollMaximum at z.
MapView placed(const Frame& frame, float z, double sx, double sy);

// The zoom after `notches` presses of "+" (positive) or "-" (negative): each
// step multiplies or divides by the fourth root of 2 in double precision,
// stores the result in single precision and limits it to 0.25..8, exactly
// as a button press followed by its redraw.
float zoomAfter(float z, int notches);

// Zooms by `notches` steps (positive: in) around the canvas point
// (canvasX, canvasY): the image point under it stays under it, to the whole
// pixel the scroll positions allow (unless an edge of the image stops it).
MapView zoomAt(const Frame& frame, int notches, double canvasX, double canvasY);

// Zoom 1 around the canvas point, as the "0" key.
MapView zoomOneAt(const Frame& frame, double canvasX, double canvasY);

// Drag: the view had `pressView` when the left button went down at canvas
// point `press`; the pointer is now at canvas point `current`. Answers the
// view that keeps the pressed image point under the pointer. Zoom and sizes
// are those of `frame` (its own view is not used).
MapView dragTo(const Frame& frame, const MapView& pressView, double pressX, double pressY, double currentX,
               double currentY);

// Centres the view on the image point (x, y), image pixels.
MapView centreOn(const Frame& frame, double imageX, double imageY);

// The visible extent a tenth of which an arrow key moves, image pixels:
// visibleExtent / 10 rounded half to even, at least 1.
int arrowStep(int canvasPixels, float z);

// A horizontal wheel: `notches` positive (angleDelta x > 0) move the view
// towards the left edge, each by arrowStep of the canvas width.
MapView scrollSideways(const Frame& frame, int notches);

// Whether the canvas handles this key itself (it is then no shortcut).
bool isNavigationKey(int key, Qt::KeyboardModifiers modifiers);

// The keyboard on the canvas: arrows move by arrowStep; Page Up / Page Down
// by the scroll bars' page step up / down, with Shift left / right; Home /
// End to the left / right edge (row kept), with Ctrl to the top-left /
// bottom-right corner; "+" / "-" zoom one step around the canvas centre;
// "0" zoom 1 around the canvas centre. Keys that are not navigation keys
// leave the view as it is.
MapView keyNavigation(const Frame& frame, int key, Qt::KeyboardModifiers modifiers);

// Whole wheel notches out of high-resolution wheel deltas. Deltas in one
// direction add up until they make a notch (120 units); what is left over
// stays for the next delta, so nothing is lost or counted twice. A delta
// against the direction of a partial notch starts afresh from that delta:
// a reversed wheel answers at once instead of first paying back the rest.
class NotchAccumulator {
public:
    // Adds angleDelta units (positive: away from the user) and answers the
    // whole notches now complete, signed.
    int add(int angleDelta);
    // Drops the partial notch (a new gesture, another widget).
    void reset() { _rest = 0; }
    int rest() const { return _rest; }

private:
    int _rest = 0;
};

// Whole zoom steps out of a pinch's scale factors. The factors multiply
// (added as logarithms); every fourth root of 2 reached is one step.
class PinchAccumulator {
public:
    // factor: the scale since the previous call (1 = none). Non-positive or
    // non-finite factors are ignored. Answers whole steps, positive: in.
    int add(double factor);
    void reset() { _steps = 0; }

private:
    double _steps = 0; // fractional steps not yet answered
};

// Two-finger scrolling: the map follows the fingers by canvas pixels. The
// view moves in whole image pixels; the fraction left over at a high zoom
// is kept for the next delta so that slow movements add up.
class PixelScroller {
public:
    // (dx, dy): how far the map moves on the canvas, canvas pixels
    // (positive: right / down, so the view goes towards the left / top).
    MapView scrollBy(const Frame& frame, double dx, double dy);
    void reset() { _restX = _restY = 0; }

private:
    double _restX = 0; // image pixels
    double _restY = 0;
};

} // namespace karte::navigation
