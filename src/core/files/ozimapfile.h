#pragma once

#include "core/calibration/affinefit.h"
#include "core/calibration/mapgrid.h"
#include "core/files/calibrationfile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace karte {

class FullCalibration;

// Why an OziExplorer .map file was or was not read.
enum class OziMapStatus {
    Read,               // WGS 84, one of the projections below, at least two points
    NoFile,             // not there, or it cannot be opened
    NotOziMap,          // the first line is not the file's signature
    UnsupportedVersion, // a version other than 2.x (detail: the version)
    OtherDatum,         // a datum other than WGS 84 (detail: its name)
    OtherProjection,    // a projection other than Latitude/Longitude, UTM or
                        // Transverse Mercator, or none (detail: its name,
                        // empty when none is given)
    BadPoint,           // a point with a value that is no number or out of range
    TooFewPoints,       // fewer than two usable points
    BadProjectionSetup, // Transverse Mercator without the five numbers of its
                        // "Projection Setup" line (line 0 when there is none)
};

// The projections read.
enum class OziProjection {
    LatitudeLongitude, // "Latitude/Longitude": points in degrees
    Utm,               // "(UTM) Universal Transverse Mercator": zone and
                       // hemisphere on the point lines
    TransverseMercator // "Transverse Mercator" with its "Projection Setup"
};

// The "Projection Setup" of a Transverse Mercator map: degrees and metres.
struct OziTransverseMercator {
    double latitudeOfOrigin = 0;
    double centralMeridian = 0;
    double scale = 1;
    double falseEasting = 0;
    double falseNorthing = 0;
};

// A point of a map in UTM or Transverse Mercator: its image position and
// either its degrees or its grid coordinates (easting, northing in metres),
// with the UTM zone (0 when the line names none) and hemisphere of the line.
struct OziGridPoint {
    ImagePoint pixel;
    std::optional<GeoPoint> degrees; // when the line gives degrees; they win over the grid fields
    GridPoint grid;
    int zone = 0;
    bool south = false;
};

struct OziMapReadResult {
    OziMapStatus status = OziMapStatus::NoFile;
    int line = 0;      // 1-based line of the fault; 0 when none
    QString detail;    // the version, datum or projection named in the file
    QString imageName; // the image's file name, without the folders before it
    OziProjection projection = OziProjection::LatitudeLongitude;
    OziTransverseMercator setup; // TransverseMercator only
    // The usable points in file order (at most 30, as GDAL takes them);
    // only when status is Read: `points` for Latitude/Longitude,
    // `gridPoints` for UTM and Transverse Mercator.
    QList<ControlPoint> points;
    QList<OziGridPoint> gridPoints;
    int imageWidth = 0, imageHeight = 0; // the file's IWH line; 0 when absent
};

// A calibration made from the points of a .map file.
struct OziCalibration {
    CalibrationValues values; // the fields of CalibrationRecord
    GeoTransform transform;   // the same calibration in double precision
};

// The OziExplorer .map file (version 2.x): a text file of a header, up to 30
// calibration points ("Point01,xy, x, y,in, deg, lat°, lat', N/S, lon°,
// lon', E/W, grid, zone, easting, northing, N/S") and moving-map lines.
// Reading takes maps in WGS 84 with the Latitude/Longitude, UTM or
// Transverse Mercator projection; writing gives one with the four image
// corners as its points, or a calibration in the map's grid with all its
// reference points.
namespace ozimapfile {

// Reads the bytes of a .map file (CR LF, LF or CR line ends; text in UTF-8
// or Windows-1252). Blank points are passed over; a point whose degrees are
// blank takes its grid fields: as longitude and latitude in decimal degrees
// for Latitude/Longitude, as GDAL does, else as easting and northing.
// Points after the 30th usable one are ignored, as GDAL ignores them.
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

// The calibration in the map's grid from a read file in UTM or Transverse
// Mercator: the UTM zone that most points name (else the zone of the first
// point's degrees); a Transverse Mercator setup is taken
// when it is a UTM zone's (latitude of origin 0, central meridian of a zone,
// scale 0.9996, false easting 500 000 m, false northing 0 or 10 000 000 m).
// The points in that grid (degrees, or grid coordinates of another zone,
// converted by PROJ), Helmert for two points, affine from three. Null with a
// German reason in `error` when the setup is no UTM zone or the fit is not
// usable; null for a file in Latitude/Longitude.
std::shared_ptr<const FullCalibration> fullCalibrationOf(const OziMapReadResult& read, QString* error = nullptr);

// The bytes of a .map file for the image `imageFileName` (a file name, no
// folder) of width × height pixels: version 2.2, WGS 84, Latitude/Longitude
// with its "Projection Setup" line, the forward transform of the four image
// corners as Point01 .. Point04 (Point05 .. Point30 blank), the same corners
// as the moving-map border (MMPXY, MMPLL), MM1B in metres per pixel, IWH
// with the size; CR LF; the file name in UTF-8 (ASCII names are the same in
// Windows-1252).
QByteArray mapFileBytes(const GeoTransform& transform, const QString& imageFileName, int width, int height);

// The same for a calibration in the map's grid: in a UTM grid "Transverse
// Mercator" with the zone's "Projection Setup" (central meridian, scale
// 0.9996, false easting 500 000 m, false northing 0 or 10 000 000 m), in any
// other grid Latitude/Longitude; as points every switched-on reference point
// (at most 30) with its degrees, and in UTM its easting and northing too;
// the moving-map border from the full transform of the image corners.
// Image pixels are written with up to three decimals. `bestAffine` (degrees)
// gives the ground scale line.
QByteArray mapFileBytes(const FullCalibration& calibration, const GeoTransform& bestAffine,
                        const QString& imageFileName, int width, int height);

} // namespace ozimapfile
} // namespace karte
