/*
 * Fits a Helmert, affine or second-order polynomial transform from image pixels to a plane by
 * least squares, and evaluates it in both directions. The fitter keeps the switched-on points and
 * checks their count and how many distinct pixels they have. It then centres both sides on their
 * centroids and divides each by its mean distance from the centroid, so the coefficients act on
 * normalised u and v, with v pointing up. Helmert is solved in closed form; affine and polynomial
 * build normal equations over the terms 1, u, v, u², uv, v² and pass them to the elimination
 * solver. The finished PlaneTransform then yields residuals for every given point through forward
 * and inverse.
 */
#include "core/calibration/controlpointfit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace karte {

// Counts east and north coefficients together, so each point, which gives two equations, covers
// two of them. The trailing return is reached only for a value outside the enumerators.
int parameterCount(FitKind kind)
{
    switch (kind) {
    case FitKind::Helmert:
        return 4;
    case FitKind::Affine:
        return 6;
    case FitKind::Polynomial2:
        return 12;
    }
    return 0;
}

int minimumPoints(FitKind kind)
{
    // Half the parameters because each point gives two equations: 4/2 = 2 for Helmert, 6/2 = 3 for
    // affine, 12/2 = 6 for the polynomial.
    return parameterCount(kind) / 2;
}

QString fitDisplayName(FitKind kind)
{
    switch (kind) {
    case FitKind::Helmert:
        return QStringLiteral("Helmert");
    case FitKind::Affine:
        return QStringLiteral("Affin");
    case FitKind::Polynomial2:
        return QStringLiteral("Polynom 2. Ordnung");
    }
    return {};
}

namespace {

std::array<double, 6> terms(double u, double v)
{
    // The order here is the order of the coefficient arrays. The affine fit uses only the first
    // three, so its quadratic coefficients stay zero.
    return {1, u, v, u * u, u * v, v * v};
}

// Solves the symmetric system m·x = r (size k) by elimination with partial
// pivoting. False when a pivot is negligible against the matrix's diagonal:
// the points do not determine the terms.
bool solve(std::array<std::array<double, 6>, 6> m, std::array<double, 6>& r1, std::array<double, 6>& r2, int k)
{
    // The threshold scales with the largest diagonal entry, so the test does not depend on the
    // size of the numbers. For example, with a largest diagonal of 5, a best pivot at or below
    // 5e-10 fails.
    double largestDiagonal = 0;
    for (int i = 0; i < k; ++i)
        largestDiagonal = std::max(largestDiagonal, std::fabs(m[size_t(i)][size_t(i)]));
    for (int c = 0; c < k; ++c) {
        int pivot = c;
        for (int r = c + 1; r < k; ++r) {
            if (std::fabs(m[size_t(r)][size_t(c)]) > std::fabs(m[size_t(pivot)][size_t(c)]))
                pivot = r;
        }
        // Written as a negated greater-than so that a NaN pivot also fails.
        if (!(std::fabs(m[size_t(pivot)][size_t(c)]) > 1e-10 * largestDiagonal))
            return false;
        // The rows of m and both right-hand sides swap together, so the east and north systems
        // stay aligned. m is a by-value parameter, so the caller's matrix is untouched.
        std::swap(m[size_t(c)], m[size_t(pivot)]);
        std::swap(r1[size_t(c)], r1[size_t(pivot)]);
        std::swap(r2[size_t(c)], r2[size_t(pivot)]);
        for (int r = c + 1; r < k; ++r) {
            const double f = m[size_t(r)][size_t(c)] / m[size_t(c)][size_t(c)];
            for (int j = c; j < k; ++j)
                m[size_t(r)][size_t(j)] -= f * m[size_t(c)][size_t(j)];
            r1[size_t(r)] -= f * r1[size_t(c)];
            r2[size_t(r)] -= f * r2[size_t(c)];
        }
    }
    // Back substitution overwrites r1 and r2 with the solutions, which is why they come in by
    // reference.
    for (int c = k - 1; c >= 0; --c) {
        for (int j = c + 1; j < k; ++j) {
            r1[size_t(c)] -= m[size_t(c)][size_t(j)] * r1[size_t(j)];
            r2[size_t(c)] -= m[size_t(c)][size_t(j)] * r2[size_t(j)];
        }
        r1[size_t(c)] /= m[size_t(c)][size_t(c)];
        r2[size_t(c)] /= m[size_t(c)][size_t(c)];
    }
    return true;
}

} // namespace

