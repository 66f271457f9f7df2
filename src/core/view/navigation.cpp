/*
 * Turns mouse, wheel, pinch, touchpad and key input into a new map view. Most paths compute a
 * fractional scroll position in image pixels and hand it to placed, which rounds and clamps it for
 * the zoom in use; zoom changes step through zoom::applyStep and zoom::limitFactor. The three
 * accumulator classes keep the unused part of wheel deltas, pinch factors and scroll offsets
 * between calls until reset.
 */
#include "core/view/navigation.h"

#include "core/state/numberformat.h"
#include "core/view/zoommodel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace karte::navigation {

namespace {

// Image point under a canvas point, double: sx + X / z.
double imageAt(int scroll, double canvas, float z)
{
    // E.g. sx 100 and canvas x 50 at z 2 give image x 125.
    return double(scroll) + canvas / double(z);
}

} // namespace

MapView placed(const Frame& frame, float z, double sx, double sy)
{
    const int maxX = zoom::scrollLimit(frame.imageWidth, frame.canvasWidth, z);
    const int maxY = zoom::scrollLimit(frame.imageHeight, frame.canvasHeight, z);
    MapView v;
    v.z = z;
    // sx 12.5 gives 12 and -30 gives 0.
    v.sx = std::clamp(roundHalfEven(sx), 0, maxX);
    v.sy = std::clamp(roundHalfEven(sy), 0, maxY);
    return v;
}

float zoomAfter(float z, int notches)
{
    // Each step is one press of "+" or "-" with the limit of its redraw;
    // beyond 40 steps the limits are reached from anywhere in 0.25..8.
    z = zoom::limitFactor(z);
    const int steps = std::min(std::abs(notches), 64);
    const zoom::Step step = notches > 0 ? zoom::Step::Up : zoom::Step::Down;
    for (int i = 0; i < steps; ++i)
        z = zoom::limitFactor(zoom::applyStep(z, step));
    return z;
}

MapView zoomAt(const Frame& frame, int notches, double canvasX, double canvasY)
{
    const float z0 = zoom::limitFactor(frame.view.z);
    const float z1 = zoomAfter(z0, notches);
    // The image point under the cursor at the old zoom is kept under it at the new one: sx 100,
    // canvas x 200, z 1 to 2 give image x 300 and new sx 200.
    const double ix = imageAt(frame.view.sx, canvasX, z0);
    const double iy = imageAt(frame.view.sy, canvasY, z0);
    return placed(frame, z1, ix - canvasX / double(z1), iy - canvasY / double(z1));
}

MapView zoomOneAt(const Frame& frame, double canvasX, double canvasY)
{
    const float z0 = zoom::limitFactor(frame.view.z);
    const float z1 = zoom::applyStep(z0, zoom::Step::Original);
    const double ix = imageAt(frame.view.sx, canvasX, z0);
    const double iy = imageAt(frame.view.sy, canvasY, z0);
    return placed(frame, z1, ix - canvasX / double(z1), iy - canvasY / double(z1));
}

MapView dragTo(const Frame& frame, const MapView& pressView, double pressX, double pressY, double currentX,
               double currentY)
{
    const float z = zoom::limitFactor(pressView.z);
    // Measured from the press view, so rounding of earlier moves never adds up: 30 canvas pixels
    // to the right at z 2 give pressView.sx - 15.
    return placed(frame, z, pressView.sx + (pressX - currentX) / double(z),
                  pressView.sy + (pressY - currentY) / double(z));
}

MapView centreOn(const Frame& frame, double imageX, double imageY)
{
    const float z = zoom::limitFactor(frame.view.z);
    // Half the visible extent left of and above the point puts it in the middle; placed clamps
    // near the edges.
    return placed(frame, z, imageX - double(zoom::visibleExtent(frame.canvasWidth, z)) / 2,
                  imageY - double(zoom::visibleExtent(frame.canvasHeight, z)) / 2);
}

int arrowStep(int canvasPixels, float z)
{
    // An extent of 405 gives 40.5, rounded to 40; an extent of 5 gives 0.5, rounded to 0 and
    // raised to 1.
    return std::max(1, roundHalfEven(double(zoom::visibleExtent(canvasPixels, z)) / 10));
}

MapView scrollSideways(const Frame& frame, int notches)
{
    const float z = zoom::limitFactor(frame.view.z);
    // Two notches with a step of 40 move sx back by 80.
    return placed(frame, z, double(frame.view.sx) - double(notches) * arrowStep(frame.canvasWidth, z),
                  frame.view.sy);
}

