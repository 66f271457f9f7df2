// An OziExplorer .map as "Karte Laden" reads it when no calibration file
// lies beside the map: the bytes lie beside a map as karte.map and go
// through foreigncalibration::find.
#include "fuzzsupport.h"

#include "core/calibration/fullcalibration.h"
#include "core/files/calibrationexport.h"
#include "core/files/foreigncalibration.h"
#include "core/files/ozimapfile.h"

#include <cmath>
#include <cstdio>

using namespace karte;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is written as karte.map in the same folder as karte.bmp, so that find, given the
    // map's path, picks it up; the returned path is compared with found.path below.
    const QString path = fuzz::writeInput(QStringLiteral("karte.map"), data, size);
    const QString mapPath = fuzz::folder() + QStringLiteral("/karte.bmp");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // The bytes are also parsed directly, to check the parser's own rules apart from find.
    const OziMapReadResult read = ozimapfile::read(bytes);
    // Read must mean at least two points in total. Points are either in degrees or in a grid,
    // never both, and there are never more than 30.
    if ((read.status == OziMapStatus::Read) != (read.points.size() + read.gridPoints.size() >= 2))
        fuzz::fail("Read without two points, or points without Read");
    if (!read.points.isEmpty() && !read.gridPoints.isEmpty())
        fuzz::fail("points in degrees and in a grid at once");
    if (read.points.size() + read.gridPoints.size() > 30)
        fuzz::fail("more than 30 points");
    for (const OziGridPoint& p : read.gridPoints) {
        if (!std::isfinite(p.pixel.x) || !std::isfinite(p.pixel.y) || !std::isfinite(p.grid.east)
            || !std::isfinite(p.grid.north) || p.zone < 0 || p.zone > 60)
            fuzz::fail("a grid point out of range");
    }
    for (const ControlPoint& p : read.points) {
        // The negated comparisons also refuse NaN; a longitude may be up to 360 in magnitude.
        if (!std::isfinite(p.pixel.x) || !std::isfinite(p.pixel.y) || !(std::fabs(p.degrees.latitude) <= 90)
            || !(std::fabs(p.degrees.longitude) <= 360))
            fuzz::fail("a point out of range");
    }

    // The 7000 x 6000 map size is the one used again for writing the files back below.
    const ForeignCalibration found = foreigncalibration::find(mapPath, QSize(7000, 6000));
    switch (found.status) {
    case ForeignCalibrationStatus::Found: {
        if (!found.values || found.source != ForeignSource::OziMap || found.path != path)
            fuzz::fail("found without values, or from another file");
        if (!found.transform.isInvertible())
            fuzz::fail("a transform that cannot be inverted was taken");
        // A calibration in a grid is written together with its transform, read again through
        // fullCalibrationOf, and must name the same grid choice.
        if (found.full) {
            if (!found.full->isUsable())
                fuzz::fail("an unusable calibration in a grid was taken");
            // Written in its grid, it reads back as a calibration in the same grid.
            const QByteArray written = ozimapfile::mapFileBytes(*found.full, found.transform,
                                                                QStringLiteral("karte.bmp"), 7000, 6000);
            const OziMapReadResult again = ozimapfile::read(written);
            const std::shared_ptr<const FullCalibration> back = ozimapfile::fullCalibrationOf(again);
            if (!back || !(back->grid().choice() == found.full->grid().choice())) {
                std::fprintf(stderr, "%s\n", written.constData());
                fuzz::fail("a .map written in its grid does not read back in it");
            }
            break;
        }
        // The .map an export writes reads back as the same calibration.
        if (!calibrationexport::canExport(found.transform, QSize(7000, 6000)))
            break;
        const QByteArray written = ozimapfile::mapFileBytes(found.transform, QStringLiteral("karte.bmp"), 7000, 6000);
        const OziMapReadResult again = ozimapfile::read(written);
        // An export must read back as exactly four points in degrees.
        if (again.status != OziMapStatus::Read || again.points.size() != 4) {
            std::fprintf(stderr, "%s\n", written.constData());
            fuzz::fail("a written .map cannot be read back");
        }
        const std::optional<OziCalibration> back = ozimapfile::calibrationOf(again.points);
        if (!back) {
            std::fprintf(stderr, "%s\n", written.constData());
            fuzz::fail("a written .map gives no calibration");
        }
        // Corners are written to 1E-10 minutes.
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{7000.0, 6000.0}, std::pair{3500.0, 3000.0}}) {
            const GeoPoint a = found.transform.forward(x, y), b = back->transform.forward(x, y);
            if (std::fabs(a.longitude - b.longitude) > 1e-10 || std::fabs(a.latitude - b.latitude) > 1e-10) {
                std::fprintf(stderr, "%s\n", written.constData());
                fuzz::fail("a written .map places the map elsewhere");
            }
        }
        break;
    }
    case ForeignCalibrationStatus::Unusable:
        // An unusable file must give a reason and its own path, and no values.
        if (found.values || found.reason.isEmpty() || found.path != path)
            fuzz::fail("unusable without a reason, or with values");
        break;
    case ForeignCalibrationStatus::NothingFound:
        // Nothing found is correct only when the bytes were not taken as an OziExplorer map at
        // all.
        if (read.status != OziMapStatus::NotOziMap)
            fuzz::fail("an OziExplorer file passed over");
        break;
    }
    return 0;
}
