#pragma once

#include "core/calibration/fullcalibration.h"
#include "core/state/programstate.h"

#include <QString>

namespace karte {

// The reference points of the calibration in force, as "Passpunkte" lists
// and changes them. Points 1 and 2 of the calibration record are always the
// first two points; the two-point calibration in the geographic plane stays
// the record's own kalibrechnen.
namespace controlpoints {

// The calibration in force as grid, fit and points: the full calibration
// when there is one, else points 1 and 2 of the record (those set) in the
// geographic grid with Helmert.
FullCalibration current(const CalibrationRecord& record);

// Whether a calibration is the two-point one of kalibrechnen: the
// geographic grid, Helmert, exactly two points, both switched on.
bool isTwoPoint(const FullCalibration& calibration);

// Puts `calibration` in force, as one step that "Rückgängig" takes back:
// the two-point one through kalibrechnen (the record alone, as the dialogs
// set it), any other as the record's full calibration with points 1 and 2
// and the best affine in degrees over the map (state.mapView.mapWidth ×
// mapHeight) in the record's fields. Tells the windows (calibrationComputed,
// then referencePointsFitted).
// When the fit is not usable nothing changes and the German reason is
// returned; an empty text means it is in force.
QString apply(ProgramState& state, const FullCalibration& calibration);

// After "1. / 2. Kalibrierpunkt setzen" changed point k (1 or 2) of a record
// that holds a full calibration: the same point in it, refitted. False (and
// nothing changed) when the refit is not usable.
bool replacePoint(ProgramState& state, int k, ImagePoint pixel, GeoPoint degrees);

} // namespace controlpoints
} // namespace karte
