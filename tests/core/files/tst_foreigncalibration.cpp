/*
 * Checks foreigncalibration::find, which looks beside a map image for a world file or a .map file,
 * takes the first one it can use and turns it into CalibrationValues. The result carries a status,
 * the kind of source, the file's path, and a reason text when a file was unusable. It also holds
 * the values in single precision as CalibrationRecord needs them, the double-precision transform
 * and, for a .map in a grid, a full calibration. The last test compares the read-out with
 * gdaltransform run on the same files.
 */
#include "core/calibration/calibrationmodel.h"
#include "core/calibration/fullcalibration.h"
#include "core/files/foreigncalibration.h"
#include "support/gistools.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace karte;
using namespace karte::test;

using Files = QList<std::pair<QString, QByteArray>>;
// These declarations let the file list and both enums serve as QTest data columns.
Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(karte::ForeignCalibrationStatus)
Q_DECLARE_METATYPE(karte::ForeignSource)

namespace {

// The map size is passed to find separately from the 7 × 6 pixel BMP that each test writes.
const QSize mapSize(7000, 6000);

// The six lines come in world-file order: x step, the two rotation terms, the negative y step, and
// then the coordinates of the centre of the top-left pixel.
const QByteArray degrees = "3.0224583333333333e-05\n0\n0\n-1.9037037037037037e-05\n"
                           "13.700015112291667\n51.099990481481481\n";

const QByteArray mapHeader = "OziExplorer Map Data File Version 2.2\r\nkarte\r\nkarte.bmp\r\n1 ,Map Code,\r\n"
                             "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\nReserved 2\r\n"
                             "Magnetic Variation,,,E\r\n"
                             "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n";

QByteArray mapWith(const QByteArray& points)
{
    return mapHeader + points + "Projection Setup,,,,,,,,,,\r\n";
}

const QByteArray threePoints = "Point01,xy,    0,    0,in, deg,  51,  0.0000,N,  14,  0.0000,E, grid,   ,,,N\r\n"
                               "Point02,xy, 7000,    0,in, deg,  51,  0.6000,N,  14,  8.4000,E, grid,   ,,,N\r\n"
                               "Point03,xy, 7000, 6000,in, deg,  50, 53.4000,N,  14,  9.0000,E, grid,   ,,,N\r\n";

} // namespace

class TestForeignCalibration : public QObject {
    Q_OBJECT
private slots:
    void takesTheFirstUsable_data();
    void takesTheFirstUsable();
    void worldFileValues();
    void oziMapInItsGrid();
    void readOutAgreesWithGdal_data();
    void readOutAgreesWithGdal();
};

