#pragma once

#include <QByteArray>
#include <QtGlobal>
#include "ui/platform/mapimage.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace karte {

// The loaded map: the file it came from, its image (held once, as RGB32),
// the image format the file holds, and the files that belong beside it.
// Empty until a map is loaded.
class MapDocument {
public:
    bool isLoaded() const { return !_path.isEmpty(); }
    const QString& path() const { return _path; }
    const QImage& image() const { return _map.full(); }
    // The image with its reduced copies (1/2, 1/4) for zooming out.
    const MapImage& levels() const { return _map; }
    // Image pixels.
    QSize size() const { return _map.full().size(); }
    // Lower-case format name as Qt's image readers give it ("bmp", "jpeg",
    // "png", "tiff"); empty when unknown.
    const QByteArray& format() const { return _format; }

    // Takes the image (converted to RGB32 where it is not) as the map of
    // `path`, read from a file in `format`; notes the file's size and time
    // so that a save can tell whether it still holds what was loaded.
    void set(QImage image, const QString& path, const QByteArray& format = {});
    void set(MapImage map, const QString& path, const QByteArray& format);

    // Whether the file at the map's path is, by size and modification
    // time, still the one the image was read from.
    bool fileUnchanged() const;
    // Whether a save writes the image back: only a BMP, and only when its
    // file is gone or was replaced meanwhile. The program never changes
    // the image, and other formats are never encoded anew.
    bool imageNeedsWriting() const;

    // The calibration file to write beside the map: the one found there, in
    // whatever letter case, else the name the rule gives; empty where the
    // map's file name is too short to give one.
    QString calibrationPathForSaving() const;

private:
    QString _path;
    MapImage _map;
    QByteArray _format;
    qint64 _fileSize = -1;
    qint64 _fileTime = 0; // milliseconds since the epoch
};

} // namespace karte
