#pragma once

#include "core/calibration/geotransform.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace karte {

// The map as an overlay for Google Earth: a KMZ (a zip) holding doc.kml with
// one GroundOverlay, whose gx:LatLonQuad carries the forward transform of
// the four image corners (exact for a rotated map, which LatLonBox with a
// rotation is not), and the image as JPEG. The JPEG is encoded by the
// caller; this file only packs it.
namespace kmzfile {

// The longest side of the image in a KMZ; Google Earth shows no more.
inline constexpr int maxImageSide = 8192;

// The name of the image inside the archive.
inline constexpr char imageEntryName[] = "files/karte.jpg";

// The size the map's image takes in the KMZ: its own size when the longer
// side is at most 8192 pixels, else scaled down to 8192 on the longer side
// with the aspect kept (the shorter side rounded, at least 1).
QSize imageSizeFor(const QSize& mapSize);

// The overlay's corners in the order KML requires: the image's lower-left,
// lower-right, upper-right and upper-left corner (counter-clockwise on the
// ground for an unmirrored map), each the forward transform of that corner
// of the map's width × height pixels; degrees, longitude first.
QList<GeoPoint> overlayCorners(const GeoTransform& transform, const QSize& mapSize);
// The same corners from the calibration in force: through its full
// calibration when it has one (the map's grid, not the best affine), else
// its transform. Empty when a corner has no position.
QList<GeoPoint> overlayCorners(const CalibrationRecord& record, const QSize& mapSize);

// The KML document (UTF-8) for the map named `name` (shown in Google
// Earth's list) with its image at `imageHref` inside the archive.
QByteArray docKml(const GeoTransform& transform, const QSize& mapSize, const QString& name,
                  const QString& imageHref = QString::fromLatin1(imageEntryName));
// The same for corners already computed (overlayCorners' order).
QByteArray docKml(const QList<GeoPoint>& corners, const QString& name,
                  const QString& imageHref = QString::fromLatin1(imageEntryName));

// The whole KMZ: doc.kml first (deflated), then the JPEG bytes as given
// (stored, as JPEG does not compress further). `mapSize` is the map's size
// in pixels, whatever size the JPEG was scaled to. Nullopt with the reason
// in `error` when the zip library fails.
std::optional<QByteArray> kmzBytes(const GeoTransform& transform, const QSize& mapSize, const QString& name,
                                   const QByteArray& jpegBytes, QString* error = nullptr);

// Writes the KMZ at `path` atomically; the overlay is named after the file.
// On failure the old file stays as it was and `error` says why.
bool writeKmz(const QString& path, const GeoTransform& transform, const QSize& mapSize,
              const QByteArray& jpegBytes, QString* error = nullptr);
// The same with the corners of the calibration in force (overlayCorners of
// the record): a calibration in the map's grid places the corners exactly.
bool writeKmz(const QString& path, const CalibrationRecord& record, const QSize& mapSize,
              const QByteArray& jpegBytes, QString* error = nullptr);

} // namespace kmzfile
} // namespace karte