void TestForeignCalibration::takesTheFirstUsable_data()
{
    QTest::addColumn<Files>("files"); // beside karte.bmp
    QTest::addColumn<ForeignCalibrationStatus>("status");
    QTest::addColumn<ForeignSource>("source");
    QTest::addColumn<QString>("path"); // the file used or meant
    QTest::addColumn<QString>("reason"); // a part of it
    using S = ForeignCalibrationStatus;
    using F = ForeignSource;
    const QByteArray utm = fixtureBytes("worldfile_utm32_metres.wld");
    QTest::newRow("nothing") << Files{} << S::NothingFound << F::None << "" << "";
    QTest::newRow("world file in degrees") << Files{{"karte.wld", degrees}} << S::Found << F::WorldFile
                                           << "karte.wld" << "";
    QTest::newRow("world file before .map") << Files{{"karte.wld", degrees}, {"karte.map", mapWith(threePoints)}}
                                            << S::Found << F::WorldFile << "karte.wld" << "";
    // A .bpw with a decimal comma is unusable, yet find goes on to the .wld instead of reporting
    // the .bpw.
    QTest::newRow("unusable .bpw, then .wld, as GDAL goes on")
        << Files{{"karte.bpw", "0,001\n"}, {"karte.wld", degrees}} << S::Found << F::WorldFile << "karte.wld" << "";
    // A world file in metres is passed over when a .map follows, but it is reported when nothing
    // else is there.
    QTest::newRow("world file in metres, then .map")
        << Files{{"karte.bpw", utm}, {"karte.map", mapWith(threePoints)}} << S::Found << F::OziMap << "karte.map"
        << "";
    QTest::newRow(".map in upper case") << Files{{"KARTE.MAP", mapWith(threePoints)}} << S::Found << F::OziMap
                                        << "KARTE.MAP" << "";
    QTest::newRow("a .map of another program") << Files{{"karte.map", "MAP\n  NAME \"karte\"\nEND\n"}}
                                                << S::NothingFound << F::None << "" << "";
    // A .prj that names another system makes an otherwise good world file unusable.
    QTest::newRow("world file, .prj in UTM")
        << Files{{"karte.bpw", degrees}, {"karte.prj", "PROJCS[\"ETRS89 / UTM zone 32N\",GEOGCS[\"ETRS89\"]]"}}
        << S::Unusable << F::WorldFile << "karte.bpw" << "anderes Koordinatensystem";
    QTest::newRow("world file in metres, nothing beside")
        << Files{{"karte.wld", utm}} << S::Unusable << F::WorldFile << "karte.wld" << "nicht in Grad";
    QTest::newRow("decimal comma") << Files{{"karte.wld", "0,001\n0\n0\n-0,001\n14\n51\n"}} << S::Unusable
                                   << F::WorldFile << "karte.wld" << "In Zeile 1 steht keine Zahl";
    QTest::newRow("five numbers") << Files{{"karte.wld", "1\n0\n0\n-1\n14\n"}} << S::Unusable << F::WorldFile
                                  << "karte.wld" << "endet vor der sechsten Zahl (Zeile 6)";
    // Lx, Bx, Ly and By are all 1, so Lx·By − Ly·Bx = 1 − 1 = 0 and the transform cannot be
    // inverted.
    QTest::newRow("singular") << Files{{"karte.wld", "1\n1\n1\n1\n14\n51\n"}} << S::Unusable << F::WorldFile
                              << "karte.wld" << "auf eine Linie";
    // When every candidate fails, the reason of the first one tried, the world file, is reported.
    QTest::newRow("both unusable: the world file's reason")
        << Files{{"karte.wld", "1\n0\n0\n-1\n14\n"}, {"karte.map", mapWith("")}} << S::Unusable << F::WorldFile
        << "karte.wld" << "sechsten Zahl";
    QTest::newRow("other datum")
        << Files{{"karte.map", mapWith(threePoints).replace("WGS 84,WGS 84,", "Potsdam Rauenberg DHDN,WGS 84,")}}
        << S::Unusable << F::OziMap << "karte.map" << "Datum „Potsdam Rauenberg DHDN“";
    QTest::newRow("UTM projection") << Files{{"karte.map", fixtureBytes("ozimap_utm_grid.map")}} << S::Found
                                    << F::OziMap << "karte.map" << "";
    QTest::newRow("Lambert projection")
        << Files{{"karte.map", mapWith(threePoints).replace("Latitude/Longitude,", "Lambert Conformal Conic,")}}
        << S::Unusable << F::OziMap << "karte.map" << "Projektion „Lambert Conformal Conic“";
    QTest::newRow("Transverse Mercator of no UTM zone")
        << Files{{"karte.map", fixtureBytes("ozimap_tm_not_utm.map")}} << S::Unusable << F::OziMap << "karte.map"
        << "ist keine UTM-Zone";
    QTest::newRow("Transverse Mercator without its setup")
        << Files{{"karte.map", fixtureBytes("ozimap_tm_utm33_mixed_points.map").replace("Projection Setup", "")}}
        << S::Unusable << F::OziMap << "karte.map" << "fehlt die Zeile „Projection Setup“";
    // Cutting before Point02 leaves one point.
    QTest::newRow("one point") << Files{{"karte.map", mapWith(threePoints.left(threePoints.indexOf("Point02")))}}
                               << S::Unusable << F::OziMap << "karte.map" << "weniger als zwei";
    QByteArray line = threePoints;
    // Point03 becomes pixel (14000, 0) at 51°1.2'N 14°16.8'E, exactly twice Point02's offset from
    // Point01 in pixels and in minutes, so all three points lie on one line.
    line.replace("  50, 53.4000,N,  14,  9.0000,E", "  51,  1.2000,N,  14, 16.8000,E")
        .replace(" 7000, 6000", "14000,    0");
    QTest::newRow("three points on a line") << Files{{"karte.map", mapWith(line)}} << S::Unusable << F::OziMap
                                            << "karte.map" << "auf einer Linie";
    QByteArray onePlace = threePoints.left(threePoints.indexOf("Point03"));
    // Point02's pixel becomes (0, 0), the same as Point01's.
    onePlace.replace(" 7000,    0", "    0,    0");
    QTest::newRow("two points in one place") << Files{{"karte.map", mapWith(onePlace)}} << S::Unusable << F::OziMap
                                             << "karte.map" << "derselben Stelle";
    QTest::newRow("bad point") << Files{{"karte.map", mapWith(QByteArray(threePoints).replace("0.6000", "O.6000"))}}
                               << S::Unusable << F::OziMap << "karte.map" << "Zeile 11";
}

