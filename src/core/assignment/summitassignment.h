#pragma once

#include "core/state/programstate.h"

#include <cstdint>

namespace karte::assignment {

// Gives summit `index` a new position (degrees) and position error (metres),
// keeping the old values for "Rückgängig", and tells the windows
// (summitAssigned). False, and nothing changed, when the index names no
// summit of the table.
bool assign(ProgramState& state, int index, double latitude, double longitude, int16_t error);

} // namespace karte::assignment
