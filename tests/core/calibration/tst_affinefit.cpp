/*
 * Checks affinefit against GDAL on several point sets, checks that degenerate sets yield no
 * transform, and checks which pair farthestApart picks. The comparison builds a GCP dataset in a
 * temporary directory and has GDAL transform the control points, the image corners, an inner point
 * and a far outside point. It then compares each result with the fitted forward mapping.
 */
#include "core/calibration/affinefit.h"
#include "support/gistools.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace karte;
using namespace karte::test;

using Points = QList<ControlPoint>;
// Registers the list type so that addColumn and QFETCH can carry it as test data.
Q_DECLARE_METATYPE(Points)

namespace {

ControlPoint point(double x, double y, double longitude, double latitude)
{
    return {{x, y}, GeoPoint::at(longitude, latitude)};
}

// Points of an exact rotated map of 7000×6000 pixels near 14° E, 51° N, each
// moved by up to `scatter` degrees in a fixed pseudo-random way, as points
// read off a printed grid are.
Points scatteredPoints(int count, double scatter)
{
    const GeoTransform t{14.0, 1.9e-5, 2.4e-6, 51.1, 1.6e-6, -1.2e-5};
    Points points;
    // A fixed seed with a fixed arithmetic step gives the same scatter on every run. Unsigned
    // overflow wraps, which the language defines.
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Bits from 8 up, reduced to 0..20000 and scaled: 0 gives -1.0, 10000 gives 0.0 and 20000
        // gives 1.0.
        return double((seed >> 8) % 20001) / 10000.0 - 1.0; // -1 .. 1
    };
    for (int i = 0; i < count; ++i) {
        // Stepping by a constant modulo the span spreads the points over x 100..6899 and y
        // 50..5949. Example: i = 10 gives x = 100 + 9770 % 6800 = 3070 and y = 50 + 6130 % 5900 =
        // 280.
        const double x = 100 + (i * 977) % 6800;
        const double y = 50 + (i * 613) % 5900;
        const GeoPoint g = t.forward(x, y);
        points << point(x, y, g.longitude + scatter * next(), g.latitude + scatter * next());
    }
    return points;
}

} // namespace

class TestAffineFit : public QObject {
    Q_OBJECT
private slots:
    void agreesWithGdal_data();
    void agreesWithGdal();
    void refusesDegeneratePoints_data();
    void refusesDegeneratePoints();
    void farthestApart_data();
    void farthestApart();
};

void TestAffineFit::agreesWithGdal_data()
{
    QTest::addColumn<Points>("points");
    QTest::newRow("three points, fitted exactly")
        << Points{point(112, 830, 14.1203, 50.8711), point(975, 245, 14.2318, 50.9346),
                  point(40, 60, 14.0901, 50.9512)};
    QTest::newRow("four corners that disagree a little")
        << Points{point(0, 0, 14.0, 51.0), point(7000, 0, 14.15, 51.0102),
                  point(7000, 6000, 14.1602, 50.93), point(0, 6000, 14.0103, 50.9199)};
    QTest::newRow("thirty points with scatter") << scatteredPoints(30, 2e-5);
    QTest::newRow("west and south, many decimals")
        << Points{point(15.5, 20.25, -70.123456789012, -33.456789012345),
                  point(1800.75, 33.5, -70.0987654321098, -33.4561234567891),
                  point(1790.125, 1400.875, -70.0991357913579, -33.4779135791357),
                  point(22.5, 1390.5, -70.1229876543219, -33.4786420864208)};
}

// Our fit and GDAL's order-1 GCP transformer on the same points give the
// same degrees at the points, the image corners and well outside the image.
// GDAL solves the normal equations of the raw positions and loses a few
// digits far from the points (1.6E-11 degrees at 7000, 0 in the row "west
// and south", where ours matches the exact rational solution to 1E-14); the
// tolerance of 1E-9 degrees is 0.1 mm on the ground.
void TestAffineFit::agreesWithGdal()
{
    QFETCH(Points, points);
    const std::optional<GeoTransform> fitted = affinefit::fit(points);
    QVERIFY(fitted);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<GroundControlPoint> gcps;
    for (const ControlPoint& p : points)
        gcps.append({p.pixel, p.degrees.longitude, p.degrees.latitude});
    QString error;
    const std::optional<QString> vrt = gcpDataset(dir.path(), QStringLiteral("EPSG:4326"), gcps, &error);
    QVERIFY2(vrt, qPrintable(error));

    QList<ImagePoint> pixels;
    for (const ControlPoint& p : points)
        pixels << p.pixel;
    // The corners of a 7000 by 6000 image, a fractional point inside it and one far outside, where
    // the rounding of the two solutions drifts apart most.
    pixels << ImagePoint{0, 0} << ImagePoint{7000, 0} << ImagePoint{7000, 6000} << ImagePoint{0, 6000}
           << ImagePoint{3500.5, 2999.25} << ImagePoint{-20000, 31000};
    const std::optional<QList<GeoPoint>> gdal =
        gdalTransform(*vrt, pixels, {QStringLiteral("-order"), QStringLiteral("1")}, &error);
    QVERIFY2(gdal, qPrintable(error));
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        const GeoPoint ours = fitted->forward(pixels[i].x, pixels[i].y);
        const GeoPoint theirs = gdal->at(i);
        // The message prints 17 significant digits, so a failure shows exactly where the values
        // part.
        QVERIFY2(std::fabs(ours.longitude - theirs.longitude) < 1e-9
                     && std::fabs(ours.latitude - theirs.latitude) < 1e-9,
                 qPrintable(QStringLiteral("pixel %1, %2: ours %3, %4, GDAL's %5, %6")
                                .arg(pixels[i].x).arg(pixels[i].y)
                                .arg(ours.longitude, 0, 'g', 17).arg(ours.latitude, 0, 'g', 17)
                                .arg(theirs.longitude, 0, 'g', 17).arg(theirs.latitude, 0, 'g', 17)));
    }
}

