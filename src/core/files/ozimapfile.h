#pragma once

#include "core/calibration/affinefit.h"
#include "core/files/calibrationfile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace karte {

// Why an OziExplorer .map file was or was not read.
enum class OziMapStatus {
    Read,               // WGS 84, Latitude/Longitude, at least two points
    NoFile,             // not there, or it cannot be opened
    NotOziMap,          // the first line is not the file's signature
    UnsupportedVersion, // a version other than 2.x (detail: the version)
    OtherDatum,         // a datum other than WGS 84 (detail: its name)
    OtherProjection,    // a projection other than Latitude/Longitude, or none
                        // (detail: its name, empty when none is given)
    BadPoint,           // a point with a value that is no number or out of range
    TooFewPoints,       // fewer than two usable points
};

struct OziMapReadResult {
    OziMapStatus status = OziMapStatus::NoFile;
    int line = 0;      // 1-based line of the fault; 0 when none
    QString detail;    // the version, datum or projection named in the file
    QString imageName; // the image's file name, without the folders before it
    // The usable points in file order (at most 30, as GDAL takes them);
    // only when status is Read.
    QList<ControlPoint> points;
    int imageWidth = 0, imageHeight = 0; // the file's IWH line; 0 when absent
};

// A calibration made from the points of a .map file.
struct OziCalibration {
    CalibrationValues values; // the fields of CalibrationRecord
    GeoTransform transform;   // the same calibration in double precision
};

// The OziExplorer .map file (version 2.x): a text file of a header, up to 30
// calibration points ("Point01,xy, x, y,in, deg, lat°, lat', N/S, lon°,
// lon', E/W, …") and moving-map lines. Reading takes maps in WGS 84 with the
// Latitude/Longitude projection; writing gives one with the four image
// corners as its points.
namespace ozimapfile {

// Reads the bytes of a .map file (CR LF, LF or CR line ends; text in UTF-8
// or Windows-1252). Blank points are passed over; a point whose degrees are
// blank takes its grid fields as longitude and latitude, as GDAL does for
// this projection. Points after the 30th usable one are ignored, as GDAL
// ignores them.
OziMapReadResult read(const QByteArray& bytes);

// Reads the file at `path` (its first 1 MiB; a .map file is some kilobytes).
OziMapReadResult readFile(const QString& path);

// The calibration from the points of a read file. Two points: the program's
// two-point model (calibration::compute with single-precision pi), the
// points as reference points 1 and 2. Three or more: the least-squares
// affine fit of all points (as GDAL's order-1 transformer gives for the same
// file), the two points farthest apart in the image as reference points 1
// and 2. Nullopt when the points allow no calibration (two points in one
// place or at the same degrees; all points on one line).
std::optional<OziCalibration> calibrationOf(const QList<ControlPoint>& points);

// The bytes of a .map file for the image `imageFileName` (a file name, no
// folder) of width × height pixels: version 2.2, WGS 84, Latitude/Longitude
// with its "Projection Setup" line, the forward transform of the four image
// corners as Point01 .. Point04 (Point05 .. Point30 blank), the same corners
// as the moving-map border (MMPXY, MMPLL), MM1B in metres per pixel, IWH
// with the size; CR LF; the file name in UTF-8 (ASCII names are the same in
// Windows-1252).
QByteArray mapFileBytes(const GeoTransform& transform, const QString& imageFileName, int width, int height);

} // namespace ozimapfile
} // namespace karte
