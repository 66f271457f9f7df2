/*
 * Turns a map's calibration into four side files (world file, .prj, .aux.xml and OziExplorer .map)
 * and writes them concurrently. A record without a full calibration is exported straight from its
 * GeoTransform. One with a full calibration goes through gridAffine, which fits an affine
 * transform to grid coordinates sampled over the image and measures its worst ground deviation.
 * canExport gates both paths, so nothing is written when the check fails. writeAll starts one
 * asynchronous atomic write per file and returns the outcomes in the order given.
 */
#include "core/files/calibrationexport.h"

#include "core/calibration/affinefit.h"
#include "core/calibration/calibrationmodel.h"
#include "core/calibration/fullcalibration.h"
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
    // An empty image or a non-invertible transform cannot be exported.
    if (!t.isInvertible() || imageSize.width() < 1 || imageSize.height() < 1)
        return false;
    const double w = imageSize.width(), h = imageSize.height();
    for (const GeoPoint& g : {t.forward(0, 0), t.forward(w, 0), t.forward(w, h), t.forward(0, h)}) {
        // The condition is negated rather than inverted so that a NaN coordinate, which fails
        // every comparison, is rejected too.
        if (!(std::fabs(g.latitude) <= 90 && std::fabs(g.longitude) <= 360))
            return false;
    }
    return true;
}

namespace {

// A grid of (steps+1) × (steps+1) points that includes the far edges. With steps 10 this gives 121
// points from (0,0) to (width,height).
QList<ImagePoint> samplesOver(const QSize& imageSize, int steps)
{
    QList<ImagePoint> samples;
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps; ++j)
            samples.append({double(imageSize.width()) * i / steps, double(imageSize.height()) * j / steps});
    }
    return samples;
}

// "1,23"
QString metresText(double metres)
{
    // Two decimals with a comma as the decimal point. Example: 1.234 becomes "1,23".
    return QString::number(metres, 'f', 2).replace(u'.', u',');
}

using FileBytes = QList<std::pair<QString, QByteArray>>;

QList<ExportedFile> writeAll(const FileBytes& files)
{
    // Each file is flushed to the disk before it replaces the old one; the
    // four waits overlap when the files are written side by side.
    std::vector<std::future<ExportedFile>> writes;
    for (const auto& [path, bytes] : files) {
        // The lambda holds its own copies of path and bytes, so the thread does not refer to the
        // loop's element.
        writes.push_back(std::async(std::launch::async, [path = path, bytes = bytes] {
            ExportedFile file;
            file.path = path;
            file.written = atomicfile::writeAtomically(path, bytes, &file.error);
            return file;
        }));
    }
    QList<ExportedFile> outcome;
    // get() waits on each future in list order, so the outcome matches the input order whichever
    // write finishes first.
    for (std::future<ExportedFile>& write : writes)
        outcome << write.get();
    return outcome;
}

} // namespace

std::optional<GridAffine> gridAffine(const FullCalibration& c, const QSize& imageSize)
{
    if (!c.isUsable() || imageSize.width() < 1 || imageSize.height() < 1)
        return std::nullopt;
    // The fit in the grid's own units: the control point's "degrees" hold
    // easting and northing here (the fit centres them, so millions of
    // metres stay well conditioned).
    QList<ControlPoint> samples;
    for (const ImagePoint& p : samplesOver(imageSize, 10)) {
        const std::optional<GridPoint> g = c.toGrid(p);
        // A single sample outside the grid's domain aborts the whole fit.
        if (!g)
            return std::nullopt;
        samples.append({p, GeoPoint::at(g->east, g->north)});
    }
    const std::optional<GeoTransform> affine = affinefit::fit(samples);
    if (!affine)
        return std::nullopt;
    GridAffine result{*affine, 0};
    // The check uses a denser 21 × 21 grid (441 points) than the fit's 121, so deviations between
    // the fitted points show up.
    for (const ImagePoint& p : samplesOver(imageSize, 20)) {
        const GeoPoint approximate = affine->forward(p.x, p.y);
        const std::optional<GeoPoint> exact = c.forward(p);
        const std::optional<GeoPoint> there =
            c.grid().toDegrees(GridPoint{approximate.longitude, approximate.latitude});
        if (!exact || !there)
            return std::nullopt;
        result.worstMetres = std::max(result.worstMetres, geodesicDistance(*exact, *there));
    }
    return result;
}

