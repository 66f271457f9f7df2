/*
 * Tests the OziExplorer .map reader and writer in ozimapfile. It checks which files read and what
 * points, names and widths come out, and which files are refused with which status, line and
 * detail. It also checks how points become a calibration and that written files come back the
 * same. The helpers build .map text from a fixed header and point lines, and several tests hand
 * the same bytes to GDAL through gdalOnMap or gdalInfo and compare its degrees with ours.
 * Latitude/Longitude files read as degree points, while UTM and Transverse Mercator files read as
 * grid points that fullCalibrationOf turns into a calibration in that grid.
 */
#include "core/calibration/calibrationmodel.h"
#include "core/calibration/fullcalibration.h"
#include "core/files/ozimapfile.h"
#include "support/gistools.h"
#include "support/gridsheet.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace karte;
using namespace karte::test;

// Lets these types travel through the data rows and QFETCH.
Q_DECLARE_METATYPE(karte::OziMapStatus)
Q_DECLARE_METATYPE(karte::GeoTransform)
Q_DECLARE_METATYPE(karte::GridChoice)
Q_DECLARE_METATYPE(karte::FitKind)

namespace {

const QByteArray header = "OziExplorer Map Data File Version 2.2\r\n"
                          "karte\r\n"
                          "karte.bmp\r\n"
                          "1 ,Map Code,\r\n"
                          "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\n"
                          "Reserved 1\r\n"
                          "Reserved 2\r\n"
                          "Magnetic Variation,,,E\r\n"
                          "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n";

// A point line as OziExplorer writes it; degrees and minutes as given.
QByteArray pointLine(int number, int x, int y, const char* latitude, const char* longitude)
{
    // The number is padded to two digits (Point02) and the pixels are right-aligned in five
    // columns. This lets withPoint and the replace calls in the rows match whole lines and
    // fragments such as "Point02,xy, 7000,".
    return QStringLiteral("Point%1,xy,%2,%3,in, deg,%4,%5, grid,   ,           ,           ,N\r\n")
        .arg(number, 2, 10, QLatin1Char('0'))
        .arg(x, 5)
        .arg(y, 5)
        .arg(QLatin1String(latitude), QLatin1String(longitude))
        .toLatin1();
}

QByteArray blankPoint(int number)
{
    // Pixel and degree fields are empty; such lines yield no point, as the blank-point rows show.
    return QStringLiteral("Point%1,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,"
                          "           ,           ,N\r\n")
        .arg(number, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

// Three sound points and the lines after them.
QByteArray threePoints()
{
    // Point 2 at 51° 0.6' N, 14° 8.4' E is 51.01, 14.14. Point 3 at 50° 53.4' N, 14° 9' E is
    // 50.89, 14.15, the last point most readsShapes rows expect. The IWH line gives the width
    // 7000.
    return pointLine(1, 0, 0, "  51,  0.0000,N", "  14,  0.0000,E")
           + pointLine(2, 7000, 0, "  51,  0.6000,N", "  14,  8.4000,E")
           + pointLine(3, 7000, 6000, "  50, 53.4000,N", "  14,  9.0000,E") + blankPoint(4)
           + "Projection Setup,,,,,,,,,,\r\nIWH,Map Image Width/Height,7000,6000\r\n";
}

QByteArray withPoint(const char* latitude, const char* longitude)
{
    QByteArray bytes = header + threePoints();
    return bytes.replace(pointLine(2, 7000, 0, "  51,  0.6000,N", "  14,  8.4000,E"),
                         pointLine(2, 7000, 0, latitude, longitude));
}

ControlPoint point(double x, double y, double longitude, double latitude)
{
    // Pixel first, then longitude before latitude.
    return {{x, y}, GeoPoint::at(longitude, latitude)};
}

// gdaltransform -order 1 on a .map beside its image, at the given pixels
// (in the file's coordinate system unless the options say another).
std::optional<QList<GeoPoint>> gdalOnMap(const QTemporaryDir& dir, const QByteArray& mapBytes,
                                         const QString& imageName, const QList<ImagePoint>& pixels, QString* error,
                                         const QStringList& moreOptions = {})
{
    // The image named in the .map must exist beside it; a 7 × 6 bitmap serves even though the
    // pixels asked for reach 7000, 6000.
    if (!writeBytes(dir.filePath(imageName), bmpBytes(7, 6)) || !writeBytes(dir.filePath("karte.map"), mapBytes)) {
        *error = QStringLiteral("cannot write the files");
        return std::nullopt;
    }
    // Order 1 asks GDAL for an affine fit of the file's points; moreOptions can add -t_srs to get
    // degrees from a grid file.
    return gdalTransform(dir.filePath("karte.map"), pixels,
                         QStringList{QStringLiteral("-order"), QStringLiteral("1")} + moreOptions, error);
}

} // namespace

class TestOziMapFile : public QObject {
    Q_OBJECT
private slots:
    void readsShapes_data();
    void readsShapes();
    void refusesUnusable_data();
    void refusesUnusable();
    void fitAgreesWithGdal_data();
    void fitAgreesWithGdal();
    void twoPointsTakeTheProgramsModel_data();
    void twoPointsTakeTheProgramsModel();
    void pointsThatGiveNoCalibration_data();
    void pointsThatGiveNoCalibration();
    void writtenFileReadByGdal_data();
    void writtenFileReadByGdal();
    void readsInItsGrid_data();
    void readsInItsGrid();
    void writtenInItsGrid_data();
    void writtenInItsGrid();
};

void TestOziMapFile::readsShapes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("imageName");
    QTest::addColumn<double>("lastLongitude");
    QTest::addColumn<double>("lastLatitude");
    QTest::addColumn<int>("width");
    // Expected degrees are degrees plus minutes / 60; for example, 12° 35.9134' gives 12.598556...
    QTest::newRow("30 points, CR LF, Windows path, Windows-1252 title")
        << fixtureBytes("ozimap_30_points.map") << 30 << "muritz.bmp" << 12 + 35.9134 / 60 << 53 + 36.8482 / 60
        << 7000;
    QTest::newRow("LF only, blank points between, UTF-8")
        << fixtureBytes("ozimap_lf_blank_points.map") << 3 << "goerlitz.bmp" << 14 + 56.7684 / 60
        << 51 + 7.5636 / 60 << 7000;
    // Every line end becomes a lone CR, and the reader must still split the lines.
    QByteArray cr = header + threePoints();
    cr.replace("\r\n", "\r");
    QTest::newRow("CR alone") << cr << 3 << "karte.bmp" << 14.15 << 50.89 << 7000;
    QTest::newRow("byte order mark, version 2.0, WGS84 spelt together")
        << "\xEF\xBB\xBF" + QByteArray(header + threePoints())
                                .replace("Version 2.2", "Version 2.0")
                                .replace("WGS 84,WGS 84,", "WGS84,WGS84,")
        << 3 << "karte.bmp" << 14.15 << 50.89 << 7000;
    // Only point 2 changes, so the last point is still point 3 at 14.15, 50.89.
    QTest::newRow("south and west, many decimals")
        << withPoint("  33, 27.123456789012,S", "  70,  5.987654321098,W") << 3 << "karte.bmp" << 14.15 << 50.89
        << 7000;
    // Points 2 and 3 leave the degree fields empty and put decimal degrees in the grid fields.
    // They still read as degree points, and with no IWH line the width is 0.
    QByteArray grid = header + pointLine(1, 0, 0, "  51,  0.0000,N", "  14,  0.0000,E")
                      + "Point02,xy, 7000,    0,in, deg,    ,        ,N,    ,        ,E, grid,   ,  14.14,  51.01,N\r\n"
                      + "Point03,xy, 7000, 6000,in, deg,    ,        ,N,    ,        ,E, grid,   , 14.15, 50.89,N\r\n"
                      + "Projection Setup,,,,,,,,,,\r\n";
    QTest::newRow("degrees in the grid fields, no IWH") << grid << 3 << "karte.bmp" << 14.15 << 50.89 << 0;
    QByteArray many = header;
    for (int i = 1; i <= 35; ++i) {
        // Points 31 to 35 are far off; GDAL reads no more than 30.
        many += i <= 30 ? pointLine(i, 100 * i, 37 * i % 600, "  51,  0.0000,N", "  14,  0.0000,E")
                        : pointLine(i, 9, 9, "  10,  0.0000,N", " 100,  0.0000,E");
    }
    // The last point read is point 30 at 14, 51, which shows that points 31 to 35 were dropped.
    QTest::newRow("35 points: the first 30") << many << 30 << "karte.bmp" << 14.0 << 51.0 << 0;
    QByteArray unix = header + threePoints();
    unix.replace("karte.bmp", "/home/kartograf/Karten/Blatt 12.bmp");
    // Only the name after the last slash is kept.
    QTest::newRow("image named with a Unix path") << unix << 3 << "Blatt 12.bmp" << 14.15 << 50.89 << 7000;
}

void TestOziMapFile::readsShapes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QString, imageName);
    QFETCH(double, lastLongitude);
    QFETCH(double, lastLatitude);
    QFETCH(int, width);
    const OziMapReadResult result = ozimapfile::read(bytes);
    QCOMPARE(result.status, OziMapStatus::Read);
    QCOMPARE(result.points.size(), count);
    QCOMPARE(result.imageName, imageName);
    QCOMPARE(result.imageWidth, width);
    // Degrees and minutes are combined without rounding, so they match to 1e-12.
    QVERIFY(std::fabs(result.points.constLast().degrees.longitude - lastLongitude) < 1e-12);
    QVERIFY(std::fabs(result.points.constLast().degrees.latitude - lastLatitude) < 1e-12);
}

