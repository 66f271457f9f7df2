#pragma once

#include "core/state/calibrationrecord.h"
#include "core/state/changesignals.h"
#include "core/state/edithistory.h"
#include "core/state/tables.h"

#include <QString>

#include <cstdint>

namespace karte {

// The state of the map display. The image and its path live in the main
// window (Pic1 and the label lblkdatei, whose text is the only record of the
// path); the models need only zoom and scroll positions.
struct MapView {
    float z = 1;        // zoom factor: canvas pixels per image pixel
    // Image pixels; 32 bits, since a map wider than a scroll bar's 32767
    // steps is scrolled in steps of 2, 4, ... pixels and must stay exact.
    int32_t sx = 0;     // image column at the canvas's left edge
    int32_t sy = 0;     // image row at the canvas's top edge
    // The loaded map's size in image pixels (0 without a map): the extent
    // over which a calibration's best affine in degrees is fitted.
    int32_t mapWidth = 0;
    int32_t mapHeight = 0;
};

// The last map point picked with the mouse, image pixels.
struct MarkedPoint {
    float x = 0;
    float y = 0;
};

// The one program-wide state all windows read and write.
struct ProgramState {
    float pi = 0; // single-precision pi, set at start-up
    MapView mapView;
    MarkedPoint markedPoint;
    CalibrationRecord calibration;
    SummitTable summits;
    TrackTable track;
    WaypointTable waypoints;

    // What "Rückgängig" can take back.
    EditHistory history;
    // Windows connect here to hear of changes to the state above.
    ChangeSignals changes;

    // Start-up values: pi, zoom 1, the identity calibration with maß and
    // alpha 0, empty tables.
    ProgramState();
};

// 4 * atan(1) formed in double and stored in single (3.1415927).
float singlePi();

} // namespace karte