void TestAffineFit::refusesDegeneratePoints_data()
{
    QTest::addColumn<Points>("points");
    QTest::newRow("no points") << Points{};
    QTest::newRow("two points") << Points{point(0, 0, 14, 51), point(100, 80, 14.1, 50.9)};
    // (10,20), (110,70) and (1010,520) lie on one line of slope 0.5, so the pixel positions span
    // no area.
    QTest::newRow("three points on a line")
        << Points{point(10, 20, 14, 51), point(110, 70, 14.1, 50.95), point(1010, 520, 15, 50.5)};
    Points line;
    // The pixels advance by a constant (231.7, 193.1), so all thirty are collinear while the
    // degrees curve. Many points do not rescue a collinear set.
    for (int i = 0; i < 30; ++i)
        line << point(3 + 231.7 * i, 7 + 193.1 * i, 14 + 0.001 * i, 51 - 0.002 * i * i);
    QTest::newRow("thirty points on a slanted line") << line;
    QTest::newRow("three points in one place")
        << Points{point(50, 50, 14, 51), point(50, 50, 14.1, 51), point(50, 50, 14, 51.1)};
    QTest::newRow("all points at the same degrees")
        << Points{point(0, 0, 14, 51), point(100, 0, 14, 51), point(0, 100, 14, 51)};
    // Longitude rises by 0.1 and latitude falls by 0.1 at each step, so the degrees lie on one
    // line.
    QTest::newRow("degrees on a line")
        << Points{point(0, 0, 14, 51), point(100, 0, 14.1, 50.9), point(0, 100, 14.2, 50.8)};
    QTest::newRow("not finite") << Points{point(0, 0, 14, 51), point(100, 0, qInf(), 51), point(0, 100, 14, 50)};
}

void TestAffineFit::refusesDegeneratePoints()
{
    QFETCH(Points, points);
    QVERIFY(!affinefit::fit(points));
}

void TestAffineFit::farthestApart_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("second");
    QTest::newRow("one point") << Points{point(1, 1, 14, 51)} << qsizetype(0) << qsizetype(0);
    QTest::newRow("two points") << Points{point(1, 1, 14, 51), point(2, 2, 14, 51)} << qsizetype(0) << qsizetype(1);
    QTest::newRow("diagonal in the middle of the list")
        << Points{point(500, 500, 0, 0), point(0, 6000, 0, 0), point(7000, 0, 0, 0), point(3000, 3000, 0, 0)}
        << qsizetype(1) << qsizetype(2);
    // The pair is chosen by pixel distance. Points 1 and 2 are about 51 apart, more than the 50
    // between points 0 and 2, although points 0 and 1 differ most in degrees.
    QTest::newRow("far apart in degrees, near in pixels")
        << Points{point(0, 0, 0, 0), point(10, 0, 170, 80), point(0, 50, 0, 0)} << qsizetype(1) << qsizetype(2);
    // Both diagonals are 10√2 long, and the expected (0,2) rather than (1,3) means the first pair
    // found is kept on a tie.
    QTest::newRow("a square's two diagonals tie: the first")
        << Points{point(0, 0, 0, 0), point(10, 0, 0, 0), point(10, 10, 0, 0), point(0, 10, 0, 0)} << qsizetype(0)
        << qsizetype(2);
}

void TestAffineFit::farthestApart()
{
    QFETCH(Points, points);
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, second);
    const auto [i, j] = affinefit::farthestApart(points);
    QCOMPARE(i, first);
    QCOMPARE(j, second);
}

QTEST_GUILESS_MAIN(TestAffineFit)
#include "tst_affinefit.moc"
