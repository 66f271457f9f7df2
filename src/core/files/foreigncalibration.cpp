/*
 * Looks beside a map image for a calibration that another program left there, and turns it into
 * this program's calibration values or into one German reason why it cannot be used. find tries
 * each world file in turn and then an OziExplorer .map, and it stops at the first Found result.
 * Each reader starts its result as Unusable, then either returns early with a reason or fills
 * values and transform and sets Found. A .map in Latitude/Longitude gives its calibration
 * directly; a .map in a grid goes through a full grid calibration, and that calibration's best
 * affine in degrees stands in for it.
 */
#include "core/files/foreigncalibration.h"

#include "core/calibration/fullcalibration.h"
#include "core/files/besidemap.h"
#include "core/files/ozimapfile.h"
#include "core/files/worldfile.h"

#include <QDir>
#include <QSizeF>

#include <algorithm>

namespace karte::foreigncalibration {

namespace {

// Paths in the German reasons are shown with the platform's own separators, for example
// backslashes on Windows.
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The world file's outcome: Found, or Unusable with the reason.
ForeignCalibration fromWorldFile(const QString& mapPath, const QString& path, const QSize& imageSize)
{
    ForeignCalibration c;
    c.source = ForeignSource::WorldFile;
    c.path = path;
    c.status = ForeignCalibrationStatus::Unusable;
    const QString file = shown(path);
    // Every read status other than Read ends here with its own reason, using the line number the
    // reader reports.
    const WorldFileReadResult read = worldfile::readFile(path);
    switch (read.status) {
    case WorldFileStatus::Read:
        break;
    case WorldFileStatus::NoFile:
        c.reason = QStringLiteral("Die Weltdatei „%1“ lässt sich nicht öffnen.").arg(file);
        return c;
    case WorldFileStatus::TooFewValues:
        c.reason = QStringLiteral("Die Weltdatei „%1“ ist unbrauchbar: Sie endet vor der sechsten Zahl (Zeile %2).")
                       .arg(file)
                       .arg(read.line);
        return c;
    case WorldFileStatus::BadValue:
        c.reason = QStringLiteral("Die Weltdatei „%1“ ist unbrauchbar: In Zeile %2 steht keine Zahl "
                                  "(mit Dezimalpunkt).")
                       .arg(file)
                       .arg(read.line);
        return c;
    case WorldFileStatus::Singular:
        c.reason = QStringLiteral("Die Weltdatei „%1“ ist unbrauchbar: Ihre Zahlen bilden alle Bildpunkte auf "
                                  "eine Linie ab.")
                       .arg(file);
        return c;
    }
    // The six values become a geotransform; the CRS file beside the map, if there is one, and
    // where the image corners would land together decide whether the values count as degrees.
    const GeoTransform t = worldfile::toGeoTransform(*read.values);
    QString crsPath;
    // crsPath receives the file that names the coordinate system, which the OtherCrs reason
    // quotes.
    const CrsKind crs = worldfile::crsBesideMap(mapPath, &crsPath);
    switch (worldfile::unitsOf(t, crs, imageSize.width(), imageSize.height())) {
    case WorldFileUnits::Degrees:
        break;
    case WorldFileUnits::OtherCrs:
        c.reason = QStringLiteral("Die Weltdatei „%1“ ist nicht in Grad (WGS 84): „%2“ nennt ein anderes "
                                  "Koordinatensystem.")
                       .arg(file, shown(crsPath));
        return c;
    case WorldFileUnits::OutOfRange:
        // The wording depends on whether a .prj or .aux.xml declared WGS 84: then the values were
        // meant as degrees and are out of range; without one, the range check was the only sign of
        // degrees, so the file is called not in degrees.
        c.reason = crs == CrsKind::Wgs84
                       ? QStringLiteral("Die Weltdatei „%1“ ist unbrauchbar: Die Ecken der Karte lägen jenseits "
                                        "von 90° Breite oder 360° Länge.")
                             .arg(file)
                       : QStringLiteral("Die Weltdatei „%1“ ist nicht in Grad: Die Ecken der Karte lägen jenseits "
                                        "von ±180° Länge oder ±90° Breite, und keine .prj- oder .aux.xml-Datei "
                                        "nennt WGS 84.")
                             .arg(file);
        return c;
    }
    // Even a transform in degrees can fail here when its values do not fit the calibration record.
    c.values = calibrationValuesOf(t);
    if (!c.values) {
        c.reason = QStringLiteral("Die Weltdatei „%1“ ist unbrauchbar: Ihre Werte sind für eine Kalibrierung zu "
                                  "groß oder zu klein.")
                       .arg(file);
        return c;
    }
    c.transform = t;
    c.status = ForeignCalibrationStatus::Found;
    return c;
}

// The image's size for the best affine: the map's, else the file's IWH,
// else the extent of the points.
QSizeF extentFor(const QSize& imageSize, const OziMapReadResult& read, const FullCalibration& full)
{
    // The loaded image's size wins; the IWH from the .map is used only when either side of the
    // image's size is 0 or less.
    if (imageSize.width() > 0 && imageSize.height() > 0)
        return QSizeF(imageSize);
    if (read.imageWidth > 0 && read.imageHeight > 0)
        return QSizeF(read.imageWidth, read.imageHeight);
    // Starting at 1 keeps the extent from being zero. With points at pixels (10, 20) and (800,
    // 600) the extent is 800 × 600; points that all lie at negative pixels give 1 × 1.
    double width = 1, height = 1;
    for (const ReferencePoint& p : full.points()) {
        width = std::max(width, p.pixel.x);
        height = std::max(height, p.pixel.y);
    }
    return {width, height};
}

// A .map in UTM or Transverse Mercator, read in its grid.
void fromOziGrid(ForeignCalibration& c, const OziMapReadResult& read, const QSize& imageSize)
{
    const QString file = shown(c.path);
    QString why;
    // A null result means the points cannot be read in the grid; why is then appended to the
    // reason as it is.
    const std::shared_ptr<const FullCalibration> full = ozimapfile::fullCalibrationOf(read, &why);
    if (!full) {
        c.reason = QStringLiteral("Die OziExplorer-Datei „%1“ ist unbrauchbar: %2").arg(file, why);
        return;
    }
    const QSizeF extent = extentFor(imageSize, read, *full);
    // The best affine is taken over the whole image. Having no best affine and having no values
    // from it both end in the same reason.
    const std::optional<FullCalibration::BestAffine> best = full->bestAffine(extent.width(), extent.height());
    const std::optional<CalibrationValues> values = best ? calibrationValuesOf(best->transform) : std::nullopt;
    if (!values) {
        c.reason = QStringLiteral("Die OziExplorer-Datei „%1“ ist unbrauchbar: Ihre Kalibrierung lässt sich "
                                  "nicht umkehren.")
                       .arg(file);
        return;
    }
    c.values = values;
    const QList<ReferencePoint>& points = full->points();
    // The record's two reference points are the first two points of the grid calibration, turned
    // into degrees. A point the grid cannot convert is stored at longitude 0, latitude 0. Pixels
    // are narrowed to float.
    for (int k = 0; k < 2; ++k) {
        const std::optional<GeoPoint> g = full->grid().toDegrees(points[k].grid);
        const float x = float(points[k].pixel.x), y = float(points[k].pixel.y);
        const double longitude = g ? g->longitude : 0, latitude = g ? g->latitude : 0;
        if (k == 0) {
            c.values->cx1 = x; c.values->cy1 = y; c.values->Lgrd1 = longitude; c.values->Bgrd1 = latitude;
        } else {
            c.values->cx2 = x; c.values->cy2 = y; c.values->Lgrd2 = longitude; c.values->Bgrd2 = latitude;
        }
    }
    // best is set here, because values is empty whenever best is not.
    c.transform = best->transform;
    // full is set only on this path, so a Found result that has full came from a grid .map.
    c.full = full;
    c.status = ForeignCalibrationStatus::Found;
}

ForeignCalibration fromOziMap(const QString& path, const QSize& imageSize)
{
    ForeignCalibration c;
    c.source = ForeignSource::OziMap;
    c.path = path;
    c.status = ForeignCalibrationStatus::Unusable;
    const QString file = shown(path);
    const OziMapReadResult read = ozimapfile::readFile(path);
    switch (read.status) {
    case OziMapStatus::Read:
        break;
    case OziMapStatus::NoFile:
        c.reason = QStringLiteral("Die OziExplorer-Datei „%1“ lässt sich nicht öffnen.").arg(file);
        return c;
    case OziMapStatus::NotOziMap:
        // A file named .map that is not an OziExplorer file is dropped without a reason:
        // NothingFound with no source and no path, which find never keeps as firstUnusable.
        c.status = ForeignCalibrationStatus::NothingFound;
        c.source = ForeignSource::None;
        c.path.clear();
        return c;
    case OziMapStatus::UnsupportedVersion:
        c.reason = QStringLiteral("Die OziExplorer-Datei „%1“ hat die Version „%2“; gelesen wird Version 2.")
                       .arg(file, read.detail);
        return c;
    case OziMapStatus::OtherDatum:
        c.reason = QStringLiteral("Die OziExplorer-Datei „%1“ bezieht sich auf das Datum „%2“; übernommen "
                                  "werden nur Kalibrierungen in WGS 84.")
                       .arg(file, read.detail);
        return c;
    case OziMapStatus::OtherProjection:
        c.reason = read.detail.isEmpty()
                       ? QStringLiteral("Die OziExplorer-Datei „%1“ nennt keine Projektion.").arg(file)
                       : QStringLiteral("Die OziExplorer-Datei „%1“ ist in der Projektion „%2“; übernommen "
                                        "werden nur Kalibrierungen in geographischen Koordinaten "
                                        "(Latitude/Longitude), in UTM und in Transverse Mercator.")
                             .arg(file, read.detail);
        return c;
    case OziMapStatus::BadProjectionSetup:
        c.reason = read.line == 0
                       ? QStringLiteral("Die OziExplorer-Datei „%1“ ist unbrauchbar: Zur Projektion Transverse "
                                        "Mercator fehlt die Zeile „Projection Setup“.")
                             .arg(file)
                       : QStringLiteral("Die OziExplorer-Datei „%1“ ist unbrauchbar: Die Zeile „Projection Setup“ "
                                        "(Zeile %2) enthält nicht die fünf Zahlen der Projektion.")
                             .arg(file)
                             .arg(read.line);
        return c;
    case OziMapStatus::BadPoint:
        c.reason = QStringLiteral("Die OziExplorer-Datei „%1“ ist unbrauchbar: Der Kalibrierpunkt in Zeile %2 "
                                  "enthält keine gültigen Zahlen.")
                       .arg(file)
                       .arg(read.line);
        return c;
    case OziMapStatus::TooFewPoints:
        c.reason =
            QStringLiteral("Die OziExplorer-Datei „%1“ enthält weniger als zwei Kalibrierpunkte.").arg(file);
        return c;
    }
    // Any projection other than Latitude/Longitude that reaches this point is read in its grid.
    if (read.projection != OziProjection::LatitudeLongitude) {
        fromOziGrid(c, read, imageSize);
        return c;
    }
    // The calibration comes directly from the points in degrees. No result means the points are
    // degenerate, and the reason is worded either for exactly two points or for more.
    const std::optional<OziCalibration> calibration = ozimapfile::calibrationOf(read.points);
    if (!calibration) {
        c.reason = read.points.size() == 2
                       ? QStringLiteral("Die zwei Kalibrierpunkte der OziExplorer-Datei „%1“ liegen an derselben "
                                        "Stelle oder haben dieselben Koordinaten.")
                             .arg(file)
                       : QStringLiteral("Die Kalibrierpunkte der OziExplorer-Datei „%1“ liegen auf einer Linie "
                                        "oder haben dieselben Koordinaten.")
                             .arg(file);
        return c;
    }
    c.values = calibration->values;
    c.transform = calibration->transform;
    c.status = ForeignCalibrationStatus::Found;
    return c;
}

} // namespace

// firstUnusable starts as NothingFound, so NothingFound is returned when no file is found at all
// or every file is passed over.
ForeignCalibration find(const QString& mapPath, const QSize& imageSize)
{
    ForeignCalibration firstUnusable;
    // Only the first Unusable result in search order is kept: with a world file in feet and a
    // broken .map, the world file's reason is shown. Returns true for Found, which ends the
    // search.
    auto consider = [&](const ForeignCalibration& c) {
        if (c.status == ForeignCalibrationStatus::Unusable
            && firstUnusable.status == ForeignCalibrationStatus::NothingFound)
            firstUnusable = c;
        return c.status == ForeignCalibrationStatus::Found;
    };
    for (const QString& path : besidemap::findWorldFiles(mapPath)) {
        const ForeignCalibration c = fromWorldFile(mapPath, path, imageSize);
        if (consider(c))
            return c;
    }
    // The .map name is matched ignoring case; an empty path means no such file exists.
    const QString ozi = besidemap::findIgnoringCase(besidemap::oziMapPathFor(mapPath));
    if (!ozi.isEmpty()) {
        const ForeignCalibration c = fromOziMap(ozi, imageSize);
        if (consider(c))
            return c;
    }
    return firstUnusable;
}

} // namespace karte::foreigncalibration
