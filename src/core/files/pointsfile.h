#pragma once

#include "core/calibration/fullcalibration.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace karte {

// The reference points file, in the format of QGIS's georeferencer, so that
// QGIS loads the same points:
//   #CRS: <the grid's WKT on one line>
//   mapX,mapY,sourceX,sourceY,enable,dX,dY,residual
//   431000,5644000,472.375,-472.5,1,0.01,-0.02,0.022
// mapX, mapY in the grid (longitude, latitude in EPSG:4326 for the
// geographic grid); sourceX the image column and sourceY the negative image
// row in pixels, the image's top-left corner 0, 0; enable 1 or 0; dX, dY,
// residual the residual in image pixels (written for QGIS and people,
// ignored when read). The fit, which that format cannot hold, is kept in a
// small file of ours beside it ("<points file>.fit": one word, "Helmert",
// "Affin" or "Polynom2").

enum class PointsFileStatus {
    Read,          // grid and points usable
    NotOpened,     // no file there or it cannot be read
    NotPointsFile, // no "#CRS: " line or no header of that format
    UnknownCrs,    // PROJ does not know the CRS, or it is not a usable grid
    BadValue,      // a field that is no number, NaN, or beyond any map
    TooFewPoints,  // fewer than two switched-on points
};

struct PointsFileRead {
    PointsFileStatus status = PointsFileStatus::NotOpened;
    QString reason;  // German, for the message; empty when Read
    int line = 0;    // the line of a BadValue (1 = the first)
    std::shared_ptr<const MapGrid> grid;
    QList<ReferencePoint> points; // image pixels (y down) and grid coordinates
};

namespace pointsfile {

// karte.bmp -> karte.bmp.points (the image's whole file name + ".points").
QString pathFor(const QString& mapPath);
// karte.bmp.points -> karte.bmp.points.fit
QString fitPathFor(const QString& pointsPath);

// Reads the bytes of a points file; only a Read result carries a grid and points.
PointsFileRead read(const QByteArray& bytes);
// The same from a file (at most 1 MiB is read: 30 points take 2 KB).
PointsFileRead readFile(const QString& path);

// The bytes of the points file for a calibration (residuals 0 where it is
// not usable). CR LF ends no line: QGIS writes LF.
QByteArray bytes(const FullCalibration& calibration);
bool write(const FullCalibration& calibration, const QString& path, QString* error = nullptr);

// The fit file: its word, and the fit a file names (nullopt when there is
// no such file or it names none: then the default for the points counts).
QByteArray fitBytes(FitKind kind);
std::optional<FitKind> readFit(const QString& fitPath);
bool writeFit(FitKind kind, const QString& fitPath, QString* error = nullptr);

} // namespace pointsfile
} // namespace karte
