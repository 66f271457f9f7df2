#pragma once

#include "core/state/tables.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;

namespace karte {

// GPX files as GPS devices and apps write them (GPX 1.1, 1.0, or any other
// or no version attribute): reading gives a track and waypoints in the
// tables the track file fills; writing turns the summit list into GPX 1.1
// waypoints.

// Why a GPX file was or was not read.
enum class GpxReadStatus {
    Read,         // read to the end of the gpx element; the tables hold it
    CannotOpen,   // the file is missing or cannot be opened
    NotXml,       // not well-formed XML (syntax, an undeclared entity, bytes not in the encoding)
    NotGpx,       // well-formed as far as read, but the root element is not "gpx", or there is none
    BrokenOff,    // the file ends inside the gpx element
    Refused,      // XML that GPX never needs and that could exhaust time or memory; see refusal
};

// Why a file was refused.
enum class GpxRefusal {
    None,
    DocumentType,   // a document type declaration (<!DOCTYPE …>): no entity is ever declared or expanded
    LongProlog,     // more than 64 KiB before the root element
    ManyAttributes, // a start tag with more than 256 attributes
    Encoding,       // a declared encoding whose markup characters may not be ASCII (UTF-7, EBCDIC, …)
};

// The outcome of reading a GPX file. The tables are new ones, filled only
// when status is Read: the caller replaces its own tables with them then,
// and keeps its own otherwise.
struct GpxReadResult {
    GpxReadStatus status = GpxReadStatus::CannotOpen;
    GpxRefusal refusal = GpxRefusal::None;
    // 1-based line of the fault; 0 when read. For bytes that are not in the
    // file's encoding, the line where the parser's block of input (8 KiB)
    // holding them begins.
    int64_t line = 0;

    // Entries 1 .. count: every trkseg and every rte in file order is a run
    // of points, with a segment break (latitude 0, longitude 0) between
    // consecutive runs; empty runs give nothing. Thinned to fit (see
    // thinTrack) when the file has more than the table takes.
    TrackTable track;
    // Entries 1 .. count, every wpt in file order up to the table's
    // capacity: name from <name>, note from <cmt>, else <desc>; texts with
    // their white space runs made single blanks.
    WaypointTable waypoints;

    // Track points, route points and waypoints passed over because lat or
    // lon is missing, not a number, or outside ±90 / ±180 degrees, and track
    // and route points at exactly 0, 0 (they would read as a segment break).
    int64_t skippedPoints = 0;
    int64_t mergedPoints = 0;      // track and route points dropped by thinning
    int64_t droppedRuns = 0;       // trailing runs left out whole (their ends alone did not fit)
    int64_t droppedRunPoints = 0;  // the points of those runs
    int64_t waypointsLeftOut = 0;  // good waypoints beyond the table's 1200
    QString detail;                // the parser's own (English) words on a fault, for logs
};

// Reads the GPX file at `path`.
GpxReadResult readGpx(const QString& path);

// The same from an open device, from its current position. The file is
// streamed: memory holds the points read so far, not the file.
GpxReadResult readGpx(QIODevice& device);

// A short German message on the outcome, naming `path` as given: for a
// fault, what is wrong and the line («Die GPX-Datei „…“ ist unlesbar
// (Zeile 12).»); for a file that was read, what was merged, skipped or left
// out, one sentence each. Empty when a file was read in full.
QString gpxReadMessage(const GpxReadResult& result, const QString& path);

// The GPX 1.1 file of the summit list, UTF-8: one <wpt> per summit whose
// GIPFELOST is not 0, in table order, with lat and lon to 9 decimals;
// <name> the German name, else the Czech; <cmt> area, sub-area and summit
// number, those not empty, joined by " / " («Kreuzberg / Nordkamm / 12»);
// <desc> the Czech name when there is a German one too; <type> the TYP
// text. Empty texts give no element. A summit whose position is no place on
// earth (latitude beyond ±90, longitude beyond ±180) is left out, as is any
// character that XML cannot hold.
QByteArray gpxBytes(const SummitTable& table);

// The summits gpxBytes leaves out for their position although GIPFELOST is not 0.
int unplaceableSummits(const SummitTable& table);

// Saves gpxBytes(table) at `path`, replacing the file there only once all
// bytes are written. On failure the old file stays as it was, and `error`
// says why.
bool writeGpx(const SummitTable& table, const QString& path, QString* error = nullptr);

// The German message for a failed save of the summit list as GPX at `path`.
QString gpxWriteFailedMessage(const QString& path);

} // namespace karte