// Returns dE/dx, dE/dy, dN/dx, dN/dy in that order, matching the 2×2 inverse in inverse().
std::array<double, 4> PlaneTransform::jacobian(ImagePoint pixel) const
{
    const double u = (pixel.x - _x0) / _imageScale;
    const double v = -(pixel.y - _y0) / _imageScale;
    // d/du and d/dv of the terms, then du/dx = 1/s, dv/dy = -1/s.
    const double f = _gridScale / _imageScale;
    // Derivatives of the terms: d(u²)/du = 2u and d(uv)/du = v, so only coefficients 1, 3 and 4
    // enter eu. For Helmert and affine, coefficients 3 to 5 are zero and the Jacobian is constant.
    const double eu = _east[1] + 2 * _east[3] * u + _east[4] * v;
    const double ev = _east[2] + _east[4] * u + 2 * _east[5] * v;
    const double nu = _north[1] + 2 * _north[3] * u + _north[4] * v;
    const double nv = _north[2] + _north[4] * u + 2 * _north[5] * v;
    return {f * eu, -f * ev, f * nu, -f * nv};
}

GridPoint PlaneTransform::forward(ImagePoint pixel) const
{
    // Same normalisation as the fitter: the centroid is removed, the result is divided by the
    // image scale, and v is negated so it points up.
    const double u = (pixel.x - _x0) / _imageScale;
    const double v = -(pixel.y - _y0) / _imageScale;
    const std::array<double, 6> t = terms(u, v);
    double e = 0, n = 0;
    for (size_t i = 0; i < 6; ++i) {
        e += _east[i] * t[i];
        n += _north[i] * t[i];
    }
    // The coefficients give normalised plane values, so they are scaled back by _gridScale and
    // shifted by the grid centroid.
    return {_e0 + _gridScale * e, _n0 + _gridScale * n};
}

std::optional<ImagePoint> PlaneTransform::inverse(GridPoint grid) const
{
    // Non-finite input returns nothing rather than letting NaN run through the iteration.
    if (!std::isfinite(grid.east) || !std::isfinite(grid.north))
        return std::nullopt;
    // The linear part, solved exactly: the answer for Helmert and affine and
    // the start of the iteration for the polynomial.
    const double e = (grid.east - _e0) / _gridScale - _east[0];
    const double n = (grid.north - _n0) / _gridScale - _north[0];
    // Determinant of the linear 2×2 part [east1 east2; north1 north2]. At zero, no unique pixel
    // maps to the given point.
    const double det = _east[1] * _north[2] - _east[2] * _north[1];
    if (det == 0 || !std::isfinite(det))
        return std::nullopt;
    // Cramer's rule on the linear part.
    const double u = (_north[2] * e - _east[2] * n) / det;
    const double v = (_east[1] * n - _north[1] * e) / det;
    // Undoes the normalisation; y subtracts because v was negated.
    ImagePoint p{_x0 + u * _imageScale, _y0 - v * _imageScale};
    if (_kind != FitKind::Polynomial2)
        return p;
    // Newton steps, at most 30: the pixel Jacobian is inverted by Cramer's rule and applied to the
    // current residual in plane units.
    for (int iteration = 0; iteration < 30; ++iteration) {
        const GridPoint at = forward(p);
        const std::array<double, 4> j = jacobian(p);
        const double d = j[0] * j[3] - j[1] * j[2];
        if (d == 0 || !std::isfinite(d))
            return std::nullopt;
        const double re = grid.east - at.east;
        const double rn = grid.north - at.north;
        const double dx = (j[3] * re - j[1] * rn) / d;
        const double dy = (j[0] * rn - j[2] * re) / d;
        p.x += dx;
        p.y += dy;
        // The tolerance grows slightly with image size. With _imageScale 1000, the summed step
        // must fall below 1e-9 × 2 = 2e-9 pixels.
        if (std::fabs(dx) + std::fabs(dy) < 1e-9 * (1 + _imageScale * 1e-3))
            return p;
    }
    // No convergence within 30 steps gives nullopt, which the residuals report as NaN pixels.
    return std::nullopt;
}

