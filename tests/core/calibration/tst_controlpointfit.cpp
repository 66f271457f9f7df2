#include "core/calibration/calibrationmodel.h"
#include "core/calibration/fullcalibration.h"
#include "support/gistools.h"
#include "support/testfiles.h"
#include "support/utmsheet.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace karte;
using namespace karte::test;

using Points = QList<ReferencePoint>;
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(karte::GridChoice)
Q_DECLARE_METATYPE(karte::FitKind)

namespace {

// `count` points spread over a sheet of 7000 × 6000 px whose grid is a
// slightly rotated, slightly bent image of the pixels, each moved by up to
// `scatter` grid units in a fixed pseudo-random way.
Points scatteredPoints(int count, double scatter, bool geographic)
{
    unsigned seed = 4711;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 20001) / 10000.0 - 1.0;
    };
    Points points;
    for (int i = 0; i < count; ++i) {
        // The first seven lie on one line; the wrap-around spreads the rest.
        const double x = 100 + (i * 977) % 6800;
        const double y = 50 + (i * 613) % 5900;
        double e = 430000 + 2.1 * x + 0.05 * y + 2e-6 * x * y;
        double n = 5645000 + 0.04 * x - 2.1 * y + 1e-6 * x * x;
        if (geographic) {
            e = 14.0 + e / 1e7;
            n = 50.9 + (n - 5645000) / 1.1e7;
        }
        points.append({{x, y}, {e + scatter * next(), n + scatter * next()}, true});
    }
    return points;
}

} // namespace

class TestControlPointFit : public QObject {
    Q_OBJECT
private slots:
    void agreesWithGdal_data();
    void agreesWithGdal();
    void sheetFromFourCrossings();
    void twoPointModelDriftsOnTheSheet();
    void helmertOfTwoIsTheTwoPointModel();
    void residuals();
    void refusesUnusablePoints_data();
    void refusesUnusablePoints();
    void inverseUndoesForward_data();
    void inverseUndoesForward();
    void bestAffine();
    void changingTheGridKeepsThePoints();
};

void TestControlPointFit::agreesWithGdal_data()
{
    QTest::addColumn<GridChoice>("choice");
    QTest::addColumn<FitKind>("kind");
    QTest::addColumn<Points>("points");
    QTest::newRow("UTM, affine, 30 points") << GridChoice::utm(33, false) << FitKind::Affine << scatteredPoints(30, 3, false);
    QTest::newRow("UTM, polynomial, 30 points")
        << GridChoice::utm(33, false) << FitKind::Polynomial2 << scatteredPoints(30, 3, false);
    Points six;
    for (const qsizetype i : {0, 7, 12, 18, 23, 29})
        six << scatteredPoints(30, 0, false)[i];
    QTest::newRow("UTM, polynomial, 6 points exactly") << GridChoice::utm(33, false) << FitKind::Polynomial2 << six;
    QTest::newRow("Gauß-Krüger 4, affine, 4 points")
        << GridChoice::gaussKrueger(4)
        << FitKind::Affine
        << Points{{{0, 0}, {4600000, 5650000}, true}, {{5000, 0}, {4610000, 5650010}, true},
                  {{5000, 5000}, {4610010, 5640000}, true}, {{0, 5000}, {4599990, 5640005}, true}};
    QTest::newRow("geographic, affine, 30 points")
        << GridChoice::geographic() << FitKind::Affine << scatteredPoints(30, 2e-6, true);
    QTest::newRow("geographic, polynomial, 12 points")
        << GridChoice::geographic() << FitKind::Polynomial2 << scatteredPoints(12, 2e-6, true);
}