void TestOziMapFile::refusesUnusable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<OziMapStatus>("status");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("detail");
    using S = OziMapStatus;
    // The line is where the refusal points, or 0 where no single line fits (a line never found, or
    // too few points). The detail is the offending text where one is reported.
    QTest::newRow("empty") << QByteArray() << S::NotOziMap << 1 << "";
    QTest::newRow("a map file of another program") << QByteArray("MAP\n  NAME \"karte\"\n  EXTENT 0 0 1 1\nEND\n")
                                                    << S::NotOziMap << 1 << "";
    QTest::newRow("binary garbage") << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10) << S::NotOziMap << 1 << "";
    // The detail is the version as written, and the datum and projection names below likewise.
    QTest::newRow("version 3") << QByteArray(header + threePoints()).replace("Version 2.2", "Version 3.0")
                               << S::UnsupportedVersion << 1 << "3.0";
    QTest::newRow("other datum")
        << QByteArray(header + threePoints())
               .replace("WGS 84,WGS 84,   0.0000,   0.0000,WGS 84",
                        "Potsdam Rauenberg DHDN,WGS 84,   0.0000,   0.0000,WGS 84")
        << S::OtherDatum << 5 << "Potsdam Rauenberg DHDN";
    QTest::newRow("Lambert") << QByteArray(header + threePoints())
                                    .replace("Latitude/Longitude,", "Lambert Conformal Conic,")
                             << S::OtherProjection << 9 << "Lambert Conformal Conic";
    const QByteArray tm = fixtureBytes("ozimap_tm_utm33_mixed_points.map");
    // With the setup line renamed, it is never found, so the line is 0.
    QTest::newRow("Transverse Mercator without its setup")
        << QByteArray(tm).replace("Projection Setup,", "Projection Set,") << S::BadProjectionSetup << 0 << "";
    QTest::newRow("Transverse Mercator, setup with a word")
        << QByteArray(tm).replace("0.999600000,", "   Maßstab,") << S::BadProjectionSetup << 40 << "";
    QTest::newRow("Transverse Mercator, setup cut short")
        << QByteArray(tm).replace(",       500000.00,            0.00,,,,,", "") << S::BadProjectionSetup << 40 << "";
    const QByteArray utm = fixtureBytes("ozimap_utm_grid.map");
    QTest::newRow("UTM zone 61") << QByteArray(utm).replace("grid,  33,     407000", "grid,  61,     407000")
                                 << S::BadPoint << 11 << "";
    QTest::newRow("UTM zone 32.5") << QByteArray(utm).replace("grid,  33,     407000", "grid,32.5,     407000")
                                   << S::BadPoint << 11 << "";
    QTest::newRow("hemisphere X") << QByteArray(utm).replace("5650000,N\r\nPoint03", "5650000,X\r\nPoint03")
                                  << S::BadPoint << 11 << "";
    QTest::newRow("easting 1E9") << QByteArray(utm).replace("407000,    5650000", "1E9,    5650000")
                                 << S::BadPoint << 11 << "";
    QTest::newRow("northing missing") << QByteArray(utm).replace("407000,    5650000", "407000,  ")
                                      << S::BadPoint << 11 << "";
    QTest::newRow("no projection line")
        << QByteArray(header + threePoints())
               .replace("Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n", "")
        << S::OtherProjection << 0 << "";
    QTest::newRow("cut before the datum") << header.left(header.indexOf("WGS 84,")) << S::TooFewPoints << 4 << "";
    QTest::newRow("one point") << header + pointLine(1, 10, 10, "  51,  0.0000,N", "  14,  0.0000,E") + blankPoint(2)
                               << S::TooFewPoints << 0 << "";
    QTest::newRow("all points blank") << header + blankPoint(1) + blankPoint(2) + blankPoint(3) << S::TooFewPoints
                                      << 0 << "";
    QTest::newRow("text for minutes") << withPoint("  51,  zwei,N", "  14,  8.4000,E") << S::BadPoint << 11 << "";
    QTest::newRow("decimal comma splits the minutes")
        << withPoint("  51,  0,6000,N", "  14,  8,4000,E") << S::BadPoint << 11 << "";
    QTest::newRow("minutes beyond 60") << withPoint("  51, 75.0000,N", "  14,  8.4000,E") << S::BadPoint << 11 << "";
    QTest::newRow("negative degrees with a letter")
        << withPoint(" -51,  0.6000,N", "  14,  8.4000,E") << S::BadPoint << 11 << "";
    QTest::newRow("latitude beyond 90") << withPoint("  91,  0.0000,N", "  14,  8.4000,E") << S::BadPoint << 11 << "";
    QTest::newRow("hemisphere neither N nor S") << withPoint("  51,  0.6000,X", "  14,  8.4000,E") << S::BadPoint
                                                << 11 << "";
    QTest::newRow("minutes missing") << withPoint("  51,        ,N", "  14,  8.4000,E") << S::BadPoint << 11 << "";
    QTest::newRow("1E400 as pixel")
        << QByteArray(header + threePoints()).replace("Point02,xy, 7000,", "Point02,xy,1E400,") << S::BadPoint << 11
        << "";
    QTest::newRow("point line cut short")
        << QByteArray(header + threePoints()).replace("  14,  8.4000,E, grid,   ,           ,           ,N", "")
        << S::BadPoint << 11 << "";
}

