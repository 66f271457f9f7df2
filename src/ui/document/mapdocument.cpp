#include "ui/document/mapdocument.h"

#include "core/files/calibrationfile.h"

namespace karte {

void MapDocument::set(QImage image, const QString& path, const QByteArray& format)
{
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    _image = std::move(image);
    _path = path;
    _format = format.toLower();
}

QString MapDocument::calibrationPathForSaving() const
{
    // A calibration file found in other letter case (BLATT12.CAL) is written
    // back in place rather than beside it under a second name.
    const QString found = calibrationfile::findCalibrationFile(_path);
    return found.isEmpty() ? calibrationfile::calibrationPathFor(_path) : found;
}

} // namespace karte
