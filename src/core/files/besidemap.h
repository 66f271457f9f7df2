#pragma once

#include <QString>
#include <QStringList>

namespace karte::besidemap {

// The names of the files that lie beside a map image and belong to it. Every
// path is built from the map's path and stays in its folder. The find
// functions accept a file whose whole name differs only in letter case
// (BLATT12.CAL, KARTE.JGW), as maps copied from a case-insensitive file
// system carry them; an exact match always comes first.

// The map path with its last three characters replaced by "cal"
// (BLATT12.BMP -> BLATT12.cal, karte.jpeg -> karte.jcal, karte -> kacal).
// Empty when the file name has fewer than three characters, so that the
// calibration file never leaves the map's folder.
QString calibrationPathFor(const QString& mapPath);

// The calibration file of a map: the rule's path when a file exists there,
// else a file in the same folder whose name differs only in letter case,
// else empty.
QString findCalibrationFile(const QString& mapPath);

// `path` when a file exists there, else the first file in the same folder
// (in name order) whose name differs only in letter case, else empty.
QString findIgnoringCase(const QString& path);

// The world file names GDAL tries for this map, in its order: the first and
// last letter of the extension with "w" (karte.bpw, karte.jgw, karte.pgw,
// karte.tfw), the extension with "w" (karte.bmpw, karte.jpgw, karte.jpegw,
// karte.tifw, karte.tiffw), then karte.jpw for a JPEG and karte.tfw for a
// TIFF, then karte.wld. Extensions in lower case; without an extension of
// two letters or more only karte.wld.
QStringList worldFileCandidates(const QString& mapPath);

// The existing world files among the candidates, in the candidates' order,
// each found in either letter case.
QStringList findWorldFiles(const QString& mapPath);

// The world file an export writes: the first existing candidate (the file
// GDAL would read before ours), else karte.wld.
QString worldFilePathForWriting(const QString& mapPath);

// karte.bmp -> karte.prj: the coordinate system beside a world file.
QString prjPathFor(const QString& mapPath);

// karte.bmp -> karte.bmp.aux.xml: GDAL's side file, from which it takes the
// coordinate system of a BMP, PNG or JPEG.
QString auxXmlPathFor(const QString& mapPath);

// karte.bmp -> karte.map: the OziExplorer calibration of the same base name.
QString oziMapPathFor(const QString& mapPath);

// karte.bmp -> karte.kmz: the map as an overlay for Google Earth.
QString kmzPathFor(const QString& mapPath);

// The path to write a side file at: an existing file of that name in other
// letter case is written in place rather than beside it under a second name.
QString pathForWriting(const QString& path);

} // namespace karte::besidemap