// The same control points through gdal_translate -gcp and GDAL's GCP
// transformer of order 1 or 2, reprojected to EPSG:4326 by GDAL: the same
// longitude/latitude at the points, over the sheet and beyond, to 1E-7°.
void TestControlPointFit::agreesWithGdal()
{
    QFETCH(GridChoice, choice);
    QFETCH(FitKind, kind);
    QFETCH(Points, points);
    const FullCalibration calibration(grid(choice), kind, points);
    QVERIFY2(calibration.isUsable(), qPrintable(calibration.error()));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<GroundControlPoint> gcps;
    for (const ReferencePoint& p : points)
        gcps.append({p.pixel, p.grid.east, p.grid.north});
    QString error;
    const std::optional<QString> vrt =
        gcpDataset(dir.path(), QStringLiteral("EPSG:%1").arg(choice.epsgCode()), gcps, &error);
    QVERIFY2(vrt, qPrintable(error));

    QList<ImagePoint> pixels;
    for (const ReferencePoint& p : points)
        pixels << p.pixel;
    for (double x = -500; x <= 7500; x += 1000) {
        for (double y = -500; y <= 6500; y += 1000)
            pixels << ImagePoint{x + 0.25, y + 0.75};
    }
    const QString order = kind == FitKind::Polynomial2 ? QStringLiteral("2") : QStringLiteral("1");
    const std::optional<QList<GeoPoint>> gdal = gdalTransform(
        *vrt, pixels, {QStringLiteral("-order"), order, QStringLiteral("-t_srs"), QStringLiteral("EPSG:4326")}, &error);
    QVERIFY2(gdal, qPrintable(error));
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        const std::optional<GeoPoint> ours = calibration.forward(pixels[i]);
        QVERIFY(ours);
        const GeoPoint theirs = gdal->at(i);
        QVERIFY2(std::fabs(ours->longitude - theirs.longitude) < 1e-7 && std::fabs(ours->latitude - theirs.latitude) < 1e-7,
                 qPrintable(QStringLiteral("pixel %1, %2: ours %3, %4, GDAL's %5, %6")
                                .arg(pixels[i].x).arg(pixels[i].y)
                                .arg(ours->longitude, 0, 'g', 12).arg(ours->latitude, 0, 'g', 12)
                                .arg(theirs.longitude, 0, 'g', 12).arg(theirs.latitude, 0, 'g', 12)));
    }
}

// Four grid crossings 1 km inside the corners, typed in metres: every
// read-out over the whole sheet lies within 0.5 px of the truth (the
// clicks are rounded to 1/8 px, which is all the error there is).
void TestControlPointFit::sheetFromFourCrossings()
{
    const std::shared_ptr<const MapGrid> utm = grid(GridChoice::utm(33, false));
    const FullCalibration calibration(utm, FitKind::Affine,
                                      {crossing(431000, 5644000), crossing(439000, 5644000), crossing(439000, 5636000),
                                       crossing(431000, 5636000)});
    QVERIFY2(calibration.isUsable(), qPrintable(calibration.error()));
    double worst = 0;
    for (double x = 0; x <= sheetPixels; x += sheetPixels / 20) {
        for (double y = 0; y <= sheetPixels; y += sheetPixels / 20) {
            const std::optional<GeoPoint> read = calibration.forward({x, y});
            QVERIFY(read);
            const std::optional<GridPoint> there = utm->toGrid(*read);
            QVERIFY(there);
            const ImagePoint truth = sheetPixel(there->east, there->north);
            worst = std::max(worst, std::hypot(truth.x - x, truth.y - y));
        }
    }
    qInfo("four crossings, affine in UTM: worst %.3f px", worst);
    QVERIFY2(worst < 0.5, qPrintable(QString::number(worst)));
    QVERIFY(*calibration.meanErrorMetres() < 0.5 * pixelMetres);
}

