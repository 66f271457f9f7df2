/*
 * Fits a 7 × 7 tensor Chebyshev series to an exact degrees-to-pixel conversion over a box of
 * longitudes and latitudes and evaluates it. build() samples the exact conversion at the Chebyshev
 * nodes and turns the samples into coefficients through the discrete orthogonality of the
 * polynomials. It then measures the error against the exact conversion on a finer grid and keeps
 * ten times that error as the bound. at() maps degrees to [−1, 1] on each axis and sums the
 * series.
 */
#include "core/calibration/pixelapproximation.h"

#include <cmath>
#include <numbers>

namespace karte {

namespace {

// T_0(t) .. T_{n-1}(t).
template <int n>
std::array<double, n> chebyshev(double t)
{
    // Built with the recurrence T_k = 2t·T_{k−1} − T_{k−2}; for t = 0.5 the values are 1, 0.5,
    // −0.5, −1.
    std::array<double, n> T{};
    T[0] = 1;
    if (n > 1)
        T[1] = t;
    for (int k = 2; k < n; ++k)
        T[k] = 2 * t * T[k - 1] - T[k - 2];
    return T;
}

} // namespace

std::optional<PixelApproximation> PixelApproximation::build(const Exact& exact, double west, double east,
                                                            double south, double north, double largestBound)
{
    // A box of zero width or height would make at() divide by zero.
    if (!(std::isfinite(west) && std::isfinite(east) && std::isfinite(south) && std::isfinite(north))
        || !(east > west) || !(north > south))
        return std::nullopt;
    PixelApproximation a;
    a._west = west;
    a._east = east;
    a._south = south;
    a._north = north;
    const double lonMid = (west + east) / 2, lonHalf = (east - west) / 2;
    const double latMid = (south + north) / 2, latHalf = (north - south) / 2;

    // The values at the Chebyshev nodes, then the coefficients
    // c_jk = (2/N)² Σ f(u_m, v_n) T_j(u_m) T_k(v_n), first terms halved.
    std::array<double, order> nodes{};
    for (int m = 0; m < order; ++m)
        nodes[std::size_t(m)] = std::cos(std::numbers::pi * (m + 0.5) / order);
    std::array<std::array<double, order>, order> T{};
    // The polynomial values at the nodes are computed once and reused for all 49 samples.
    for (int m = 0; m < order; ++m)
        T[std::size_t(m)] = chebyshev<order>(nodes[std::size_t(m)]);
    for (int m = 0; m < order; ++m) {
        for (int n = 0; n < order; ++n) {
            const std::optional<ImagePoint> p = exact(GeoPoint::at(lonMid + lonHalf * nodes[std::size_t(m)],
                                                                   latMid + latHalf * nodes[std::size_t(n)]));
            // A single failed or non-finite sample discards the whole approximation.
            if (!p || !std::isfinite(p->x) || !std::isfinite(p->y))
                return std::nullopt;
            for (int j = 0; j < order; ++j) {
                for (int k = 0; k < order; ++k) {
                    const double w = T[std::size_t(m)][std::size_t(j)] * T[std::size_t(n)][std::size_t(k)];
                    a._x[std::size_t(j * order + k)] += p->x * w;
                    a._y[std::size_t(j * order + k)] += p->y * w;
                }
            }
        }
    }
    for (int j = 0; j < order; ++j) {
        for (int k = 0; k < order; ++k) {
            // Each sum is scaled by (2/7)² = 4/49 and halved for j = 0 and again for k = 0, so
            // c_00 is the plain mean of the 49 samples.
            const double scale = (2.0 / order) * (2.0 / order) * (j == 0 ? 0.5 : 1) * (k == 0 ? 0.5 : 1);
            a._x[std::size_t(j * order + k)] *= scale;
            a._y[std::size_t(j * order + k)] *= scale;
        }
    }

    // The error between the nodes and on the edges, with a margin of ten.
    constexpr int check = 16;
    double worst = 0;
    for (int i = 0; i <= check; ++i) {
        for (int j = 0; j <= check; ++j) {
            // Sample fractions run from 0.37/16.74 ≈ 2.2 % to 16.37/16.74 ≈ 97.8 % of the box on
            // each axis, 17 × 17 = 289 exact conversions.
            const GeoPoint g = GeoPoint::at(west + (east - west) * (i + 0.37) / (check + 0.74),
                                            south + (north - south) * (j + 0.37) / (check + 0.74));
            const std::optional<ImagePoint> p = exact(g);
            if (!p || !std::isfinite(p->x) || !std::isfinite(p->y))
                return std::nullopt;
            const ImagePoint q = a.at(g);
            worst = std::max({worst, std::fabs(q.x - p->x), std::fabs(q.y - p->y)});
        }
    }
    // The small term scaled by the mean pixel keeps the bound above zero when the samples match
    // exactly; a worst error of 0.02 px gives a bound of about 0.2 px.
    a._bound = 10 * worst + 1e-9 * (1 + std::fabs(a._x[0]) + std::fabs(a._y[0]));
    // Written negated so that a NaN bound is rejected as well.
    if (!(a._bound <= largestBound))
        return std::nullopt;
    return a;
}

ImagePoint PixelApproximation::at(GeoPoint g) const
{
    // Maps west to −1 and east to +1: for a box from 10 to 20, longitude 17.5 gives (35 − 30)/10 =
    // 0.5.
    const double u = (2 * g.longitude - _west - _east) / (_east - _west);
    const double v = (2 * g.latitude - _south - _north) / (_north - _south);
    const std::array<double, order> Tu = chebyshev<order>(u);
    const std::array<double, order> Tv = chebyshev<order>(v);
    double x = 0, y = 0;
    for (int j = 0; j < order; ++j) {
        double rowX = 0, rowY = 0;
        for (int k = 0; k < order; ++k) {
            rowX += _x[std::size_t(j * order + k)] * Tv[std::size_t(k)];
            rowY += _y[std::size_t(j * order + k)] * Tv[std::size_t(k)];
        }
        // x = Σ_j T_j(u) · Σ_k c_jk T_k(v), the inner sum taken first for each row.
        x += rowX * Tu[std::size_t(j)];
        y += rowY * Tu[std::size_t(j)];
    }
    return {x, y};
}

} // namespace karte
