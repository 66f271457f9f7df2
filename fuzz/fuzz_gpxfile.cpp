// The GPX reader as "GPX-Datei laden" uses it, on bytes through a QBuffer;
// what it reads is then saved as a summit list's GPX and read back. Inputs
// of a few kilobytes never fill the track table, so the track read is
// thinned again to half its size to put the thinning to the fuzzed points.
#include "fuzzsupport.h"

#include "core/files/gpxfile.h"
#include "core/files/trackthinning.h"
#include "core/state/tables.h"

#include <QBuffer>

#include <cmath>

using namespace karte;

namespace {

// True only when the latitude is within ±90 and the longitude within ±180, bounds included; a NaN
// coordinate fails both comparisons and so counts as off the earth.
bool onEarth(double latitude, double longitude)
{
    return std::abs(latitude) <= 90 && std::abs(longitude) <= 180;
}

// What the writer keeps of a text and the reader makes of it.
QString afterRoundTrip(const QString& text)
{
    QString kept;
    // Copies the characters that XML text can carry: whole surrogate pairs, tab, newline, carriage
    // return and everything from U+0020 up, except lone surrogates, U+FFFE and U+FFFF.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A high surrogate followed by a low one is kept as a pair, and i is advanced past the low
        // half.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            kept += text[i];
            kept += text[++i];
        } else if (!text[i].isSurrogate() && u != 0xFFFE && u != 0xFFFF && (u >= 0x20 || u == '\t' || u == '\n' || u == '\r')) {
            kept += text[i];
        }
    }
    return kept.simplified();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer buffer;
    // The fuzzed bytes are copied into the buffer, so readGpx reads them through a QIODevice as it
    // would read a file.
    buffer.setData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    buffer.open(QIODevice::ReadOnly);
    const GpxReadResult result = readGpx(buffer);
    const TrackTable& track = result.track;
    const WaypointTable& waypoints = result.waypoints;

    // Both tables keep one more slot than their capacity; the rows checked below run from 1 to
    // count, and the check at i - 1 reads slot 0.
    if (track.entries.size() != size_t(TrackTable::capacity) + 1
        || waypoints.entries.size() != size_t(WaypointTable::capacity) + 1)
        fuzz::fail("a table's capacity changed");
    if (result.skippedPoints < 0 || result.mergedPoints < 0 || result.droppedRuns < 0 || result.droppedRunPoints < 0
        || result.waypointsLeftOut < 0)
        fuzz::fail("a negative count");
    // A refused file must leave both tables empty and report a line of 1 or more with a message
    // that is not empty; "f.gpx" only names the file inside that message.
    if (result.status != GpxReadStatus::Read) {
        if (track.count != 0 || waypoints.count != 0)
            fuzz::fail("a refused file left entries in the tables");
        if (result.line < 1)
            fuzz::fail("a fault without its line");
        if (gpxReadMessage(result, QStringLiteral("f.gpx")).isEmpty())
            fuzz::fail("a fault without a message");
        return 0;
    }

    if (track.count < 0 || track.count > TrackTable::capacity || waypoints.count < 0
        || waypoints.count > WaypointTable::capacity)
        fuzz::fail("a count outside its table");
    for (int i = 1; i <= track.count; ++i) {
        const TrackPoint& p = track.entries[size_t(i)];
        if (!onEarth(p.latitude, p.longitude))
            fuzz::fail("a track point that is no place on earth");
        // A point at exactly (0, 0) marks a break between track segments. A break may not come
        // first or last, and two breaks may not follow each other.
        const bool isBreak = p.latitude == 0 && p.longitude == 0;
        if (isBreak && (i == 1 || i == track.count))
            fuzz::fail("a segment break at an end of the track");
        if (isBreak && track.entries[size_t(i - 1)].latitude == 0 && track.entries[size_t(i - 1)].longitude == 0)
            fuzz::fail("two segment breaks in a row");
    }
    for (int i = 1; i <= waypoints.count; ++i) {
        const Waypoint& w = waypoints.entries[size_t(i)];
        if (!onEarth(w.latitude, w.longitude))
            fuzz::fail("a waypoint that is no place on earth");
        if (w.name.contains(u'\n') || w.note.contains(u'\n'))
            fuzz::fail("a waypoint text of more than one line");
    }
    // Waypoints may be reported as left out only when the table is full.
    if (waypoints.count < WaypointTable::capacity && result.waypointsLeftOut > 0)
        fuzz::fail("waypoints left out of a table with room");

    if (track.count > 0) {
        // The first run starts empty and each break opens a new one, so k breaks give k + 1 runs.
        // The break rules above keep every run non-empty, which front() and back() below rely on.
        std::vector<TrackRun> runs(1);
        for (int i = 1; i <= track.count; ++i) {
            const TrackPoint& p = track.entries[size_t(i)];
            if (p.latitude == 0 && p.longitude == 0)
                runs.emplace_back();
            else
                runs.back().push_back(p);
        }
        const std::vector<TrackRun> original = runs;
        // Half the entries read; for example, 101 entries leave room for 50, and a single point
        // leaves room for 0.
        const int capacity = track.count / 2;
        const TrackThinning thinning = thinTrack(runs, capacity);
        if (trackEntries(runs) > capacity)
            fuzz::fail("a thinned track does not fit");
        int64_t pointsBefore = 0;
        int64_t pointsAfter = 0;
        for (const TrackRun& run : original)
            pointsBefore += int64_t(run.size());
        for (size_t r = 0; r < runs.size(); ++r) {
            pointsAfter += int64_t(runs[r].size());
            // Each run kept by the thinning must keep its first latitude and its last longitude.
            if (runs[r].front().latitude != original[r].front().latitude
                || runs[r].back().longitude != original[r].back().longitude)
                fuzz::fail("thinning moved the end of a run");
        }
        // For example, 3 runs of 120 points thinned to 2 runs of 40, with 70 points merged and one
        // run of 10 dropped, give 120 - 40 = 70 + 10 and 2 + 1 = 3.
        if (pointsBefore - pointsAfter != thinning.mergedPoints + thinning.droppedRunPoints
            || int64_t(runs.size()) + thinning.droppedRuns != int64_t(original.size()))
            fuzz::fail("thinning miscounted");
        // Written as a negation so that a NaN tolerance fails too.
        if (!(thinning.tolerance >= 0))
            fuzz::fail("a thinning tolerance that is not a distance");
    }

    // The waypoints as summits, saved as GPX and read back: the same places and names.
    SummitTable summits;
    // Only waypoints with a longitude other than 0 are expected back from gpxBytes, in their
    // order. Their indices in the waypoint table are recorded here; the summit table is filled
    // from slot 0.
    std::vector<int> written;
    for (int i = 1; i <= waypoints.count; ++i) {
        const Waypoint& w = waypoints.entries[size_t(i)];
        Summit& s = summits.entries[size_t(summits.count++)];
        s.GIPFELNAME_D = w.name;
        s.GIPFELNAME_CZ = w.note;
        s.GIPFELOST = w.longitude;
        s.GIPFELNORD = w.latitude;
        if (w.longitude != 0)
            written.push_back(i);
    }
    QByteArray bytes = gpxBytes(summits);
    QBuffer again(&bytes);
    again.open(QIODevice::ReadOnly);
    const GpxReadResult back = readGpx(again);
    // The saved list must read cleanly, with exactly one waypoint for each summit expected to be
    // written and no skipped points.
    if (back.status != GpxReadStatus::Read || back.waypoints.count != int(written.size()) || back.skippedPoints != 0)
        fuzz::fail("a saved summit list does not read back");
    for (size_t k = 0; k < written.size(); ++k) {
        const Waypoint& before = waypoints.entries[size_t(written[k])];
        const Waypoint& after = back.waypoints.entries[k + 1];
        // Positions must come back within 1e-9 degrees.
        if (std::abs(before.latitude - after.latitude) > 1e-9 || std::abs(before.longitude - after.longitude) > 1e-9)
            fuzz::fail("a saved position moved");
        const QString name = afterRoundTrip(before.name.isEmpty() ? before.note : before.name);
        if (after.name != name)
            fuzz::fail("a saved name changed");
    }
    return 0;
}
