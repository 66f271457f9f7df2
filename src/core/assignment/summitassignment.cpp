/*
 * Moves one summit of the shared ProgramState to new degrees and error, recording its old values
 * first and then signalling summitAssigned.
 */
#include "core/assignment/summitassignment.h"

namespace karte::assignment {

bool assign(ProgramState& state, int index, double latitude, double longitude, int16_t error)
{
    if (index < 0 || index >= state.summits.count)
        return false;
    Summit& summit = state.summits.entries[static_cast<size_t>(index)];
    // Recorded before the writes below, so the history keeps the values being replaced.
    state.history.recordAssignment(index, summit.GIPFELOST, summit.GIPFELNORD, summit.POSFEHLER);
    summit.GIPFELNORD = latitude;
    summit.GIPFELOST = longitude;
    summit.POSFEHLER = error;
    emit state.changes.summitAssigned(index);
    return true;
}

} // namespace karte::assignment