// The same sheet from two of those crossings (given in degrees) with the
// two-point calibration: its plane is not the map's grid, and it drifts by
// about 12 px away from its points.
void TestControlPointFit::twoPointModelDriftsOnTheSheet()
{
    const std::shared_ptr<const MapGrid> utm = grid(GridChoice::utm(33, false));
    const ReferencePoint a = crossing(431000, 5644000);
    const ReferencePoint b = crossing(439000, 5636000);
    const GeoPoint ga = *utm->toDegrees(a.grid);
    const GeoPoint gb = *utm->toDegrees(b.grid);
    CalibrationRecord record;
    record.cx1 = float(a.pixel.x);
    record.cy1 = float(a.pixel.y);
    record.Lgrd1 = ga.longitude;
    record.Bgrd1 = ga.latitude;
    record.cx2 = float(b.pixel.x);
    record.cy2 = float(b.pixel.y);
    record.Lgrd2 = gb.longitude;
    record.Bgrd2 = gb.latitude;
    QVERIFY(calibration::compute(record, singlePi()));
    double worst = 0;
    for (double x = 0; x <= sheetPixels; x += sheetPixels / 20) {
        for (double y = 0; y <= sheetPixels; y += sheetPixels / 20) {
            const GeoPoint read = calibration::forward(record, x, y);
            const GridPoint there = *utm->toGrid(read);
            const ImagePoint truth = sheetPixel(there.east, there.north);
            worst = std::max(worst, std::hypot(truth.x - x, truth.y - y));
        }
    }
    qInfo("two crossings, two-point model: worst %.1f px", worst);
    QVERIFY2(worst > 5 && worst < 30, qPrintable(QString::number(worst)));
}

// Two points with Helmert in the geographic grid and the program's
// two-point calibration are one transform: they agree everywhere on the
// sheet to the rounding of its single-precision coefficients.
void TestControlPointFit::helmertOfTwoIsTheTwoPointModel()
{
    const Points points{{{412.5, 380.25}, {14.0123, 50.9345}, true}, {{4310.75, 4402.5}, {14.1251, 50.8412}, true}};
    const FullCalibration full(grid(GridChoice::geographic()), FitKind::Helmert, points);
    QVERIFY(full.isUsable());
    QVERIFY(!full.meanErrorMetres()); // nothing left over for two points
    CalibrationRecord record;
    record.cx1 = float(points[0].pixel.x);
    record.cy1 = float(points[0].pixel.y);
    record.Lgrd1 = points[0].grid.east;
    record.Bgrd1 = points[0].grid.north;
    record.cx2 = float(points[1].pixel.x);
    record.cy2 = float(points[1].pixel.y);
    record.Lgrd2 = points[1].grid.east;
    record.Bgrd2 = points[1].grid.north;
    QVERIFY(calibration::compute(record, singlePi()));
    for (double x = -1000; x <= 6000; x += 500) {
        for (double y = -1000; y <= 6000; y += 500) {
            const GeoPoint ours = *full.forward({x, y});
            const GeoPoint theirs = calibration::forward(record, x, y);
            // 1E-8° is 0.7 mm here, a 3000th of a pixel of 2.3 m.
            QVERIFY(std::fabs(ours.longitude - theirs.longitude) < 1e-8);
            QVERIFY(std::fabs(ours.latitude - theirs.latitude) < 1e-8);
            const ImagePoint back = *full.inverse(theirs);
            const ImagePoint modelBack = *calibration::inverse(record, theirs.longitude, theirs.latitude);
            QVERIFY(std::hypot(back.x - modelBack.x, back.y - modelBack.y) < 1e-3);
        }
    }
}