struct PlaneFitter {
    static PlaneFit fit(const QList<PlanePoint>& points, FitKind kind);
};

PlaneFit PlaneFitter::fit(const QList<PlanePoint>& points, FitKind kind)
{
    PlaneFit result;
    // Returns result with only error set. Its transform stays nullopt, which is how callers
    // recognise failure.
    auto fail = [&result](const QString& why) {
        result.error = why;
        return result;
    };
    QList<const PlanePoint*> used;
    // Only switched-on points enter the fit. A non-finite coordinate on any of them fails the
    // whole fit, while switched-off points are not checked here.
    for (const PlanePoint& p : points) {
        if (!p.enabled)
            continue;
        if (!std::isfinite(p.pixel.x) || !std::isfinite(p.pixel.y) || !std::isfinite(p.grid.east)
            || !std::isfinite(p.grid.north))
            return fail(QStringLiteral("Ein Passpunkt hat keine gültigen Koordinaten."));
        used.append(&p);
    }
    const int need = minimumPoints(kind);
    const qsizetype n = used.size();
    if (n < need) {
        return fail(QStringLiteral("Für „%1“ braucht es mindestens %2 eingeschaltete Passpunkte, es sind %3.")
                        .arg(fitDisplayName(kind))
                        .arg(need)
                        .arg(n));
    }
    // Counts pixels not equal to an earlier one. Points at (10,10), (10,10) and (20,5) give
    // distinct = 2: enough for Helmert, not for affine.
    qsizetype distinct = 0;
    for (qsizetype i = 0; i < n; ++i) {
        bool seen = false;
        for (qsizetype j = 0; j < i && !seen; ++j)
            seen = used[i]->pixel.x == used[j]->pixel.x && used[i]->pixel.y == used[j]->pixel.y;
        distinct += seen ? 0 : 1;
    }
    if (distinct < need)
        return fail(QStringLiteral("Passpunkte liegen im Bild aufeinander; es bleiben zu wenige verschiedene."));

    PlaneTransform t;
    t._kind = kind;
    // Each centroid is built as a sum of every value divided by n.
    const double count = double(n);
    for (const PlanePoint* p : used) {
        t._x0 += p->pixel.x / count;
        t._y0 += p->pixel.y / count;
        t._e0 += p->grid.east / count;
        t._n0 += p->grid.north / count;
    }
    // Each side's scale is its mean distance from its centroid, which brings the normalised
    // coordinates to order 1.
    double imageSpread = 0, gridSpread = 0;
    for (const PlanePoint* p : used) {
        imageSpread += std::hypot(p->pixel.x - t._x0, p->pixel.y - t._y0) / count;
        gridSpread += std::hypot(p->grid.east - t._e0, p->grid.north - t._n0) / count;
    }
    // Zero grid spread means all grid coordinates coincide. The negated comparison also catches
    // NaN.
    if (!(gridSpread > 0) || !std::isfinite(gridSpread) || !std::isfinite(imageSpread))
        return fail(QStringLiteral("Die Transformation ist nicht umkehrbar: alle Passpunkte haben dieselben Koordinaten."));
    t._imageScale = imageSpread;
    t._gridScale = gridSpread;

    // The same normalisation as forward(), so coefficients fitted here apply there unchanged.
    auto uv = [&t](const PlanePoint* p) {
        return std::pair{(p->pixel.x - t._x0) / t._imageScale, -(p->pixel.y - t._y0) / t._imageScale};
    };
    auto en = [&t](const PlanePoint* p) {
        return std::pair{(p->grid.east - t._e0) / t._gridScale, (p->grid.north - t._n0) / t._gridScale};
    };
    const QString collinear = kind == FitKind::Polynomial2
                                  ? QStringLiteral("Die Passpunkte liegen für ein Polynom ungünstig (auf einer Geraden "
                                                   "oder einem Kegelschnitt).")
                                  : QStringLiteral("Die Passpunkte liegen auf einer Geraden.");
    // With centred data the similarity e = c·u − d·v, n = d·u + c·v is minimised at c =
    // Σ(ue+vn)/Σ(u²+v²) and d = Σ(un−ve)/Σ(u²+v²). The constant terms are zero because both sides
    // are centred.
    if (kind == FitKind::Helmert) {
        // Closed form about the centroids.
        double suu = 0, c = 0, d = 0;
        for (const PlanePoint* p : used) {
            const auto [u, v] = uv(p);
            const auto [e, nn] = en(p);
            suu += u * u + v * v;
            c += u * e + v * nn;
            d += u * nn - v * e;
        }
        c /= suu;
        d /= suu;
        t._east = {0, c, -d, 0, 0, 0};
        t._north = {0, d, c, 0, 0, 0};
    } else {
        // k terms: 3 for affine (1, u, v), 6 for the polynomial. Only the top-left k block of Σ
        // t·tᵀ and the first k entries of Σ t·e and Σ t·n are filled.
        const int k = kind == FitKind::Affine ? 3 : 6;
        std::array<std::array<double, 6>, 6> m{};
        std::array<double, 6> re{}, rn{};
        for (const PlanePoint* p : used) {
            const auto [u, v] = uv(p);
            const auto [e, nn] = en(p);
            const std::array<double, 6> tt = terms(u, v);
            for (size_t i = 0; i < size_t(k); ++i) {
                for (size_t j = 0; j < size_t(k); ++j)
                    m[i][j] += tt[i] * tt[j];
                re[i] += tt[i] * e;
                rn[i] += tt[i] * nn;
            }
        }
        // East and north share the matrix, so one elimination solves both.
        if (!solve(m, re, rn, k))
            return fail(collinear);
        t._east = re;
        t._north = rn;
    }
    // Invertible: the linear part's determinant against its size, and for
    // the polynomial the same sign of the Jacobian at every point.
    const double det = t._east[1] * t._north[2] - t._east[2] * t._north[1];
    const double size = t._east[1] * t._east[1] + t._east[2] * t._east[2] + t._north[1] * t._north[1]
                        + t._north[2] * t._north[2];
    // A relative test: det must exceed 1e-9 of the summed squared linear coefficients. For
    // Helmert, det = c² + d² and size = 2(c² + d²), so only c = d = 0 fails.
    if (!std::isfinite(det) || !(std::fabs(det) > 1e-9 * size) || !(size > 0))
        return fail(QStringLiteral("Die Transformation ist nicht umkehrbar (die Koordinaten der Passpunkte liegen auf "
                                   "einer Geraden oder aufeinander)."));
    if (kind == FitKind::Polynomial2) {
        for (const PlanePoint* p : used) {
            const std::array<double, 4> j = t.jacobian(p->pixel);
            // jacobian() turns y, so its determinant has the opposite sign.
            if (!(-(j[0] * j[3] - j[1] * j[2]) * det > 0))
                return fail(QStringLiteral("Das Polynom faltet das Bild und ist nicht umkehrbar."));
        }
    }

    // Runs over all given points, switched-off ones included, so residuals line up by index with
    // the input. Only switched-on points add to the sum and compete for largest.
    double sum = 0;
    double largest = -1;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const PlanePoint& p = points[i];
        const GridPoint f = t.forward(p.pixel);
        PlaneResidual r;
        r.dEast = f.east - p.grid.east;
        r.dNorth = f.north - p.grid.north;
        const std::optional<ImagePoint> back = t.inverse(p.grid);
        // The round-trip distance from the point's own pixel to where its grid coordinates invert
        // to; NaN when inverse fails.
        r.pixels = back ? std::hypot(back->x - p.pixel.x, back->y - p.pixel.y) : std::numeric_limits<double>::quiet_NaN();
        result.residuals.append(r);
        if (!p.enabled)
            continue;
        const double squared = r.dEast * r.dEast + r.dNorth * r.dNorth;
        sum += squared;
        if (squared > largest) {
            largest = squared;
            result.largest = i;
        }
    }
    // Two equations per switched-on point minus the parameters. For example, 5 affine points give
    // 10 − 6 = 4, while Helmert with 2 points gives 0 and leaves meanError unset.
    const qsizetype redundancy = 2 * n - parameterCount(kind);
    if (redundancy > 0)
        result.meanError = std::sqrt(sum / double(redundancy));
    result.transform = t;
    return result;
}

PlaneFit fitPlane(const QList<PlanePoint>& points, FitKind kind)
{
    // Goes through PlaneFitter because that friend is what may write PlaneTransform's private
    // fields.
    return PlaneFitter::fit(points, kind);
}

} // namespace karte
