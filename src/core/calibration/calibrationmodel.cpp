/*
 * Computes and applies the map calibration held in ProgramState::calibration, handing every
 * transform to the full calibration whenever the record has one (r.full). setReferencePoint
 * records the old record in the history, stores the point and calls kalibrechnen, which runs
 * compute and then signals calibrationComputed. compute derives maß, alpha, the four
 * single-precision steps and the double offsets from the two points. forward, inverse and
 * inverseToPixel apply those coefficients, or the exact double steps when exactSteps is set.
 * placesSummits and scaleSummary report whether and how the overlay can use the result.
 */
#include "core/calibration/calibrationmodel.h"

#include "core/calibration/controlpoints.h"
#include "core/calibration/fullcalibration.h"
#include "core/state/numberformat.h"

#include <cmath>
#include <numbers>

namespace karte::calibration {

namespace {

// Any k other than 1 clears point 2; a cleared point has cx 0, which makes compute refuse.
void clearPoint(CalibrationRecord& r, int k)
{
    if (k == 1) {
        r.cx1 = 0; r.cy1 = 0; r.Lgrd1 = 0; r.Bgrd1 = 0;
    } else {
        r.cx2 = 0; r.cy2 = 0; r.Lgrd2 = 0; r.Bgrd2 = 0;
    }
}

} // namespace

void resetToIdentity(CalibrationRecord& record)
{
    const float maß = record.maß;
    const float alpha = record.alpha;
    record = CalibrationRecord{};
    record.maß = maß;
    record.alpha = alpha;
}

void setReferencePoint(ProgramState& state, int k, float x, float y, double longitude, double latitude)
{
    // Recorded before either branch changes anything, so undo restores the record as it was before
    // this call.
    state.history.recordCalibration(state.calibration);
    CalibrationRecord& r = state.calibration;
    if (r.full) {
        // A calibration of more points or in a grid: the point is replaced
        // there and the whole is refitted; unchanged when that fit fails.
        controlpoints::replacePoint(state, k, ImagePoint{x, y}, GeoPoint::at(longitude, latitude));
        // This branch never reaches kalibrechnen, so it signals calibrationComputed itself.
        emit state.changes.calibrationComputed();
        emit state.changes.referencePointSet();
        return;
    }
    if (k == 1) {
        r.cx1 = x; r.cy1 = y; r.Lgrd1 = longitude; r.Bgrd1 = latitude;
    } else {
        r.cx2 = x; r.cy2 = y; r.Lgrd2 = longitude; r.Bgrd2 = latitude;
    }
    // Example: point 1 at (100, 200) and point 2 set at (100, 500) share column 100, so point 2 is
    // cleared, compute returns false, and the previous coefficients stay.
    if (r.cx1 == r.cx2 || r.cy1 == r.cy2 || (r.Lgrd2 == r.Lgrd1 && r.Bgrd1 == r.Bgrd2))
        clearPoint(r, k);
    kalibrechnen(state);
    emit state.changes.referencePointSet();
}

bool compute(CalibrationRecord& r, float pi)
{
    // A zero x marks an unset point, so a point in image column 0 also counts as unset.
    if (r.cx1 == 0 || r.cx2 == 0)
        return false;
    r.exactSteps = false; // the two-point model's own single-precision steps
    const double p = pi;
    // The cosine of the mean latitude turns longitude differences into lengths comparable with
    // latitude differences.
    const double c = std::cos(((r.Bgrd1 + r.Bgrd2) / 2) / 180 * p);
    const double dN = r.Bgrd2 - r.Bgrd1;
    const double dE = (r.Lgrd2 - r.Lgrd1) * c;
    const double dx = double(r.cx2) - double(r.cx1);
    const double dy = double(r.cy2) - double(r.cy1);
    const double dg = std::sqrt(dN * dN + dE * dE);
    const double dp = std::sqrt(dx * dx + dy * dy);
    // The acceptance rule keeps dp > 0; a zero dg cannot come from it either,
    // but a record edited by hand must not turn into NaN.
    if (dp == 0 || dg == 0 || c == 0)
        return false;
    // Degrees of latitude per pixel; example: points 1000 pixels and 0.01 degrees apart give 1e-5.
    r.maß = static_cast<float>(dg / dp);
    // Example: dx 1000, dy 0, dN 0, dE 10 give atan2(0, 10000) = 0, so Lx = maß/c, Ly = Bx = 0 and
    // By = -maß: moving down the image lowers the latitude.
    r.alpha = static_cast<float>(std::atan2(dx * dN + dy * dE, dx * dE - dy * dN));
    // Read back after rounding, so the steps follow from maß and alpha as stored in single
    // precision.
    const double m = r.maß;
    const double a = r.alpha;
    r.Lx = static_cast<float>(m * std::cos(a) / c);
    r.Ly = static_cast<float>(m * std::sin(a) / c);
    r.Bx = static_cast<float>(m * std::sin(a));
    r.By = static_cast<float>(-m * std::cos(a));
    // Built from the rounded float steps, so forward at point 1 returns its degrees up to double
    // rounding.
    r.B0 = r.Bgrd1 - double(r.Bx) * double(r.cx1) - double(r.By) * double(r.cy1);
    r.L0 = r.Lgrd1 - double(r.Lx) * double(r.cx1) - double(r.Ly) * double(r.cy1);
    return true;
}

bool kalibrechnen(ProgramState& state)
{
    const bool computed = compute(state.calibration, state.pi);
    // Signalled even when compute refused, so windows refresh either way.
    emit state.changes.calibrationComputed();
    return computed;
}

bool isCalibrated(const CalibrationRecord& r)
{
    // Only the offsets are tested; the steps play no part.
    return !(r.L0 == 0 && r.B0 == 0);
}

bool placesSummits(const CalibrationRecord& r)
{
    if (r.full)
        return r.full->isUsable();
    // Products formed in single precision, matching the determinant inverseToPixel divides by.
    const float lxBy = r.Lx * r.By;
    const float bxLy = r.Bx * r.Ly;
    return r.Lx != 0 && bxLy != lxBy && metresPerPixel(r.maß) > 0;
}

namespace {

struct Steps {
    double Lx, Ly, Bx, By;
};

Steps stepsOf(const CalibrationRecord& r)
{
    // compute clears exactSteps, so after kalibrechnen the float steps are used.
    if (r.exactSteps)
        return {r.exactLx, r.exactLy, r.exactBx, r.exactBy};
    return {double(r.Lx), double(r.Ly), double(r.Bx), double(r.By)};
}

} // namespace

GeoPoint forward(const CalibrationRecord& r, double x, double y)
{
    if (r.full) {
        const std::optional<GeoPoint> g = r.full->forward(ImagePoint{x, y});
        // An unusable point yields NaN degrees, not an empty result; callers must test finiteness.
        return g ? *g : GeoPoint::at(qQNaN(), qQNaN());
    }
    const Steps s = stepsOf(r);
    return GeoPoint::at(r.L0 + s.Lx * double(x) + s.Ly * double(y), r.B0 + s.Bx * double(x) + s.By * double(y));
}

std::optional<ImagePoint> inverse(const CalibrationRecord& r, double longitude, double latitude)
{
    if (r.full)
        return r.full->inverse(GeoPoint::at(longitude, latitude));
    const Steps s = stepsOf(r);
    const double d = s.Lx * s.By - s.Ly * s.Bx;
    if (d == 0)
        return std::nullopt;
    const double dl = longitude - r.L0;
    const double db = latitude - r.B0;
    // Cramer's rule on the two linear equations in x and y.
    return ImagePoint{(s.By * dl - s.Ly * db) / d, (s.Lx * db - s.Bx * dl) / d};
}

std::optional<ImagePixel> inverseToPixel(const CalibrationRecord& r, double longitude, double latitude)
{
    if (r.full) {
        const std::optional<ImagePoint> p = r.full->inverse(GeoPoint::at(longitude, latitude));
        if (!p || !std::isfinite(p->x) || !std::isfinite(p->y))
            return std::nullopt;
        return ImagePixel{roundHalfEven(p->x), roundHalfEven(p->y)};
    }
    // Each the difference of two single-precision products; they are each
    // other's negatives.
    const float lxBy = r.Lx * r.By;
    const float bxLy = r.Bx * r.Ly;
    const float denomX = lxBy - bxLy;
    const float denomY = bxLy - lxBy;
    if (denomX == 0 || denomY == 0)
        return std::nullopt;
    const double dL = longitude - r.L0;
    const double dB = latitude - r.B0;
    return ImagePixel{roundHalfEven((double(r.By) * dL - double(r.Ly) * dB) / double(denomX)),
                      roundHalfEven((double(r.Bx) * dL - double(r.Lx) * dB) / double(denomY))};
}

float metresPerPixel(float maß)
{
    // Example: maß 1e-5 gives 1e-5 × 10 000 000 / 90, about 1.11 metres per pixel.
    return static_cast<float>(double(maß) * metresPer90Degrees / 90.0);
}

float groundScale(const CalibrationRecord& r)
{
    return static_cast<float>(std::sqrt(double(r.Bx) * r.Bx + double(r.By) * r.By));
}

float northDeviationDegrees(const CalibrationRecord& r, float pi)
{
    // Formed in single precision with the stored pi.
    return r.alpha / pi * 180.0f;
}

ScaleSummary scaleSummary(const CalibrationRecord& r, float pi, double width, double height)
{
    if (!r.full || !r.full->isUsable())
        return {northDeviationDegrees(r, pi), metresPerPixel(r.maß)};
    // A non-positive size measures at pixel 0 on that axis.
    const double x = width > 0 ? width / 2 : 0;
    const double y = height > 0 ? height / 2 : 0;
    const GeoPoint g = forward(r, x, y);
    const GeoPoint gx = forward(r, x + 1, y);
    const GeoPoint gy = forward(r, x, y + 1);
    const MetresPerDegree m = metresPerDegree(g.latitude);
    // One-pixel steps along x and along y, converted to metres east and north at the centre's
    // latitude.
    const double eastX = (gx.longitude - g.longitude) * m.east;
    const double northX = (gx.latitude - g.latitude) * m.north;
    const double eastY = (gy.longitude - g.longitude) * m.east;
    const double northY = (gy.latitude - g.latitude) * m.north;
    ScaleSummary summary;
    summary.northDeviationDegrees = static_cast<float>(std::atan2(northX, eastX) * 180 / std::numbers::pi);
    // The root of the area of the parallelogram the two steps span; steps of 2 m and 1 m at right
    // angles give about 1.41.
    summary.metresPerPixel = static_cast<float>(std::sqrt(std::fabs(eastX * northY - northX * eastY)));
    // A NaN from an unusable forward falls back to the two-point values.
    if (!std::isfinite(summary.northDeviationDegrees) || !std::isfinite(summary.metresPerPixel))
        return {northDeviationDegrees(r, pi), metresPerPixel(r.maß)};
    if (summary.northDeviationDegrees == 0)
        summary.northDeviationDegrees = 0; // no negative zero
    return summary;
}

float scaleRatio(const CalibrationRecord& r, float pi)
{
    // k is the cosine of the latitude at pixel (0, 0); num and den are the squared ground lengths
    // of a step in x and a step in y.
    const double k = std::cos(r.B0 / 180 * double(pi));
    const double num = double(r.Bx) * r.Bx + double(r.Lx) * r.Lx * k * k;
    const double den = double(r.By) * r.By + double(r.Ly) * r.Ly * k * k;
    if (den == 0)
        return 0;
    return static_cast<float>(std::sqrt(num / den));
}

void deriveScaleAndAlpha(CalibrationRecord& r)
{
    // Squares and sum in single precision, the root in double.
    const float sum = r.Bx * r.Bx + r.By * r.By;
    // Example: Bx 0 and By -1e-5 give maß 1e-5.
    r.maß = static_cast<float>(std::sqrt(double(sum)));
    // atan2 keeps the sign kalibrechnen gave alpha and answers Lx = 0;
    // atan2(0, 0) is +0, so an uncalibrated record shows " 0".
    r.alpha = static_cast<float>(std::atan2(double(r.Ly), double(r.Lx)));
    if (r.alpha == 0)
        r.alpha = 0; // no negative zero
}

} // namespace karte::calibration
