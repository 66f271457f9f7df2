/*
 * Keeps a stack of undo entries, each holding a summit's earlier position and error or a whole
 * earlier calibration. The record methods push onto it; undo pops the newest, writes its values
 * back into the program state and emits the signal the original change sent.
 */
#include "core/state/edithistory.h"

#include "core/state/programstate.h"

#include <algorithm>

namespace karte {

void EditHistory::recordAssignment(int index, double GIPFELOST, double GIPFELNORD, int16_t POSFEHLER)
{
    Entry entry{Kind::Assignment, index, GIPFELOST, GIPFELNORD, POSFEHLER, {}};
    _entries.push_back(entry);
}

void EditHistory::recordCalibration(const CalibrationRecord& before)
{
    Entry entry{Kind::Calibration, -1, 0, 0, 0, before};
    _entries.push_back(entry);
}

std::optional<EditHistory::Undone> EditHistory::undo(ProgramState& state)
{
    if (_entries.empty())
        return std::nullopt;
    // Copied before pop_back, which destroys the back element.
    const Entry entry = _entries.back();
    _entries.pop_back();
    if (entry.kind == Kind::Calibration) {
        // The assignment also restores the earlier full calibration pointer.
        state.calibration = entry.calibration;
        emit state.changes.calibrationComputed();
        return Undone{Kind::Calibration, -1};
    }
    // The table may have shrunk since recording; the entry is dropped anyway, so the next undo
    // reaches the one below.
    if (entry.index < 0 || entry.index >= state.summits.count)
        return std::nullopt;
    Summit& summit = state.summits.entries[static_cast<size_t>(entry.index)];
    summit.GIPFELOST = entry.GIPFELOST;
    summit.GIPFELNORD = entry.GIPFELNORD;
    summit.POSFEHLER = entry.POSFEHLER;
    emit state.changes.summitAssigned(entry.index);
    return Undone{Kind::Assignment, entry.index};
}

void EditHistory::forget(Kind kind)
{
    // Erase-remove keeps the order of the remaining entries, so undo still goes newest first.
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(), [kind](const Entry& e) { return e.kind == kind; }),
                   _entries.end());
}

} // namespace karte