void TestOziMapFile::refusesUnusable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(OziMapStatus, status);
    QFETCH(int, line);
    QFETCH(QString, detail);
    const OziMapReadResult result = ozimapfile::read(bytes);
    QCOMPARE(result.status, status);
    QCOMPARE(result.line, line);
    QCOMPARE(result.detail, detail);
    // A refused file yields points of neither kind.
    QVERIFY(result.points.isEmpty());
    QVERIFY(result.gridPoints.isEmpty());
}

void TestOziMapFile::fitAgreesWithGdal_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("first");  // farthest points: indices among the points read
    QTest::addColumn<int>("second");
    // Indices of the pair that calibrationOf must choose, for example points 20 and 28 of the
    // 30-point fixture.
    QTest::newRow("30 points") << fixtureBytes("ozimap_30_points.map") << 19 << 27;
    QTest::newRow("3 points among blank ones") << fixtureBytes("ozimap_lf_blank_points.map") << 0 << 1;
    // No affine fits these four points exactly, so matching GDAL tests the fit and not just the
    // points.
    QTest::newRow("4 points that disagree, south and west")
        << header + pointLine(1, 12, 30, "  33, 27.1234567,S", "  70,  5.9876543,W")
               + pointLine(2, 6950, 44, "  33, 26.9012345,S", "  69, 57.0123456,W")
               + pointLine(3, 6990, 5960, "  33, 31.5678901,S", "  69, 56.8765432,W")
               + pointLine(4, 25, 5990, "  33, 31.7890123,S", "  70,  5.7654321,W")
               + "Projection Setup,,,,,,,,,,\r\n"
        << 0 << 2;
}

