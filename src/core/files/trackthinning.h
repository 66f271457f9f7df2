#pragma once

#include <QStringList>

#include "core/state/tables.h"

#include <cstdint>
#include <vector>

namespace karte {

// A run of track points, drawn as one line: latitude and longitude in
// degrees. In the track table consecutive runs are separated by a segment
// break (latitude 0, longitude 0).
using TrackRun = std::vector<TrackPoint>;

// What thinning did to a track.
struct TrackThinning {
    int64_t mergedPoints = 0;     // points dropped from the runs that were kept
    int64_t droppedRuns = 0;      // trailing runs left out whole (see thinTrack)
    int64_t droppedRunPoints = 0; // the points of those runs
    double tolerance = 0;         // metres: the Douglas–Peucker tolerance used; 0 when nothing was merged
};

// The table entries the runs take: their points plus one break between
// consecutive runs. Empty runs take nothing.
int64_t trackEntries(const std::vector<TrackRun>& runs);

// Makes the runs fit into `capacity` table entries (breaks included), keeping
// the drawn line as it is where it can. Empty runs are removed first; a track
// that fits is left as it is. Otherwise the first and last point of every run
// stay, and the other points are dropped by Douglas–Peucker with the smallest
// tolerance, common to all runs, whose result fits: a point survives when it
// lies more than the tolerance from the chord that the algorithm compares it
// with. Ties at that tolerance all go, so the result may be a few entries
// short of `capacity`.
//
// Distances are in metres in a local equirectangular projection per run
// (x = R·Δλ·cos φm, y = R·Δφ with R = 6371008.8 m, φm the run's mean latitude,
// longitude differences taken across the antimeridian the short way), and a
// point's distance is to the chord as a segment, not as an infinite line.
// Each point's significance is found once, so the work is O(n log n) for
// ordinary tracks; on a run shaped so that the algorithm would need quadratic
// time the remaining spans are split at their middle instead.
//
// When even the first and last points of all runs with their breaks do not
// fit, whole runs are left out from the end until they do, and the others are
// thinned as above.
TrackThinning thinTrack(std::vector<TrackRun>& runs, int capacity);

// Writes the runs into `table` as entries 1 .. count, with a break between
// consecutive runs; empty runs are passed over. Stops at the table's
// capacity, so runs that do not fit are cut (thin them first).
void storeTrack(const std::vector<TrackRun>& runs, TrackTable& table);

// What had to give way for a file to fit the track and waypoint tables.
struct TrackCuts {
    int64_t mergedPoints = 0;     // track points dropped by thinning
    int64_t droppedRuns = 0;      // trailing runs left out whole
    int64_t droppedRunPoints = 0; // the points of those runs
    int64_t waypointsLeftOut = 0; // waypoints beyond the table's capacity
};

// The German sentences that tell of the cuts, one a line; empty for none.
QStringList trackCutsMessages(const TrackCuts& cuts);

} // namespace karte