void TestForeignCalibration::takesTheFirstUsable()
{
    QFETCH(Files, files);
    QFETCH(ForeignCalibrationStatus, status);
    QFETCH(ForeignSource, source);
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mapPath = dir.filePath("karte.bmp");
    QVERIFY(writeBytes(mapPath, bmpBytes(7, 6)));
    for (const auto& [name, bytes] : files)
        QVERIFY(writeBytes(dir.filePath(name), bytes));

    const ForeignCalibration found = foreigncalibration::find(mapPath, mapSize);
    QCOMPARE(found.status, status);
    QCOMPARE(found.source, source);
    QCOMPARE(found.path, path.isEmpty() ? QString() : dir.filePath(path));
    // Values exist exactly when the status is Found.
    QCOMPARE(found.values.has_value(), status == ForeignCalibrationStatus::Found);
    // Only a .map in a grid brings a calibration in that grid.
    const bool inGrid = std::any_of(files.begin(), files.end(),
                                    [](const auto& file) { return file.second.contains("Transverse Mercator"); });
    QCOMPARE(bool(found.full), status == ForeignCalibrationStatus::Found && inGrid);
    if (reason.isEmpty()) {
        QVERIFY(found.reason.isEmpty());
    } else {
        // The reason must name the file's full path as well as the expected fragment.
        QVERIFY2(found.reason.contains(reason), qPrintable(found.reason));
        QVERIFY2(found.reason.contains(dir.filePath(path)), qPrintable(found.reason));
    }
}

