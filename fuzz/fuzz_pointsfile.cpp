// A reference points file as "Karte Laden" and "Passpunkte" read it: the
// bytes lie beside a map as karte.bmp.points and go through the file reader.
// What it reads must make a calibration without faults, and write back to a
// file that reads as the same points.
#include "fuzzsupport.h"

#include "core/files/pointsfile.h"

#include <cmath>

using namespace karte;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("karte.bmp.points"), data, size);
    const PointsFileRead read = pointsfile::readFile(path);
    if ((read.status == PointsFileStatus::Read) != bool(read.grid))
        fuzz::fail("a grid without Read, or Read without a grid");
    if (read.status != PointsFileStatus::Read) {
        if (read.reason.isEmpty() || !read.points.isEmpty())
            fuzz::fail("a refusal without its reason, or with points");
        return 0;
    }
    const FullCalibration calibration(read.grid, FullCalibration::defaultFit(read.points.size()), read.points);
    if (calibration.isUsable() == !calibration.error().isEmpty())
        fuzz::fail("usable with an error, or unusable without one");
    if (calibration.isUsable())
        (void)calibration.forward({1, 1});
    const PointsFileRead again = pointsfile::read(pointsfile::bytes(calibration));
    if (again.status != PointsFileStatus::Read || again.points.size() != read.points.size())
        fuzz::fail("what was read does not read back");
    for (qsizetype i = 0; i < read.points.size(); ++i) {
        const ReferencePoint& a = read.points[i];
        const ReferencePoint& b = again.points[i];
        if (a.pixel.x != b.pixel.x || a.pixel.y != b.pixel.y || a.grid.east != b.grid.east || a.grid.north != b.grid.north
            || a.enabled != b.enabled)
            fuzz::fail("a point changed on the way back");
    }
    return 0;
}
