#pragma once

#include "core/overlay/canvas.h"
#include "core/state/programstate.h"
#include "core/view/viewport.h"

namespace karte {

// Draws the overlay (reference crosses, summits, track, waypoints) onto the
// canvas, which shows image point (sx + X / z, sy + Y / z) at canvas pixel
// (X, Y) with z, sx, sy from state.mapView.
// `box` receives the geographic bounds of the visible part, rewritten before
// any point is tested against them.
void geinmalen(const ProgramState& state, Canvas& canvas, VisibleGeoBox& box);

} // namespace karte