void TestForeignCalibration::worldFileValues()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mapPath = dir.filePath("karte.bmp");
    QVERIFY(writeBytes(mapPath, bmpBytes(7, 6)));
    // These coefficients equal those of the worked example in the calibration-file test, so the
    // same north deviation of about 7.952 degrees is expected.
    const QByteArray rotated = "1.4271400088909984e-04\n1.2571930165306572e-05\n1.9935279875737615e-05\n"
                               "-9.0000721008982509e-05\n14.087794632045231\n50.944349640347744\n";
    QVERIFY(writeBytes(dir.filePath("karte.wld"), rotated));
    const ForeignCalibration found = foreigncalibration::find(mapPath, mapSize);
    QCOMPARE(found.status, ForeignCalibrationStatus::Found);
    const CalibrationValues& v = *found.values;
    QCOMPARE(v.Lx, 1.4271400088909984e-04f);
    QCOMPARE(v.Bx, 1.2571930165306572e-05f);
    QCOMPARE(v.Ly, 1.9935279875737615e-05f);
    QCOMPARE(v.By, -9.0000721008982509e-05f);
    // A world file's origin is a pixel centre, so half of Lx and half of Ly are subtracted to
    // reach the top-left corner: 14.0877946 − 0.0000714 − 0.0000100 ≈ 14.0877133.
    QCOMPARE(v.L0, 14.087794632045231 - 1.4271400088909984e-04 / 2 - 1.9935279875737615e-05 / 2);
    QCOMPARE(v.B0, 50.944349640347744 - 1.2571930165306572e-05 / 2 - -9.0000721008982509e-05 / 2);
    // found.transform keeps the double that v.Lx rounds to float.
    QCOMPARE(found.transform.Lx, 1.4271400088909984e-04);
    // No reference points: a world file has none.
    QCOMPARE(v.cx1, 0.0f);
    QCOMPARE(v.cx2, 0.0f);
    // Applied, it gives the north deviation and scale of those coefficients.
    CalibrationRecord record;
    calibrationfile::applyCalibration(record, v);
    QVERIFY(calibration::isCalibrated(record));
    QVERIFY(std::fabs(calibration::northDeviationDegrees(record, singlePi()) - 7.952f) < 1e-3f);
}

// A .map in Transverse Mercator of UTM 33N: the calibration in that grid,
// its first two points as reference points, its best affine in degrees over
// the image as the coefficients.
void TestForeignCalibration::oziMapInItsGrid()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mapPath = dir.filePath("karte.bmp");
    QVERIFY(writeBytes(mapPath, bmpBytes(7, 6)));
    QVERIFY(writeBytes(dir.filePath("karte.map"), fixtureBytes("ozimap_tm_utm33_mixed_points.map")));
    // The sheet size differs from mapSize, and bestAffine over that same size must reproduce the
    // transform that find reports.
    const QSize sheet(4724, 4724);
    const ForeignCalibration found = foreigncalibration::find(mapPath, sheet);
    QCOMPARE(found.status, ForeignCalibrationStatus::Found);
    QVERIFY(found.full);
    QCOMPARE(found.full->grid().choice(), GridChoice::utm(33, false));
    // All four points of the fixture stay in the full calibration, while only the first two become
    // reference points.
    QCOMPARE(found.full->points().size(), 4);
    const CalibrationValues& v = *found.values;
    QCOMPARE(v.cx1, 0.0f);
    // The second point lies at the top-right corner, (4724, 0).
    QCOMPARE(v.cx2, 4724.0f);
    QCOMPARE(v.cy2, 0.0f);
    QVERIFY(std::fabs(v.Lgrd1 - 13.575068964227) < 1e-9);
    QVERIFY(std::fabs(v.Bgrd1 - 50.992884665984) < 1e-9);
    const std::optional<FullCalibration::BestAffine> best = found.full->bestAffine(4724, 4724);
    QVERIFY(best);
    QCOMPARE(found.transform.L0, best->transform.L0);
    QCOMPARE(found.transform.By, best->transform.By);
    QCOMPARE(v.Lx, float(best->transform.Lx));
}

void TestForeignCalibration::readOutAgreesWithGdal_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("1:25 000 at 300 dpi, north-up") << "karte.wld" << degrees;
    QTest::newRow("1:50 000, turned by 1.5°")
        << "karte.wld"
        << QByteArray("6.0413209876543210e-05\n-9.9681234567890123e-07\n1.5818765432109876e-06\n"
                      "-3.8067901234567890e-05\n9.8765432109876543\n48.123456789012345\n");
    QTest::newRow("1:200 000") << "karte.wld"
                               << QByteArray("2.4179876543210987e-04\n0\n0\n-1.5226012345678901e-04\n"
                                             "11.500120899382716\n50.999923869938272\n");
    QTest::newRow("1:1 000 000 overview")
        << "karte.wld"
        << QByteArray("1.2093456789012345e-03\n0\n0\n-7.6123456789012345e-04\n5.0006046728394506\n"
                      "55.499619382716049\n");
    QTest::newRow(".map with 30 points") << "karte.map" << fixtureBytes("ozimap_30_points.map");
}