bool canExport(const CalibrationRecord& record, const QSize& imageSize)
{
    if (!calibration::isCalibrated(record) || !canExport(GeoTransform::fromRecord(record), imageSize))
        return false;
    // A record without `full` passes once the transform check holds. One with `full` also needs
    // gridAffine to succeed, and writeInGrid computes it again.
    return !record.full || gridAffine(*record.full, imageSize).has_value();
}

QList<ExportedFile> writeGisAndOziFiles(const QString& mapPath, const QSize& imageSize, const GeoTransform& t)
{
    if (!canExport(t, imageSize))
        return {};
    // The world file must stay first: writeInGrid attaches its note to outcome[0].
    return writeAll({
        {besidemap::worldFilePathForWriting(mapPath), worldfile::worldFileBytes(t)},
        {besidemap::pathForWriting(besidemap::prjPathFor(mapPath)), worldfile::prjBytes()},
        {besidemap::pathForWriting(besidemap::auxXmlPathFor(mapPath)), worldfile::auxXmlBytes()},
        {besidemap::pathForWriting(besidemap::oziMapPathFor(mapPath)),
         ozimapfile::mapFileBytes(t, QFileInfo(mapPath).fileName(), imageSize.width(), imageSize.height())},
    });
}

namespace {

QList<ExportedFile> writeInGrid(const QString& mapPath, const QSize& imageSize, const CalibrationRecord& record)
{
    const FullCalibration& c = *record.full;
    const std::optional<GridAffine> affine = gridAffine(c, imageSize);
    if (!affine)
        return {};
    const bool geographic = c.grid().isGeographic();
    // A WKT is passed only for a projected grid. The geographic grid uses the default WGS 84
    // bytes.
    const QString wkt = geographic ? QString() : c.grid().wkt();
    QList<ExportedFile> outcome = writeAll({
        {besidemap::worldFilePathForWriting(mapPath), worldfile::worldFileBytes(affine->transform)},
        {besidemap::pathForWriting(besidemap::prjPathFor(mapPath)),
         geographic ? worldfile::prjBytes() : worldfile::prjBytes(wkt)},
        {besidemap::pathForWriting(besidemap::auxXmlPathFor(mapPath)),
         geographic ? worldfile::auxXmlBytes() : worldfile::auxXmlBytes(wkt)},
        {besidemap::pathForWriting(besidemap::oziMapPathFor(mapPath)),
         ozimapfile::mapFileBytes(c, GeoTransform::fromRecord(record), QFileInfo(mapPath).fileName(),
                                  imageSize.width(), imageSize.height())},
    });
    // The note is attached only for a second-order fit whose world file was actually written.
    if (c.fitKind() == FitKind::Polynomial2 && outcome[0].written) {
        outcome[0].note = QStringLiteral("Die Ausgleichung 2. Ordnung ist als beste affine Transformation "
                                         "exportiert; größte Abweichung %1 m.")
                              .arg(metresText(affine->worstMetres));
    }
    return outcome;
}

} // namespace

QList<ExportedFile> writeGisAndOziFiles(const QString& mapPath, const QSize& imageSize,
                                        const CalibrationRecord& record)
{
    if (!calibration::isCalibrated(record))
        return {};
    // A record with `full` never falls back to the plain transform; if it fails canExport, the
    // result is an empty list.
    if (record.full)
        return canExport(record, imageSize) ? writeInGrid(mapPath, imageSize, record) : QList<ExportedFile>{};
    return writeGisAndOziFiles(mapPath, imageSize, GeoTransform::fromRecord(record));
}

} // namespace karte::calibrationexport