// Three or more points: our fit of the points we read and GDAL's order-1
// transform of the same file give the same degrees, at the points and
// across the image; the points farthest apart become reference points.
void TestOziMapFile::fitAgreesWithGdal()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, first);
    QFETCH(int, second);
    const OziMapReadResult read = ozimapfile::read(bytes);
    QCOMPARE(read.status, OziMapStatus::Read);
    const std::optional<OziCalibration> c = ozimapfile::calibrationOf(read.points);
    QVERIFY(c);
    const ControlPoint& p1 = read.points[first];
    const ControlPoint& p2 = read.points[second];
    // The record keeps the two chosen points (pixels as float, degrees as double) and repeats the
    // transform's coefficients.
    QCOMPARE(c->values.cx1, float(p1.pixel.x));
    QCOMPARE(c->values.cy1, float(p1.pixel.y));
    QCOMPARE(c->values.Lgrd1, p1.degrees.longitude);
    QCOMPARE(c->values.cx2, float(p2.pixel.x));
    QCOMPARE(c->values.Bgrd2, p2.degrees.latitude);
    QCOMPARE(c->values.Lx, float(c->transform.Lx));
    QCOMPARE(c->values.L0, c->transform.L0);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<ImagePoint> pixels;
    for (const ControlPoint& p : read.points)
        pixels << p.pixel;
    // Beyond the points themselves, two opposite image corners and a fractional pixel check the
    // fit away from the points.
    pixels << ImagePoint{0, 0} << ImagePoint{7000, 6000} << ImagePoint{3333.5, 4444.25};
    QString error;
    const std::optional<QList<GeoPoint>> gdal = gdalOnMap(dir, bytes, read.imageName, pixels, &error);
    QVERIFY2(gdal, qPrintable(error));
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        // 1e-9 degrees is about 0.1 mm on the ground.
        const GeoPoint ours = c->transform.forward(pixels[i].x, pixels[i].y);
        QVERIFY2(std::fabs(ours.longitude - gdal->at(i).longitude) < 1e-9
                     && std::fabs(ours.latitude - gdal->at(i).latitude) < 1e-9,
                 qPrintable(QStringLiteral("pixel %1, %2").arg(pixels[i].x).arg(pixels[i].y)));
    }
}

