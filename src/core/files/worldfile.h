#pragma once

#include "core/calibration/geotransform.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace karte {

// The six numbers of a world file, in the order of its lines. They describe
// the centre of image pixel (0, 0) and the step from pixel to pixel, in the
// units of the map's coordinate system (degrees for WGS 84).
struct WorldFileValues {
    double A = 1; // x step of a pixel column (longitude per pixel in x)
    double D = 0; // y step of a pixel column (latitude per pixel in x)
    double B = 0; // x step of a pixel row (longitude per pixel in y)
    double E = 1; // y step of a pixel row (latitude per pixel in y)
    double C = 0; // x of the centre of pixel (0, 0) (longitude)
    double F = 0; // y of the centre of pixel (0, 0) (latitude)
};

// Why a world file was or was not read.
enum class WorldFileStatus {
    Read,         // six numbers that make an invertible transform
    NoFile,       // not there, or it cannot be opened
    TooFewValues, // the file ends before the sixth number
    BadValue,     // an item is not a number ("." decimals only) or not finite
    Singular,     // A*E - B*D is zero: the pixels collapse onto a line
};

struct WorldFileReadResult {
    WorldFileStatus status = WorldFileStatus::NoFile;
    std::optional<WorldFileValues> values; // only when Read
    int line = 0; // 1-based line of the fault, or where the file ended; else 0
};

// What a coordinate system text or file says.
enum class CrsKind {
    None,  // no file, no text, or nothing that names a coordinate system
    Wgs84, // geographic WGS 84 in degrees (EPSG:4326 and its spellings)
    Other, // any other coordinate system, or one not recognised
};

// Where the world file's numbers stand.
enum class WorldFileUnits {
    Degrees,    // WGS 84 degrees: usable as a calibration
    OtherCrs,   // a coordinate system file beside it names another system
    OutOfRange, // no such file, and the image corners fall beyond
                // ±180° / ±90° (projected metres, most likely)
};

// The world file that lies beside a map (GDAL's format: one number a line,
// though any blanks and line ends separate them here) and the files that say
// its coordinate system.
namespace worldfile {

// Reads the six numbers; any text after them is ignored, as GDAL does. A
// UTF-8 byte order mark before the first is skipped.
WorldFileReadResult read(const QByteArray& bytes);

// Reads the world file at `path` (its first 64 KiB; a world file is some
// hundred bytes).
WorldFileReadResult readFile(const QString& path);

// The transform for pixel corners: L0 = C - A/2 - B/2, B0 = F - D/2 - E/2,
// Lx = A, Bx = D, Ly = B, By = E (computed as GDAL does, to the bit).
GeoTransform toGeoTransform(const WorldFileValues& values);

// The way back: the numbers for the centre of pixel (0, 0).
WorldFileValues fromGeoTransform(const GeoTransform& transform);

// Lenient reading of a coordinate system text: WKT 1 or 2 (GEOGCS["WGS 84",
// GEOGCS["GCS_WGS_1984", GEOGCRS["WGS 84", a datum named WGS 84 in any
// spelling), "EPSG:4326", "OGC:CRS84", its URNs, or a PROJ string
// "+proj=longlat +datum=WGS84" are Wgs84; projected, compound, local and
// unrecognised systems are Other; blank text is None.
CrsKind crsOfText(const QByteArray& text);

// The SRS of a GDAL side file (<PAMDataset><SRS>…</SRS></PAMDataset>); None
// when it has none or is no well-formed XML (GDAL then ignores it too).
CrsKind crsOfAuxXml(const QByteArray& bytes);

// The coordinate system files beside a map, as GDAL would take them: the
// .aux.xml when it names a system, else the .prj, else None. `path` (when
// given) is set to the file that decided, or emptied.
CrsKind crsBesideMap(const QString& mapPath, QString* path = nullptr);

// Whether the transform is in degrees over an image of width × height
// pixels. With a WGS 84 file beside the map the corners must be finite and
// within ±90° latitude (longitudes past ±180° occur where a map crosses the
// date line, and up to ±360° are taken); with none the corners must lie
// within ±180° / ±90°.
WorldFileUnits unitsOf(const GeoTransform& transform, CrsKind crs, int width, int height);

// The bytes of a world file: six lines, each number with 17 significant
// digits and "." as decimal point, CR LF.
QByteArray worldFileBytes(const GeoTransform& transform);

// The .prj beside the world file: the WKT of EPSG:4326 as GDAL writes it,
// on one line.
QByteArray prjBytes();

// GDAL's side file naming EPSG:4326, from which GDAL takes the coordinate
// system of a BMP, PNG or JPEG (it reads no .prj for those).
QByteArray auxXmlBytes();

// The same two files for another coordinate system, given as WKT on one
// line (MapGrid::wkt()): the .prj holds the text as it is, the side file
// holds it XML-escaped with GDAL's axis mapping for east, north.
QByteArray prjBytes(const QString& wkt);
QByteArray auxXmlBytes(const QString& wkt);

} // namespace worldfile
} // namespace karte