// Residuals in metres: a point moved by a known amount shows it; switched
// off, it takes no part and the fit is exact again.
void TestControlPointFit::residuals()
{
    Points points{crossing(431000, 5644000), crossing(439000, 5644000), crossing(439000, 5636000),
                  crossing(431000, 5636000), crossing(435000, 5640000)};
    // The centre point typed 30 m too far east and 40 m too far north.
    points[4].grid.east += 30;
    points[4].grid.north += 40;
    const FullCalibration fitted(grid(GridChoice::utm(33, false)), FitKind::Affine, points);
    QVERIFY(fitted.isUsable());
    QCOMPARE(fitted.largestResidual(), 4);
    const PointResidual& r = fitted.residuals()[4];
    // The affine of five points takes 1/5 of the error into its shift: the
    // centre keeps 4/5 of it.
    QVERIFY(std::fabs(r.dEast - -24) < 0.05);
    QVERIFY(std::fabs(r.dNorth - -32) < 0.05);
    // On the ground: 40 m of grid at a scale factor near 0.9997 here.
    QVERIFY(std::fabs(r.metres - 40 / 0.99966) < 0.05);
    QVERIFY(std::fabs(r.pixels - 40 / pixelMetres) < 0.1);
    // √(Σ (dE² + dN²) / (2·5 − 6)): the others share 1/5 of it each.
    double sum = 0;
    for (const PointResidual& p : fitted.residuals())
        sum += p.dEast * p.dEast + p.dNorth * p.dNorth;
    QVERIFY(std::fabs(*fitted.meanErrorMetres() - std::sqrt(sum / 4)) < 1e-9);
    QVERIFY(std::fabs(*fitted.meanErrorMetres() - std::sqrt(50.0 * 50 * (16.0 / 25 + 4 * 1.0 / 25) / 4)) < 0.05);

    points[4].enabled = false;
    const FullCalibration without = fitted.withPoints(points);
    QVERIFY(without.isUsable());
    QVERIFY(without.largestResidual() != 4);
    QVERIFY(std::fabs(without.residuals()[4].metres - 50 / 0.99966) < 0.1); // still shown
    QVERIFY(*without.meanErrorMetres() < 0.5);

    // In the geographic grid the residuals are metres on the ellipsoid:
    // 1E-4° of latitude is 11.13 m at 50.9° N, of longitude 7.03 m.
    Points geographic{{{0, 0}, {14.0, 51.0}, true}, {{4000, 0}, {14.12, 51.0}, true},
                      {{4000, 4000}, {14.12, 50.92}, true}, {{0, 4000}, {14.0, 50.92}, true},
                      {{2000, 2000}, {14.06 + 1e-4, 50.96 + 1e-4}, true}};
    const FullCalibration degrees(grid(GridChoice::geographic()), FitKind::Affine, geographic);
    QVERIFY(degrees.isUsable());
    const MetresPerDegree m = metresPerDegree(50.96);
    QVERIFY(std::fabs(degrees.residuals()[4].dEast - -0.8e-4 * m.east) < 1e-3);
    QVERIFY(std::fabs(degrees.residuals()[4].dNorth - -0.8e-4 * m.north) < 1e-3);
    QVERIFY(std::fabs(m.north * 1e-4 - 11.13) < 0.01);
    QVERIFY(std::fabs(m.east * 1e-4 - 7.03) < 0.01);
}

