#pragma once

#include "core/state/programstate.h"


namespace karte::test {

// Whether some window listens for the end of kalibrechnen.
inline bool listensToCalibration(const ProgramState& state)
{
    return state.changes.calibrationWatched();
}

} // namespace karte::test
