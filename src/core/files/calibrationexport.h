#pragma once

#include "core/calibration/geotransform.h"

#include <QList>
#include <QSize>
#include <QString>

namespace karte {

// One file of an export: where it went and whether it was written.
struct ExportedFile {
    QString path;
    bool written = false;
    QString error; // why not, when not written
};

// "Kalibrierung exportieren" below the window: the files beside a map that
// let GIS programs (QGIS, GDAL) and readers of OziExplorer files place it.
namespace calibrationexport {

// Whether the calibration can be exported for a map of this size: the record
// is calibrated, its transform invertible and every image corner at finite
// degrees within ±90° latitude and ±360° longitude.
bool canExport(const GeoTransform& transform, const QSize& imageSize);
bool canExport(const CalibrationRecord& record, const QSize& imageSize);

// Writes beside the map at `mapPath`, each file atomically and each
// attempted whatever became of the others, in this order:
//  - the world file: the one GDAL reads first when one is there already
//    (karte.jgw before karte.wld, so that ours is the one it reads), else
//    karte.wld;
//  - karte.prj, the WKT of WGS 84;
//  - karte.<ext>.aux.xml naming EPSG:4326;
//  - karte.map, the OziExplorer file with the image corners as its points.
// A side file that exists in other letter case is replaced in place. Returns
// every file with its outcome; an empty list, with nothing written, when
// canExport() is false. Image size in pixels.
QList<ExportedFile> writeGisAndOziFiles(const QString& mapPath, const QSize& imageSize,
                                        const GeoTransform& transform);
QList<ExportedFile> writeGisAndOziFiles(const QString& mapPath, const QSize& imageSize,
                                        const CalibrationRecord& record);

} // namespace calibrationexport
} // namespace karte