// The read-out at any pixel of a 7000 × 6000 map agrees with gdaltransform
// of the same map and file. With the coefficients in double precision to
// 1E-11 degrees; with Lx, Ly, Bx, By rounded to single precision, as
// CalibrationRecord holds them, to 1E-7 degrees (1 cm) only for maps of
// large scale: the rounding error grows with the pixel size and the
// distance from pixel (0, 0), and an overview map of 1:1 000 000 is off by
// 2.3E-7 degrees (2.6 cm) at the far corner.
void TestForeignCalibration::readOutAgreesWithGdal()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const bool ozi = name == u"karte.map";
    const QString mapPath = dir.filePath(ozi ? QStringLiteral("muritz.bmp") : QStringLiteral("karte.bmp"));
    QVERIFY(writeBytes(mapPath, bmpBytes(7, 6)));
    QVERIFY(writeBytes(dir.filePath(name), bytes));
    // The .map names its image muritz.bmp; it is found under that base name.
    if (ozi)
        QVERIFY(QFile::rename(dir.filePath(name), dir.filePath("muritz.map")));
    // GDAL reads a world file through the image it belongs to, but opens a .map as a dataset of
    // its own.
    const QString gdalDataset = ozi ? dir.filePath("muritz.map") : mapPath;

    const ForeignCalibration found = foreigncalibration::find(mapPath, mapSize);
    QCOMPARE(found.status, ForeignCalibrationStatus::Found);
    CalibrationRecord record;
    calibrationfile::applyCalibration(record, *found.values);

    // An 11 × 11 grid spaced 700 by 600 pixels, from (0, 0) to the far corner (7000, 6000), giving
    // 121 points.
    QList<ImagePoint> pixels;
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j)
            pixels << ImagePoint{700.0 * i, 600.0 * j};
    }
    QString error;
    const std::optional<QList<GeoPoint>> gdal =
        gdalTransform(gdalDataset, pixels, {QStringLiteral("-order"), QStringLiteral("1")}, &error);
    QVERIFY2(gdal, qPrintable(error));
    double worstDouble = 0, worstSingle = 0;
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        // exact uses the double transform; readOut goes through the record's float coefficients
        // and a float pixel position.
        const GeoPoint exact = found.transform.forward(pixels[i].x, pixels[i].y);
        const GeoPoint readOut = calibration::forward(record, float(pixels[i].x), float(pixels[i].y));
        const GeoPoint& g = gdal->at(i);
        worstDouble = std::max(
            {worstDouble, std::fabs(exact.longitude - g.longitude), std::fabs(exact.latitude - g.latitude)});
        worstSingle = std::max(
            {worstSingle, std::fabs(readOut.longitude - g.longitude), std::fabs(readOut.latitude - g.latitude)});
    }
    // Both largest differences are logged, so the margins show even when the checks pass.
    qInfo("largest difference to gdaltransform: %.2g degrees with double, %.2g with single-precision coefficients",
          worstDouble, worstSingle);
    QVERIFY(worstDouble < 1e-11);
    // For the overview row the next check is expected to fail and is recorded as such, and
    // Continue lets the test go on; if it passes, Qt reports an unexpected pass.
    QEXPECT_FAIL("1:1 000 000 overview", "CalibrationRecord holds Lx, Ly, Bx, By in single precision", Continue);
    QVERIFY(worstSingle < 1e-7);
}

QTEST_GUILESS_MAIN(TestForeignCalibration)
#include "tst_foreigncalibration.moc"