void TestControlPointFit::refusesUnusablePoints_data()
{
    QTest::addColumn<FitKind>("kind");
    QTest::addColumn<Points>("points");
    QTest::addColumn<QString>("reason");
    const ReferencePoint a{{100, 100}, {431000, 5644000}, true};
    const ReferencePoint b{{4000, 200}, {439000, 5644000}, true};
    const ReferencePoint c{{2050, 150}, {435000, 5644000}, true};
    ReferencePoint off{{3000, 4000}, {437000, 5636000}, false};
    QTest::newRow("one point") << FitKind::Helmert << Points{a}
                               << QStringLiteral("Für „Helmert“ braucht es mindestens 2 eingeschaltete Passpunkte, es sind 1.");
    QTest::newRow("affine with two and one switched off")
        << FitKind::Affine << Points{a, b, off}
        << QStringLiteral("Für „Affin“ braucht es mindestens 3 eingeschaltete Passpunkte, es sind 2.");
    QTest::newRow("polynomial with five")
        << FitKind::Polynomial2 << scatteredPoints(13, 0, false).mid(8)
        << QStringLiteral("Für „Polynom 2. Ordnung“ braucht es mindestens 6 eingeschaltete Passpunkte, es sind 5.");
    QTest::newRow("collinear") << FitKind::Affine << Points{a, b, c}
                               << QStringLiteral("Die Passpunkte liegen auf einer Geraden.");
    ReferencePoint a2 = a;
    a2.grid.east += 5;
    QTest::newRow("coincident in the image")
        << FitKind::Helmert << Points{a, a2}
        << QStringLiteral("Passpunkte liegen im Bild aufeinander; es bleiben zu wenige verschiedene.");
    ReferencePoint b2 = b;
    b2.grid = a.grid;
    QTest::newRow("same coordinates") << FitKind::Helmert << Points{a, b2}
                                      << QStringLiteral("Die Transformation ist nicht umkehrbar: alle Passpunkte haben "
                                                        "dieselben Koordinaten.");
    ReferencePoint c2 = c;
    c2.pixel = {2000, 3000};
    QTest::newRow("coordinates on one line")
        << FitKind::Affine << Points{a, b, c2}
        << QStringLiteral("Die Transformation ist nicht umkehrbar (die Koordinaten der Passpunkte liegen auf einer "
                          "Geraden oder aufeinander).");
    Points circle;
    for (int i = 0; i < 8; ++i) {
        const double t = i * 2 * M_PI / 8;
        circle.append({{2000 + 1000 * std::cos(t), 2000 + 1000 * std::sin(t)},
                       {435000 + 2000 * std::cos(t), 5640000 - 2000 * std::sin(t)}, true});
    }
    QTest::newRow("polynomial, seven points on one line")
        << FitKind::Polynomial2 << scatteredPoints(7, 0, false)
        << QStringLiteral("Die Passpunkte liegen für ein Polynom ungünstig (auf einer Geraden oder einem Kegelschnitt).");
    QTest::newRow("polynomial, points on a circle")
        << FitKind::Polynomial2 << circle
        << QStringLiteral("Die Passpunkte liegen für ein Polynom ungünstig (auf einer Geraden oder einem Kegelschnitt).");
    ReferencePoint nan = c2;
    nan.grid.north = qQNaN();
    QTest::newRow("not a number") << FitKind::Affine << Points{a, b, nan}
                                  << QStringLiteral("Ein Passpunkt hat keine gültigen Koordinaten.");
}

void TestControlPointFit::refusesUnusablePoints()
{
    QFETCH(FitKind, kind);
    QFETCH(Points, points);
    QFETCH(QString, reason);
    const FullCalibration calibration(grid(GridChoice::utm(33, false)), kind, points);
    QVERIFY(!calibration.isUsable());
    QCOMPARE(calibration.error(), reason);
    QVERIFY(!calibration.forward({10, 10}));
    QVERIFY(calibration.residuals().isEmpty());
}

void TestControlPointFit::inverseUndoesForward_data()
{
    QTest::addColumn<GridChoice>("choice");
    QTest::addColumn<FitKind>("kind");
    QTest::newRow("Helmert, UTM") << GridChoice::utm(33, false) << FitKind::Helmert;
    QTest::newRow("affine, Gauß-Krüger") << GridChoice::gaussKrueger(4) << FitKind::Affine;
    QTest::newRow("polynomial, UTM (Newton)") << GridChoice::utm(33, false) << FitKind::Polynomial2;
    QTest::newRow("polynomial, Křovák") << GridChoice::krovak() << FitKind::Polynomial2;
}