void TestOziMapFile::twoPointsTakeTheProgramsModel_data()
{
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("y1");
    QTest::addColumn<double>("x2");
    QTest::addColumn<double>("y2");
    // Column 0 is taken by the program as an unset point, and one shared row may be refused; the
    // rows cover both.
    QTest::newRow("worked example") << 112.0 << 830.0 << 975.0 << 245.0;
    QTest::newRow("first point in column 0") << 0.0 << 830.0 << 975.0 << 245.0;
    QTest::newRow("second point in column 0") << 112.0 << 830.0 << 0.0 << 245.0;
    QTest::newRow("both in one row") << 112.0 << 500.0 << 975.0 << 500.0;
    QTest::newRow("one in column 0, the other in column -1") << 0.0 << 830.0 << -1.0 << 245.0;
}

// Two points give what setting them as reference points in the program
// gives. The program takes a point in column 0 for one not set; there the
// model comes from the same points moved right, and so must agree with the
// program's model of those points moved back.
void TestOziMapFile::twoPointsTakeTheProgramsModel()
{
    QFETCH(double, x1);
    QFETCH(double, y1);
    QFETCH(double, x2);
    QFETCH(double, y2);
    const QList<ControlPoint> points{point(x1, y1, 14.1203, 50.8711), point(x2, y2, 14.2318, 50.9346)};
    const std::optional<OziCalibration> c = ozimapfile::calibrationOf(points);
    QVERIFY(c);
    QCOMPARE(c->values.cx1, float(x1));
    QCOMPARE(c->values.cy2, float(y2));
    QCOMPARE(c->values.Lgrd2, 14.2318);

    // A shift of 10 pixels turns column 0 into 10 and column -1 into 9, both of which the program
    // takes.
    const double shift = 10;
    CalibrationRecord model;
    model.cx1 = float(x1 + shift);
    model.cy1 = float(y1);
    model.Lgrd1 = 14.1203;
    model.Bgrd1 = 50.8711;
    model.cx2 = float(x2 + shift);
    model.cy2 = float(y2);
    model.Lgrd2 = 14.2318;
    model.Bgrd2 = 50.9346;
    // compute fills Lx, Ly, Bx and By from the shifted points; these per-pixel coefficients do not
    // depend on the shift, so they must equal ours.
    QVERIFY(calibration::compute(model, singlePi()));
    QCOMPARE(c->values.Lx, model.Lx);
    QCOMPARE(c->values.Ly, model.Ly);
    QCOMPARE(c->values.Bx, model.Bx);
    QCOMPARE(c->values.By, model.By);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{7000.0, 6000.0}, std::pair{x1, y1}}) {
        const GeoPoint ours = c->transform.forward(x, y);
        // The program, asked at the shifted pixel, must name the same place as ours at the
        // unshifted one.
        const GeoPoint program = calibration::forward(model, float(x + shift), float(y));
        QVERIFY(std::fabs(ours.longitude - program.longitude) < 1e-9);
        QVERIFY(std::fabs(ours.latitude - program.latitude) < 1e-9);
    }
    // L0 and B0 depend on the origin, so only a record made from the unshifted points can confirm
    // them.
    if (x1 != 0 && x2 != 0) {
        // Where the program can take the points, the record is its own.
        ProgramState state;
        calibration::setReferencePoint(state, 1, float(x1), float(y1), 14.1203, 50.8711);
        calibration::setReferencePoint(state, 2, float(x2), float(y2), 14.2318, 50.9346);
        if (state.calibration.cx2 != 0) { // not refused for sharing a row
            QCOMPARE(c->values.L0, state.calibration.L0);
            QCOMPARE(c->values.B0, state.calibration.B0);
        }
    }
}