namespace {

// Shift is part of "+" on many layouts and the keypad sets its own flag.
Qt::KeyboardModifiers significant(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

bool isNavigationKey(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers m = significant(modifiers);
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return m == Qt::NoModifier;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return m == Qt::NoModifier || m == Qt::ShiftModifier;
    case Qt::Key_Home:
    case Qt::Key_End:
        return m == Qt::NoModifier || m == Qt::ControlModifier;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_0:
        // Shift passes for "+", "-" and "0"; any of Ctrl, Alt or Meta refuses the key.
        return (m & ~Qt::ShiftModifier) == Qt::NoModifier;
    default:
        return false;
    }
}

MapView keyNavigation(const Frame& frame, int key, Qt::KeyboardModifiers modifiers)
{
    const float z = zoom::limitFactor(frame.view.z);
    MapView unchanged = frame.view;
    if (!isNavigationKey(key, modifiers))
        return unchanged;
    // Raw modifiers suffice here: isNavigationKey has refused every combination the cases below do
    // not expect.
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const double sx = frame.view.sx;
    const double sy = frame.view.sy;
    const double centreX = frame.canvasWidth / 2.0;
    const double centreY = frame.canvasHeight / 2.0;
    const int stepX = arrowStep(frame.canvasWidth, z);
    const int stepY = arrowStep(frame.canvasHeight, z);
    const int pageX = zoom::pageStep(frame.canvasWidth, z);
    const int pageY = zoom::pageStep(frame.canvasHeight, z);
    const int maxX = zoom::scrollLimit(frame.imageWidth, frame.canvasWidth, z);
    const int maxY = zoom::scrollLimit(frame.imageHeight, frame.canvasHeight, z);
    switch (key) {
    case Qt::Key_Left:
        return placed(frame, z, sx - stepX, sy);
    case Qt::Key_Right:
        return placed(frame, z, sx + stepX, sy);
    case Qt::Key_Up:
        return placed(frame, z, sx, sy - stepY);
    case Qt::Key_Down:
        return placed(frame, z, sx, sy + stepY);
    case Qt::Key_PageUp:
        // Shift turns the page keys horizontal.
        return shift ? placed(frame, z, sx - pageX, sy) : placed(frame, z, sx, sy - pageY);
    case Qt::Key_PageDown:
        return shift ? placed(frame, z, sx + pageX, sy) : placed(frame, z, sx, sy + pageY);
    case Qt::Key_Home:
        return placed(frame, z, 0, ctrl ? 0 : sy);
    case Qt::Key_End:
        return placed(frame, z, maxX, ctrl ? maxY : sy);
    case Qt::Key_Plus:
        // Zoom keys work around the canvas middle, 400.5 for a canvas 801 pixels wide.
        return zoomAt(frame, 1, centreX, centreY);
    case Qt::Key_Minus:
        return zoomAt(frame, -1, centreX, centreY);
    case Qt::Key_0:
        return zoomOneAt(frame, centreX, centreY);
    default:
        return unchanged;
    }
}

int NotchAccumulator::add(int angleDelta)
{
    // A delta against the rest's sign drops it: rest 30 then -50 leaves rest -50 and no notch.
    if ((angleDelta > 0 && _rest < 0) || (angleDelta < 0 && _rest > 0))
        _rest = 0;
    // 64-bit: a hostile delta near the int limit must not overflow the sum.
    const long long sum = static_cast<long long>(_rest) + angleDelta;
    // The rest keeps the sum's sign: +90 gives no notch and rest 90; +60 more makes 150, one
    // notch, rest 30.
    const long long notches = sum / notchAngle; // truncates towards zero
    _rest = static_cast<int>(sum - notches * notchAngle);
    return static_cast<int>(std::clamp<long long>(notches, -1000000, 1000000));
}

int PinchAccumulator::add(double factor)
{
    // The negated test also catches NaN.
    if (!(factor > 0) || !std::isfinite(factor))
        return 0;
    // log base 2^(1/4): four steps a doubling.
    _steps += 4.0 * std::log2(factor);
    // Rounding noise of products that should make a whole step exactly.
    const double whole = std::trunc(_steps + (_steps > 0 ? 1e-9 : -1e-9));
    // A factor of 2 adds 4 steps at once; two factors of 1.1 add about 0.55 each and answer 1 step
    // on the second, with about 0.1 left.
    _steps -= whole;
    if (std::abs(_steps) < 1e-9)
        _steps = 0;
    return static_cast<int>(std::clamp(whole, -1000.0, 1000.0));
}

MapView PixelScroller::scrollBy(const Frame& frame, double dx, double dy)
{
    const float z = zoom::limitFactor(frame.view.z);
    // The rests are kept and the current view is answered as placed.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return placed(frame, z, frame.view.sx, frame.view.sy);
    // The view moves against the map: the map going right shows what lies
    // left. Whole pixels of the offset move the view, towards zero, so the
    // fraction carried has the sign of the movement.
    const double offsetX = _restX - dx / double(z);
    const double offsetY = _restY - dy / double(z);
    // E.g. z 4, dx 3: offset -0.75 moves nothing and is kept; another dx 3 makes -1.5, one pixel
    // left, rest -0.5.
    const double wholeX = std::trunc(offsetX);
    const double wholeY = std::trunc(offsetY);
    const MapView v = placed(frame, z, frame.view.sx + wholeX, frame.view.sy + wholeY);
    // At an edge nothing is kept, so turning back answers at once.
    _restX = v.sx == frame.view.sx + wholeX ? offsetX - wholeX : 0;
    _restY = v.sy == frame.view.sy + wholeY ? offsetY - wholeY : 0;
    return v;
}

} // namespace karte::navigation
