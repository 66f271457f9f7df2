#pragma once

namespace karte {

// A geographic position in decimal degrees, longitude first as everywhere in
// the program. Built with at() only: a brace list of two numbers does not
// compile, so the two values cannot be swapped unseen.
struct GeoPoint {
    double longitude = 0; // degrees east
    double latitude = 0;  // degrees north

    GeoPoint() = default;
    static constexpr GeoPoint at(double longitude, double latitude)
    {
        GeoPoint p;
        p.longitude = longitude;
        p.latitude = latitude;
        return p;
    }
    bool operator==(const GeoPoint&) const = default;
};

// A fractional image position in pixels, x to the right, y down.
struct ImagePoint {
    double x = 0;
    double y = 0;
};

} // namespace karte
