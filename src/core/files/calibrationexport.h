#pragma once

#include "core/calibration/geotransform.h"

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace karte {

class FullCalibration;

// One file of an export: where it went and whether it was written.
struct ExportedFile {
    QString path;
    bool written = false;
    QString error; // why not, when not written
    // What the user should know of a file written (German, one sentence),
    // e.g. that it holds an approximation of the calibration; else empty.
    QString note;
};

// "Kalibrierung exportieren" below the window: the files beside a map that
// let GIS programs (QGIS, GDAL) and readers of OziExplorer files place it.
namespace calibrationexport {

// Whether the calibration can be exported for a map of this size: the record
// is calibrated, its transform invertible and every image corner at finite
// degrees within ±90° latitude and ±360° longitude; for a record with a
// calibration in the map's grid also gridAffine() over the image.
bool canExport(const GeoTransform& transform, const QSize& imageSize);
bool canExport(const CalibrationRecord& record, const QSize& imageSize);

// The affine transform image pixel -> the calibration's grid (east = L0 +
// Lx*x + Ly*y, north = B0 + Bx*x + By*y, in the grid's units: metres, or
// degrees for the geographic grid) that a world file holds: exact for a
// Helmert or affine fit, the least-squares best affine over the image of
// width × height pixels for a polynomial one; with the largest ground
// distance (metres, geodesic) between it and the full calibration over the
// image. Nullopt when the calibration is not usable or the image empty.
struct GridAffine {
    GeoTransform transform; // in grid units, not degrees unless the grid is geographic
    double worstMetres = 0;
};
std::optional<GridAffine> gridAffine(const FullCalibration& calibration, const QSize& imageSize);

// Writes beside the map at `mapPath`, each file atomically and each
// attempted whatever became of the others, in this order:
//  - the world file: the one GDAL reads first when one is there already
//    (karte.jgw before karte.wld, so that ours is the one it reads), else
//    karte.wld;
//  - karte.prj, the WKT of WGS 84;
//  - karte.<ext>.aux.xml naming EPSG:4326;
//  - karte.map, the OziExplorer file with the image corners as its points.
// A record with a calibration in the map's grid (`full`) writes the world
// file as gridAffine() gives it and the .prj and .aux.xml with the grid's
// WKT (WGS 84 as above for the geographic grid); the .map with its
// projection and all reference points (ozimapfile::mapFileBytes). For a
// polynomial fit the world file's `note` says that it holds the best affine
// and its largest deviation in metres.
// A side file that exists in other letter case is replaced in place. Returns
// every file with its outcome; an empty list, with nothing written, when
// canExport() is false. Image size in pixels.
QList<ExportedFile> writeGisAndOziFiles(const QString& mapPath, const QSize& imageSize,
                                        const GeoTransform& transform);
QList<ExportedFile> writeGisAndOziFiles(const QString& mapPath, const QSize& imageSize,
                                        const CalibrationRecord& record);

} // namespace calibrationexport
} // namespace karte