void TestControlPointFit::inverseUndoesForward()
{
    QFETCH(GridChoice, choice);
    QFETCH(FitKind, kind);
    // The scattered UTM points, moved into the grid at hand through degrees.
    const FullCalibration utm(grid(GridChoice::utm(33, false)), kind, scatteredPoints(30, 3, false));
    const FullCalibration calibration = utm.withGrid(grid(choice));
    QVERIFY2(calibration.isUsable(), qPrintable(calibration.error()));
    for (double x = 0; x <= 7000; x += 700) {
        for (double y = 0; y <= 6000; y += 600) {
            const std::optional<GeoPoint> g = calibration.forward({x, y});
            QVERIFY(g);
            // The fit's own inverse to 1E-6 px; through degrees to 1E-3 px,
            // as close as PROJ's inverse of Křovák (iterated, about 1 mm).
            const std::optional<ImagePoint> fromGrid = calibration.fromGrid(*calibration.toGrid({x, y}));
            QVERIFY(fromGrid);
            QVERIFY2(std::hypot(fromGrid->x - x, fromGrid->y - y) < 1e-6,
                     qPrintable(QStringLiteral("%1, %2 -> %3, %4").arg(x).arg(y).arg(fromGrid->x).arg(fromGrid->y)));
            const std::optional<ImagePoint> back = calibration.inverse(*g);
            QVERIFY(back);
            QVERIFY(std::hypot(back->x - x, back->y - y) < 1e-3);
        }
    }
}

// The best affine in degrees of the UTM sheet: close to the full transform
// (a few metres over 10 km, far less than the two-point model's 25 m) and
// exact for a fit that is affine in degrees already.
void TestControlPointFit::bestAffine()
{
    const FullCalibration utm(grid(GridChoice::utm(33, false)), FitKind::Affine,
                              {crossing(431000, 5644000), crossing(439000, 5644000), crossing(439000, 5636000),
                               crossing(431000, 5636000)});
    const std::optional<FullCalibration::BestAffine> best = utm.bestAffine(sheetPixels, sheetPixels);
    QVERIFY(best);
    QVERIFY2(best->worstMetres > 0.1 && best->worstMetres < 10, qPrintable(QString::number(best->worstMetres)));
    const std::optional<GeoPoint> centre = utm.forward({sheetPixels / 2, sheetPixels / 2});
    const GeoPoint affineCentre = best->transform.forward(sheetPixels / 2, sheetPixels / 2);
    QVERIFY(geodesicDistance(*centre, affineCentre) <= best->worstMetres);

    const FullCalibration degrees(grid(GridChoice::geographic()), FitKind::Affine, scatteredPoints(10, 0, true));
    const std::optional<FullCalibration::BestAffine> exact = degrees.bestAffine(7000, 6000);
    QVERIFY(exact);
    QVERIFY(exact->worstMetres < 1e-6);
    QVERIFY(!FullCalibration().bestAffine(100, 100));
}

// Points typed in UTM keep their place on the ground in Gauß-Krüger, and the
// default fit follows the number of points.
void TestControlPointFit::changingTheGridKeepsThePoints()
{
    const Points points{crossing(431000, 5644000), crossing(439000, 5644000), crossing(439000, 5636000)};
    const FullCalibration utm(grid(GridChoice::utm(33, false)), FitKind::Affine, points);
    const FullCalibration gk = utm.withGrid(grid(GridChoice::gaussKrueger(5)));
    QVERIFY(gk.isUsable());
    for (qsizetype i = 0; i < points.size(); ++i) {
        QVERIFY(gk.points()[i].grid.east > 5400000 && gk.points()[i].grid.east < 5500000);
        const GeoPoint a = *utm.grid().toDegrees(points[i].grid);
        const GeoPoint b = *gk.grid().toDegrees(gk.points()[i].grid);
        QVERIFY(geodesicDistance(a, b) < 1e-3);
    }
    QCOMPARE(FullCalibration::defaultFit(2), FitKind::Helmert);
    QCOMPARE(FullCalibration::defaultFit(3), FitKind::Affine);
    QCOMPARE(FullCalibration::defaultFit(30), FitKind::Affine);
}

QTEST_GUILESS_MAIN(TestControlPointFit)
#include "tst_controlpointfit.moc"
