#pragma once

#include "core/state/calibrationrecord.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace karte {

struct ProgramState;

// What "Rückgängig" can take back, newest last: assignments of a position
// to a summit and the setting of a reference point. Each entry keeps the
// values from before the change.
class EditHistory {
public:
    enum class Kind { Assignment, Calibration };

    // What undo() took back; `index` is the summit's table index for an
    // assignment.
    struct Undone {
        Kind kind;
        int index = -1;
    };

    // Before summit `index` gets a new position: its values now.
    void recordAssignment(int index, double GIPFELOST, double GIPFELNORD, int16_t POSFEHLER);
    // Before a reference point is set: the whole calibration now.
    void recordCalibration(const CalibrationRecord& before);

    bool canUndo() const { return !_entries.empty(); }

    // Restores the values of the newest entry in `state` and tells the
    // windows as after the change itself (summitAssigned, or
    // calibrationComputed). nullopt when there is nothing to take back, or
    // the entry's summit is no longer in the table.
    std::optional<Undone> undo(ProgramState& state);

    // A new summit list or a new map: the entries of that kind name values
    // that are gone.
    void forget(Kind kind);

private:
    struct Entry {
        Kind kind;
        int index = -1;
        double GIPFELOST = 0;
        double GIPFELNORD = 0;
        int16_t POSFEHLER = 0;
        CalibrationRecord calibration;
    };
    std::vector<Entry> _entries;
};

} // namespace karte
