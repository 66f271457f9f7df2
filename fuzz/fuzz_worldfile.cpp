// A world file as "Karte Laden" reads it when no calibration file lies
// beside the map: the bytes lie beside a map as karte.wld and go through
// foreigncalibration::find. The same bytes are read as the coordinate system
// texts (.prj, .aux.xml) too.
#include "fuzzsupport.h"

#include "core/files/foreigncalibration.h"
#include "core/files/worldfile.h"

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
    const QString path = fuzz::writeInput(QStringLiteral("karte.wld"), data, size);
    const QString mapPath = fuzz::folder() + QStringLiteral("/karte.bmp");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const WorldFileReadResult read = worldfile::read(bytes);
    if (read.values.has_value() != (read.status == WorldFileStatus::Read))
        fuzz::fail("values without Read, or Read without values");
    if ((read.status == WorldFileStatus::TooFewValues || read.status == WorldFileStatus::BadValue) && read.line < 1)
        fuzz::fail("a fault without its line");

    const ForeignCalibration found = foreigncalibration::find(mapPath, QSize(7000, 6000));
    switch (found.status) {
    case ForeignCalibrationStatus::Found: {
        if (!found.values || found.source != ForeignSource::WorldFile || found.path != path)
            fuzz::fail("found without values, or from another file");
        if (!found.transform.isInvertible())
            fuzz::fail("a transform that cannot be inverted was taken");
        if (found.values->Lx != static_cast<float>(found.transform.Lx) || found.values->L0 != found.transform.L0)
            fuzz::fail("the values are not the transform's");
        // What is read is in degrees over the map.
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{7000.0, 6000.0}}) {
            const GeoPoint g = found.transform.forward(x, y);
            if (!(std::fabs(g.longitude) <= 180 && std::fabs(g.latitude) <= 90))
                fuzz::fail("a corner beyond 180 / 90 degrees was taken");
        }
        // The world file an export writes reads back as the same transform.
        const WorldFileReadResult again = worldfile::read(worldfile::worldFileBytes(found.transform));
        if (!again.values) {
            std::fprintf(stderr, "%s\n", worldfile::worldFileBytes(found.transform).constData());
            fuzz::fail("a written world file cannot be read back");
        }
        const GeoTransform back = worldfile::toGeoTransform(*again.values);
        const GeoTransform& t = found.transform;
        for (const auto& [a, b] : {std::pair{t.Lx, back.Lx}, std::pair{t.Ly, back.Ly}, std::pair{t.Bx, back.Bx},
                                   std::pair{t.By, back.By}}) {
            if (a != b)
                fuzz::fail("a written step reads back as another");
        }
        const GeoPoint g1 = t.forward(3500, 3000), g2 = back.forward(3500, 3000);
        if (std::fabs(g1.longitude - g2.longitude) > 1e-12 || std::fabs(g1.latitude - g2.latitude) > 1e-12)
            fuzz::fail("a written world file places the map elsewhere");
        break;
    }
    case ForeignCalibrationStatus::Unusable:
        if (found.values || found.reason.isEmpty() || found.path != path)
            fuzz::fail("unusable without a reason, or with values");
        break;
    case ForeignCalibrationStatus::NothingFound:
        fuzz::fail("the world file beside the map was not found");
    }

    // The same bytes as the texts that name a coordinate system.
    (void)worldfile::crsOfText(bytes);
    (void)worldfile::crsOfAuxXml(bytes);
    return 0;
}
