#pragma once

#include <memory>

namespace karte {

class FullCalibration;

// The calibration of the loaded map. Forward transform for image pixel
// (x, y): longitude = L0 + Lx*x + Ly*y, latitude = B0 + Bx*x + By*y.
struct CalibrationRecord {
    float cx1 = 0, cy1 = 0;       // reference point 1, image pixels
    double Lgrd1 = 0, Bgrd1 = 0;  // reference point 1, degrees east / north
    float cx2 = 0, cy2 = 0;       // reference point 2, image pixels
    double Lgrd2 = 0, Bgrd2 = 0;  // reference point 2, degrees east / north
    double L0 = 0;                // longitude at image (0, 0)
    float Lx = 1, Ly = 0;         // longitude per pixel step in x, y
    double B0 = 0;                // latitude at image (0, 0)
    float Bx = 0, By = 1;         // latitude per pixel step in x, y
    float maß = 0;                // degrees of latitude per image pixel
    float alpha = 0;              // north deviation, radians

    // A calibration taken from another program's file (a world file, an
    // OziExplorer .map) keeps its four steps in double as well, so that the
    // read-out agrees with what that program reads from the file. Every
    // calibration computed or read here clears it; the fields above stay
    // what the calibration file holds.
    bool exactSteps = false;
    double exactLx = 0, exactLy = 0, exactBx = 0, exactBy = 0;

    // A calibration in the map's grid or from more than two reference
    // points; null for the two-point calibration. When set, every transform
    // between pixels and degrees goes through it, points 1 and 2 above are
    // its first two points, and the coefficients above are its best affine
    // in degrees (for the calibration file and the dialogs that show six
    // numbers). Immutable: a change makes a new one.
    std::shared_ptr<const FullCalibration> full;
};

} // namespace karte
