#include "ui/document/mapdocument.h"

#include "core/files/calibrationfile.h"

#include <QDateTime>
#include <QFileInfo>

namespace karte {

void MapDocument::set(QImage image, const QString& path, const QByteArray& format)
{
    // An image given as it is (not read by the map reader) keeps no second
    // copy: the same pixels, reduced copies built from them.
    set(MapImage(std::move(image)), path, format);
}

void MapDocument::set(MapImage map, const QString& path, const QByteArray& format)
{
    _map = std::move(map);
    _path = path;
    _format = format.toLower();
    const QFileInfo file(path);
    _fileSize = file.exists() ? file.size() : -1;
    _fileTime = file.exists() ? file.lastModified().toMSecsSinceEpoch() : 0;
}

bool MapDocument::fileUnchanged() const
{
    const QFileInfo file(_path);
    return _fileSize >= 0 && file.isFile() && file.size() == _fileSize
           && file.lastModified().toMSecsSinceEpoch() == _fileTime;
}

bool MapDocument::imageNeedsWriting() const
{
    return (_format.isEmpty() || _format == "bmp") && !fileUnchanged();
}

QString MapDocument::calibrationPathForSaving() const
{
    // A calibration file found in other letter case (BLATT12.CAL) is written
    // back in place rather than beside it under a second name.
    const QString found = calibrationfile::findCalibrationFile(_path);
    return found.isEmpty() ? calibrationfile::calibrationPathFor(_path) : found;
}

} // namespace karte