void TestOziMapFile::pointsThatGiveNoCalibration_data()
{
    QTest::addColumn<QList<ControlPoint>>("points");
    // Each row leaves no unique transform: one point, two sharing a pixel or degrees, or three on
    // a line.
    QTest::newRow("one") << QList<ControlPoint>{point(1, 1, 14, 51)};
    QTest::newRow("two in one place") << QList<ControlPoint>{point(5, 5, 14, 51), point(5, 5, 14.1, 51.1)};
    QTest::newRow("two at the same degrees") << QList<ControlPoint>{point(5, 5, 14, 51), point(50, 70, 14, 51)};
    QTest::newRow("three on a line")
        << QList<ControlPoint>{point(0, 0, 14, 51), point(100, 100, 14.1, 50.9), point(200, 200, 14.2, 50.8)};
}

void TestOziMapFile::pointsThatGiveNoCalibration()
{
    QFETCH(QList<ControlPoint>, points);
    QVERIFY(!ozimapfile::calibrationOf(points));
}

void TestOziMapFile::writtenFileReadByGdal_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<GeoTransform>("transform");
    QTest::newRow("north-up") << "karte.bmp" << GeoTransform{13.5, 2.5e-5, 0, 51.25, 0, -1.6e-5};
    QTest::newRow("rotated") << "BLATT12.BMP"
                             << GeoTransform{14.0877697522496, 1.42714E-04, 1.993528E-05, 50.9443925, 1.257193E-05,
                                             -9.000072E-05};
    QTest::newRow("west and south, umlauts and blanks in the name")
        << "Karte Süd äöü.bmp" << GeoTransform{-70.123456789, 1.7e-5, -3.1e-6, -33.456789, -2.9e-6, -1.5e-5};
}

// The .map we write: GDAL reads our geotransform from it to 1E-9 (the four
// corners fit exactly), in EPSG:4326; our reader gives the transform back.
void TestOziMapFile::writtenFileReadByGdal()
{
    QFETCH(QString, image);
    QFETCH(GeoTransform, transform);
    const QByteArray bytes = ozimapfile::mapFileBytes(transform, image, 7000, 6000);
    // Equal counts mean every LF is preceded by a CR.
    QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
    QVERIFY(bytes.startsWith("OziExplorer Map Data File Version 2.2\r\n"));
    QVERIFY(bytes.contains("\r\nProjection Setup,"));
    QVERIFY(bytes.contains("\r\nIWH,Map Image Width/Height,7000,6000\r\n"));
    QVERIFY(bytes.contains("\r\nMMPXY,3,7000,6000\r\n"));
    // There are always 30 point lines; those without a point are blank.
    QCOMPARE(bytes.count("\r\nPoint"), 30);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath(image), bmpBytes(7000, 1))); // GDAL checks no size against IWH
    QVERIFY(writeBytes(dir.filePath("karte.map"), bytes));
    QString error;
    const std::optional<GdalInfo> info = gdalInfo(dir.filePath("karte.map"), &error);
    QVERIFY2(info && info->transform, qPrintable(error));
    QVERIFY(info->epsg4326);
    // An empty result means all six coefficients agree within 1e-9.
    const QString mismatch = transformMismatch(transform, *info->transform, 1e-9);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    const OziMapReadResult read = ozimapfile::read(bytes);
    QCOMPARE(read.status, OziMapStatus::Read);
    QCOMPARE(read.imageName, image);
    // The four written points read back and refit the transform to 1e-11 degrees.
    QCOMPARE(read.points.size(), 4);
    const std::optional<OziCalibration> back = ozimapfile::calibrationOf(read.points);
    QVERIFY(back);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{7000.0, 6000.0}, std::pair{1234.5, 4321.5}}) {
        QVERIFY(std::fabs(back->transform.forward(x, y).longitude - transform.forward(x, y).longitude) < 1e-11);
        QVERIFY(std::fabs(back->transform.forward(x, y).latitude - transform.forward(x, y).latitude) < 1e-11);
    }
}

