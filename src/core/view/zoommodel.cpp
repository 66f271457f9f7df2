/*
 * Zoom factor steps and the scroll bar figures that follow from a zoom and a canvas size. The
 * visible extent in image pixels is the base for page steps and for the largest scroll position. A
 * map wider than a bar can hold gets a power-of-two pixels-per-step scale, and the bar's maximum
 * is the limit divided by it, rounded up.
 */
#include "core/view/zoommodel.h"

#include "core/state/numberformat.h"

#include <algorithm>
#include <cmath>

namespace karte::zoom {

double fourthRootOfTwo()
{
    return std::sqrt(std::sqrt(2.0));
}

float applyStep(float z, Step step)
{
    switch (step) {
    case Step::Double:
        return z * 2.0f;
    case Step::Up:
        // Example: z 1 becomes about 1.1892; four presses of Up double the factor, apart from
        // single-precision rounding.
        return static_cast<float>(static_cast<double>(z) * fourthRootOfTwo());
    case Step::Original:
        return 1.0f;
    case Step::Down:
        return static_cast<float>(static_cast<double>(z) / fourthRootOfTwo());
    case Step::Half:
        return z / 2.0f;
    }
    return z;
}

float limitFactor(float z)
{
    if (z > maximumFactor)
        z = maximumFactor;
    if (z < minimumFactor)
        z = minimumFactor;
    return z;
}

float visibleExtent(int canvasPixels, float z)
{
    return static_cast<float>(canvasPixels) / z;
}

int pageStep(int canvasPixels, float z)
{
    const float half = visibleExtent(canvasPixels, z) / 2.0f;
    // A canvas narrower than one zoomed pixel would give 0, which a scroll
    // bar cannot use as a page step.
    return std::clamp<int>(roundHalfEven(half), 1, largestScrollValue);
}

int scrollMaximum(int imagePixels, int canvasPixels, float z)
{
    float m = static_cast<float>(imagePixels) - visibleExtent(canvasPixels, z);
    // A map narrower than the visible extent still gets a range of at least 1.
    if (m < 1.0f)
        m = 1.0f;
    return std::clamp<int>(roundHalfEven(m), 1, largestScrollValue);
}

int scrollLimit(int imagePixels, int canvasPixels, float z)
{
    float m = static_cast<float>(imagePixels) - visibleExtent(canvasPixels, z);
    if (m < 1.0f)
        m = 1.0f;
    return std::max(1, roundHalfEven(m));
}

int barScale(int limit)
{
    int scale = 1;
    // Example: limit 100000 needs scale 4, since 50000 at scale 2 still exceeds 32767; the loop
    // stops at 2 to the 20th.
    while (scale < (1 << 20) && (limit + scale - 1) / scale > largestScrollValue)
        scale *= 2;
    return scale;
}

int barMaximum(int limit, int scale)
{
    return std::clamp((limit + scale - 1) / scale, 1, largestScrollValue);
}

} // namespace karte::zoom
