#include "core/calibration/affinefit.h"

#include <cmath>

namespace karte::affinefit {

std::optional<GeoTransform> fit(const QList<ControlPoint>& points)
{
    const qsizetype n = points.size();
    if (n < 3)
        return std::nullopt;
    // Sums about the means: the normal equations of the centred problem are
    // far better conditioned than those of raw pixel positions in the
    // thousands, and the constant term drops out of them.
    double mx = 0, my = 0, mLon = 0, mLat = 0;
    for (const ControlPoint& p : points) {
        mx += p.pixel.x;
        my += p.pixel.y;
        mLon += p.degrees.longitude;
        mLat += p.degrees.latitude;
    }
    const double count = double(n);
    mx /= count;
    my /= count;
    mLon /= count;
    mLat /= count;
    double suu = 0, suv = 0, svv = 0, suL = 0, svL = 0, suB = 0, svB = 0;
    for (const ControlPoint& p : points) {
        const double u = p.pixel.x - mx;
        const double v = p.pixel.y - my;
        const double l = p.degrees.longitude - mLon;
        const double b = p.degrees.latitude - mLat;
        suu += u * u;
        suv += u * v;
        svv += v * v;
        suL += u * l;
        svL += v * l;
        suB += u * b;
        svB += v * b;
    }
    const double det = suu * svv - suv * suv;
    // Points on one line (or all in one place) leave the normal matrix
    // singular; in floating point its determinant is then rounding noise.
    if (!std::isfinite(det) || !(det > 1e-12 * suu * svv))
        return std::nullopt;
    GeoTransform t;
    t.Lx = (svv * suL - suv * svL) / det;
    t.Ly = (suu * svL - suv * suL) / det;
    t.Bx = (svv * suB - suv * svB) / det;
    t.By = (suu * svB - suv * suB) / det;
    t.L0 = mLon - t.Lx * mx - t.Ly * my;
    t.B0 = mLat - t.Bx * mx - t.By * my;
    if (!t.isInvertible())
        return std::nullopt;
    return t;
}

std::pair<qsizetype, qsizetype> farthestApart(const QList<ControlPoint>& points)
{
    std::pair<qsizetype, qsizetype> best{0, 0};
    double bestDistance = -1;
    for (qsizetype i = 0; i < points.size(); ++i) {
        for (qsizetype j = i + 1; j < points.size(); ++j) {
            const double dx = points[j].pixel.x - points[i].pixel.x;
            const double dy = points[j].pixel.y - points[i].pixel.y;
            const double d = dx * dx + dy * dy;
            if (d > bestDistance) {
                bestDistance = d;
                best = {i, j};
            }
        }
    }
    return best;
}

} // namespace karte::affinefit