void TestOziMapFile::readsInItsGrid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<GridChoice>("grid");
    QTest::addColumn<FitKind>("fit");
    // GDAL reads the file as meant; else the point at pixel (0, 0) is
    // 400 000 m, 5 650 000 m of zone 33.
    QTest::addColumn<bool>("gdalAgrees");
    QTest::addColumn<QString>("error");   // a part of it, when refused
    // Rows with gdalAgrees false check the fixed degrees of pixel (0, 0) instead. A non-empty
    // error means no calibration comes out, and the reason must contain that text.
    const QByteArray utm = fixtureBytes("ozimap_utm_grid.map");
    const QByteArray tm = fixtureBytes("ozimap_tm_utm33_mixed_points.map");
    const GridChoice utm33 = GridChoice::utm(33, false);
    QTest::newRow("UTM, three points in metres") << utm << utm33 << FitKind::Affine << true << "";
    // Cutting the file before Point03 leaves two points, which give a Helmert fit instead of an
    // affine one.
    QTest::newRow("UTM, two points: Helmert")
        << utm.left(utm.indexOf("Point03")) + "Projection Setup,,,,,,,,,,\r\n" << utm33 << FitKind::Helmert << false
        << "";
    QTest::newRow("Transverse Mercator of UTM 33N, metres and degrees")
        << tm << utm33 << FitKind::Affine << true << "";
    // A false northing of 10 000 000 m makes the same setup UTM 33 south.
    QTest::newRow("Transverse Mercator of UTM 33S")
        << QByteArray(tm).replace("            0.00,,,,,", "     10000000.00,,,,,") << GridChoice::utm(33, true)
        << FitKind::Affine << true << "";
    QTest::newRow("UTM, one point in the next zone west")
        << fixtureBytes("ozimap_utm_point_in_next_zone.map") << utm33 << FitKind::Affine << false << "";
    QTest::newRow("Transverse Mercator of no UTM zone")
        << fixtureBytes("ozimap_tm_not_utm.map") << GridChoice() << FitKind::Affine << false
        << "Mittelmeridian 12°, Maßstab 1, Ostverschiebung 4500000 m";
    // The third point's metres and pixel are moved so all three lie on one line, which an affine
    // cannot fit.
    QTest::newRow("UTM, three points on a line")
        << QByteArray(utm).replace("407000,    5644000", "414000,    5650000").replace(" 7000, 6000", "14000,    0")
        << GridChoice() << FitKind::Affine << false << "Geraden";
}

// A .map in UTM or Transverse Mercator becomes a calibration in that grid;
// where GDAL reads the file as meant, its order-1 transform of the file
// gives the same degrees to 1E-7° all over the image.
void TestOziMapFile::readsInItsGrid()
{
    QFETCH(QByteArray, bytes);
    QFETCH(GridChoice, grid);
    QFETCH(FitKind, fit);
    QFETCH(bool, gdalAgrees);
    QFETCH(QString, error);
    const OziMapReadResult read = ozimapfile::read(bytes);
    QCOMPARE(read.status, OziMapStatus::Read);
    // Grid files yield no degree points; all their points go to gridPoints.
    QVERIFY(read.projection != OziProjection::LatitudeLongitude);
    QVERIFY(read.points.isEmpty());
    QString why;
    const std::shared_ptr<const FullCalibration> full = ozimapfile::fullCalibrationOf(read, &why);
    if (!error.isEmpty()) {
        QVERIFY(!full);
        QVERIFY2(why.contains(error), qPrintable(why));
        return;
    }
    QVERIFY2(full, qPrintable(why));
    QCOMPARE(full->grid().choice(), grid);
    QCOMPARE(full->fitKind(), fit);
    // Every grid point becomes a control point of the calibration.
    QCOMPARE(full->points().size(), read.gridPoints.size());

    QList<ImagePoint> pixels;
    // 5 × 5 pixels at steps of 1750 and 1500 cover a 7000 × 6000 image from corner to corner.
    for (int i = 0; i <= 4; ++i) {
        for (int j = 0; j <= 4; ++j)
            pixels << ImagePoint{1750.0 * i, 1500.0 * j};
    }
    if (!gdalAgrees) {
        const std::optional<GeoPoint> corner = full->forward({0, 0});
        QVERIFY(corner);
        QVERIFY(std::fabs(corner->longitude - 13.575068964227) < 1e-9);
        QVERIFY(std::fabs(corner->latitude - 50.992884665984) < 1e-9);
        return;
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList toDegrees{QStringLiteral("-t_srs"), QStringLiteral("EPSG:4326")};
    const std::optional<QList<GeoPoint>> gdal = gdalOnMap(dir, bytes, read.imageName, pixels, &why, toDegrees);
    QVERIFY2(gdal, qPrintable(why));
    double worst = 0;
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        const std::optional<GeoPoint> ours = full->forward(pixels[i]);
        QVERIFY(ours);
        worst = std::max({worst, std::fabs(ours->longitude - gdal->at(i).longitude),
                          std::fabs(ours->latitude - gdal->at(i).latitude)});
    }
    // 1e-7 degrees is about a centimetre on the ground.
    QVERIFY2(worst < 1e-7, qPrintable(QString::number(worst)));
}

