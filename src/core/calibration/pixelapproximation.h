#pragma once

#include "core/state/points.h"

#include <array>
#include <functional>
#include <optional>

namespace karte {

// Degrees -> image pixel over a box of longitudes and latitudes, as a
// tensor Chebyshev series of degree 6 in each (49 exact conversions to
// build), with its largest error measured against the exact conversion on a
// grid between the nodes. The series is smooth and cheap where the exact
// conversion runs through PROJ; whole pixels taken from it are the exact
// conversion's wherever the value lies further than the error bound from a
// half pixel (the caller converts the others exactly).
class PixelApproximation {
public:
    using Exact = std::function<std::optional<ImagePoint>(GeoPoint)>;

    // Nullopt when the box is empty or not finite, a conversion inside it
    // fails, or the error bound is above `largestBound` pixels.
    static std::optional<PixelApproximation> build(const Exact& exact, double west, double east, double south,
                                                   double north, double largestBound);

    bool contains(GeoPoint degrees) const
    {
        return degrees.longitude >= _west && degrees.longitude <= _east && degrees.latitude >= _south
               && degrees.latitude <= _north;
    }
    // The approximated pixel of degrees inside the box.
    ImagePoint at(GeoPoint degrees) const;
    // Pixels the approximation may be off by (measured, with a margin).
    double bound() const { return _bound; }

private:
    static constexpr int order = 7; // nodes per axis; degree order - 1
    double _west = 0, _east = 0, _south = 0, _north = 0;
    std::array<double, order * order> _x{};
    std::array<double, order * order> _y{};
    double _bound = 0;
};

} // namespace karte
