#include "core/files/calibrationexport.h"

#include "core/calibration/calibrationmodel.h"
#include "core/files/atomicfile.h"
#include "core/files/besidemap.h"
#include "core/files/ozimapfile.h"
#include "core/files/worldfile.h"

#include <QFileInfo>

#include <cmath>
#include <future>
#include <vector>

namespace karte::calibrationexport {

bool canExport(const GeoTransform& t, const QSize& imageSize)
{
    if (!t.isInvertible() || imageSize.width() < 1 || imageSize.height() < 1)
        return false;
    const double w = imageSize.width(), h = imageSize.height();
    for (const GeoPoint& g : {t.forward(0, 0), t.forward(w, 0), t.forward(w, h), t.forward(0, h)}) {
        if (!(std::fabs(g.latitude) <= 90 && std::fabs(g.longitude) <= 360))
            return false;
    }
    return true;
}

bool canExport(const CalibrationRecord& record, const QSize& imageSize)
{
    return calibration::isCalibrated(record) && canExport(GeoTransform::fromRecord(record), imageSize);
}

QList<ExportedFile> writeGisAndOziFiles(const QString& mapPath, const QSize& imageSize, const GeoTransform& t)
{
    if (!canExport(t, imageSize))
        return {};
    const QList<std::pair<QString, QByteArray>> files{
        {besidemap::worldFilePathForWriting(mapPath), worldfile::worldFileBytes(t)},
        {besidemap::pathForWriting(besidemap::prjPathFor(mapPath)), worldfile::prjBytes()},
        {besidemap::pathForWriting(besidemap::auxXmlPathFor(mapPath)), worldfile::auxXmlBytes()},
        {besidemap::pathForWriting(besidemap::oziMapPathFor(mapPath)),
         ozimapfile::mapFileBytes(t, QFileInfo(mapPath).fileName(), imageSize.width(), imageSize.height())},
    };
    // Each file is flushed to the disk before it replaces the old one; the
    // four waits overlap when the files are written side by side.
    std::vector<std::future<ExportedFile>> writes;
    for (const auto& [path, bytes] : files) {
        writes.push_back(std::async(std::launch::async, [path = path, bytes = bytes] {
            ExportedFile file;
            file.path = path;
            file.written = atomicfile::writeAtomically(path, bytes, &file.error);
            return file;
        }));
    }
    QList<ExportedFile> outcome;
    for (std::future<ExportedFile>& write : writes)
        outcome << write.get();
    return outcome;
}

QList<ExportedFile> writeGisAndOziFiles(const QString& mapPath, const QSize& imageSize,
                                        const CalibrationRecord& record)
{
    if (!calibration::isCalibrated(record))
        return {};
    return writeGisAndOziFiles(mapPath, imageSize, GeoTransform::fromRecord(record));
}

} // namespace karte::calibrationexport