void TestOziMapFile::writtenInItsGrid_data()
{
    QTest::addColumn<GridChoice>("grid");
    QTest::addColumn<QByteArray>("projection");
    // UTM 33N is written as Transverse Mercator with the zone's central meridian of 15°, scale
    // 0.9996 and false easting 500000 m; Gauß-Krüger is written as plain degrees.
    QTest::newRow("UTM 33N: Transverse Mercator")
        << GridChoice::utm(33, false)
        << QByteArray("Projection Setup,    0.000000000,   15.000000000,    0.999600000,      500000.00,"
                      "           0.00,,,,,");
    QTest::newRow("Gauß-Krüger 4: degrees") << GridChoice::gaussKrueger(4)
                                            << QByteArray("Map Projection,Latitude/Longitude,");
}

// A calibration in a grid is written with every switched-on point; in UTM as
// Transverse Mercator, which GDAL reads as that zone and our reader back as
// the same calibration.
void TestOziMapFile::writtenInItsGrid()
{
    QFETCH(GridChoice, grid);
    QFETCH(QByteArray, projection);
    // The sixth point is switched off and the fifth moved to a fractional pixel, so the file must
    // keep decimals and leave disabled points blank.
    QList<ReferencePoint> points = sheetPoints(6);
    points[5].enabled = false;
    points[4].pixel = {2362.125, 2361.875};
    // Fitted in UTM 33 and then moved to the row's grid, so only the written form differs between
    // the rows.
    const FullCalibration c =
        FullCalibration(MapGrid::create(GridChoice::utm(33, false)), FitKind::Affine, points)
            .withGrid(MapGrid::create(grid));
    QVERIFY2(c.isUsable(), qPrintable(c.error()));
    const std::optional<FullCalibration::BestAffine> best = c.bestAffine(4724, 4724);
    QVERIFY(best);
    const QByteArray bytes = ozimapfile::mapFileBytes(c, best->transform, QStringLiteral("blatt.bmp"), 4724, 4724);
    QVERIFY2(bytes.contains(projection), bytes.constData());
    QVERIFY(bytes.contains("\r\nPoint05,xy,2362.125,2361.875,in, deg,"));
    QVERIFY(bytes.contains("\r\nPoint06,xy,     ,     ,"));
    QCOMPARE(bytes.count("\r\nPoint"), 30);

    const OziMapReadResult read = ozimapfile::read(bytes);
    QCOMPARE(read.status, OziMapStatus::Read);
    // The five enabled points come back, as degrees or grid points depending on the projection
    // written.
    QCOMPARE(read.points.size() + read.gridPoints.size(), 5);
    // Only the UTM row is read back in its grid; the Gauß-Krüger file ends its check here.
    if (grid.kind != GridKind::Utm)
        return;
    QString why;
    const std::shared_ptr<const FullCalibration> back = ozimapfile::fullCalibrationOf(read, &why);
    QVERIFY2(back, qPrintable(why));
    QCOMPARE(back->grid().choice(), grid);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<ImagePoint> pixels{{0, 0}, {4724, 4724}, {1000.5, 3000.25}};
    const std::optional<QList<GeoPoint>> gdal =
        gdalOnMap(dir, bytes, QStringLiteral("blatt.bmp"), pixels, &why, {"-t_srs", "EPSG:4326"});
    QVERIFY2(gdal, qPrintable(why));
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        // The original, the re-read calibration and GDAL must agree: within 1e-9 between ours and
        // within 1e-7 against GDAL.
        const GeoPoint ours = *c.forward(pixels[i]), again = *back->forward(pixels[i]);
        QVERIFY(std::fabs(ours.longitude - again.longitude) < 1e-9 && std::fabs(ours.latitude - again.latitude) < 1e-9);
        QVERIFY(std::fabs(ours.longitude - gdal->at(i).longitude) < 1e-7
                && std::fabs(ours.latitude - gdal->at(i).latitude) < 1e-7);
    }
}

QTEST_GUILESS_MAIN(TestOziMapFile)
#include "tst_ozimapfile.moc"
