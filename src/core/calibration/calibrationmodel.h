#pragma once

#include "core/state/points.h"
#include "core/state/programstate.h"

#include <cstdint>
#include <optional>

namespace karte {

// The two-point calibration: every computation on CalibrationRecord, and
// every transform between image pixels and degrees.
namespace calibration {

// The metre's definition: 10 000 000 m from the equator to the pole.
inline constexpr double metresPer90Degrees = 10000000.0;

// A whole image pixel, as the overlay places geographic points.
struct ImagePixel {
    int32_t x = 0;
    int32_t y = 0;
};

// Identity coefficients and zero reference points; maß and alpha unchanged.
void resetToIdentity(CalibrationRecord& record);

// Sets reference point k (1 or 2) at image pixel (x, y) with the typed
// longitude and latitude (degrees), clears it again when it shares a column
// or row with the other point or both its degrees, then runs kalibrechnen.
void setReferencePoint(ProgramState& state, int k, float x, float y, double longitude, double latitude);

// Recomputes maß, alpha and the six coefficients when both points are set
// (cx1 and cx2 non-zero); then tells the windows (calibrationComputed).
// Returns whether it computed.
bool kalibrechnen(ProgramState& state);

// The computation alone, without telling the windows.
bool compute(CalibrationRecord& record, float pi);

// Whether the map counts as calibrated: not while both offsets are 0.
bool isCalibrated(const CalibrationRecord& record);

// Whether the overlay can place summits and the track: Lx not 0, the
// single-precision determinant not 0 and a positive scale.
bool placesSummits(const CalibrationRecord& record);

// Image pixel (x, y) to degrees, in double.
GeoPoint forward(const CalibrationRecord& record, double x, double y);

// Degrees to image pixels in double; nullopt where the determinant is 0.
std::optional<ImagePoint> inverse(const CalibrationRecord& record, double longitude, double latitude);

// Degrees to the whole image pixel, as the overlay draws: the determinant
// formed from single-precision products, the quotients rounded half to
// even. nullopt where that determinant is 0.
std::optional<ImagePixel> inverseToPixel(const CalibrationRecord& record, double longitude, double latitude);

// Metres per image pixel for a scale in degrees of latitude per pixel.
float metresPerPixel(float maß);

// sqrt(Bx² + By²), degrees of latitude per image pixel.
float groundScale(const CalibrationRecord& record);

// alpha in degrees, with the program's single-precision pi.
float northDeviationDegrees(const CalibrationRecord& record, float pi);

// North deviation (degrees) and ground scale (metres per image pixel) as
// the window's summary shows them: of the two-point calibration, maß and
// alpha as computed; of a full calibration, at the map's centre (width ×
// height image pixels): the angle of the image's x axis to east and the
// mean length of a pixel step on the WGS 84 ellipsoid.
struct ScaleSummary {
    float northDeviationDegrees = 0;
    float metresPerPixel = 0;
};
ScaleSummary scaleSummary(const CalibrationRecord& record, float pi, double width, double height);

// Ground length of a pixel step in x over that of a step in y; 0 where the
// denominator is 0.
float scaleRatio(const CalibrationRecord& record, float pi);

// maß and alpha derived from the coefficients, as after reading a
// calibration file: maß = sqrt(Bx² + By²), alpha = atan2(Ly, Lx), which is
// the alpha kalibrechnen computed, with its sign.
void deriveScaleAndAlpha(CalibrationRecord& record);

} // namespace calibration
} // namespace karte
