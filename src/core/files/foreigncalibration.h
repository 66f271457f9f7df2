#pragma once

#include "core/calibration/geotransform.h"
#include "core/files/calibrationfile.h"

#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace karte {

class FullCalibration;

enum class ForeignCalibrationStatus {
    Found,        // a usable calibration; values and transform hold it
    Unusable,     // files were found, none usable; reason says why
    NothingFound, // neither a world file nor an OziExplorer file
};

enum class ForeignSource { None, WorldFile, OziMap };

// A calibration another program left beside a map.
struct ForeignCalibration {
    ForeignCalibrationStatus status = ForeignCalibrationStatus::NothingFound;
    ForeignSource source = ForeignSource::None;
    QString path; // the file used, or the one the reason is about
    // When Found: the fields of CalibrationRecord (Lx, Ly, Bx, By rounded to
    // single precision; reference points from the .map file, unset for a
    // world file) and the same calibration with double coefficients.
    std::optional<CalibrationValues> values;
    GeoTransform transform;
    // When Found in a .map in UTM or Transverse Mercator: the calibration in
    // that grid (the record's `full`); `values` and `transform` are then its
    // best affine in degrees over the image, and the reference points its
    // first two points.
    std::shared_ptr<const FullCalibration> full;
    QString reason; // one German sentence when Unusable, naming the file
};

// "Karte Laden" when no calibration file lies beside the map.
namespace foreigncalibration {

// Looks beside the map at `mapPath` (an image of `imageSize` pixels) for,
// in this order: the world files GDAL reads, in its order; an OziExplorer
// .map of the same base name. The first usable one gives the calibration. A
// world file must be in degrees: a .aux.xml or .prj beside it naming
// WGS 84, or none at all and the image corners within ±180° / ±90°. A .map
// file must be WGS 84 with two or more points, in Latitude/Longitude, or in
// UTM or a Transverse Mercator that is a UTM zone (read in that grid, see
// ozimapfile::fullCalibrationOf). A file named .map that is not an
// OziExplorer file is passed over without a word.
ForeignCalibration find(const QString& mapPath, const QSize& imageSize);

} // namespace foreigncalibration
} // namespace karte
