#include "core/calibration/calibrationmodel.h"
#include "core/calibration/controlpoints.h"
#include "core/overlay/overlay.h"
#include "core/view/pointerreadout.h"
#include "core/view/viewport.h"
#include "core/state/numberformat.h"
#include "support/recordingcanvas.h"
#include "support/statetests.h"
#include "support/utmsheet.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace karte;
using namespace karte::test;

Q_DECLARE_METATYPE(karte::GridChoice)
Q_DECLARE_METATYPE(karte::FitKind)

namespace {

// The state of a loaded sheet, uncalibrated.
void loadSheet(ProgramState& state)
{
    state.mapView.mapWidth = int32_t(std::ceil(sheetPixels));
    state.mapView.mapHeight = int32_t(std::ceil(sheetPixels));
}

GeoPoint truth(ImagePoint pixel)
{
    return *grid(GridChoice::utm(33, false))->toDegrees(sheetGrid(pixel));
}

} // namespace

class TestControlPoints : public QObject {
    Q_OBJECT

private slots:
    void twoPointsInThePlaneAreKalibrechnen();
    void sheetInItsGridIsInForceEverywhere();
    void unusableFitChangesNothing();
    void dialogPointRefitsAndUndoGoesBack();
    void overlayPlacesTablesThroughTheGrid();
    void readoutMeasuresOnTheEllipsoid();
    void longTablesGetTheExactPixels_data();
    void longTablesGetTheExactPixels();
};

// Two points, Helmert, in the geographic plane: the record kalibrechnen
// gives, field for field, and no full calibration.
void TestControlPoints::twoPointsInThePlaneAreKalibrechnen()
{
    ProgramState dialog;
    calibration::setReferencePoint(dialog, 1, 120.5f, 340.25f, 14.05, 50.93);
    calibration::setReferencePoint(dialog, 2, 4100.f, 3900.75f, 14.16, 50.86);

    ProgramState window;
    const FullCalibration two(grid(GridChoice::geographic()), FitKind::Helmert,
                              {{{120.5, 340.25}, {14.05, 50.93}, true}, {{4100, 3900.75}, {14.16, 50.86}, true}});
    QVERIFY(controlpoints::isTwoPoint(two));
    QCOMPARE(controlpoints::apply(window, two), QString());

    QVERIFY(!window.calibration.full);
    compareRecords(window.calibration, dialog.calibration);
    if (QTest::currentTestFailed())
        return;
    // And the window reads the same two points back.
    const FullCalibration back = controlpoints::current(window.calibration);
    QVERIFY(controlpoints::isTwoPoint(back));
    QCOMPARE(back.points()[1].grid.east, 14.16);
}

// Four crossings in UTM: every transform of the program follows the grid,
// within 0.5 px of the truth over the whole sheet, and the record keeps
// points 1 and 2 and the best affine for the files of six numbers.
void TestControlPoints::sheetInItsGridIsInForceEverywhere()
{
    ProgramState state;
    loadSheet(state);
    QSignalSpy computed(&state.changes, &ChangeSignals::calibrationComputed);
    const FullCalibration sheet = sheetFromFourCrossings();
    QCOMPARE(controlpoints::apply(state, sheet), QString());
    QCOMPARE(computed.count(), 1);

    const CalibrationRecord& r = state.calibration;
    QVERIFY(r.full);
    QVERIFY(calibration::isCalibrated(r));
    QVERIFY(calibration::placesSummits(r));
    QCOMPARE(r.cx1, float(sheet.points()[0].pixel.x));
    const GeoPoint first = *sheet.grid().toDegrees(sheet.points()[0].grid);
    QCOMPARE(r.Lgrd1, first.longitude);
    QCOMPARE(r.Bgrd2, sheet.grid().toDegrees(sheet.points()[1].grid)->latitude);

    double worstPixels = 0;
    for (double x = 0; x <= sheetPixels; x += sheetPixels / 10) {
        for (double y = 0; y <= sheetPixels; y += sheetPixels / 10) {
            const GeoPoint g = truth({x, y});
            const std::optional<ImagePoint> p = calibration::inverse(r, g.longitude, g.latitude);
            QVERIFY(p);
            worstPixels = std::max(worstPixels, std::hypot(p->x - x, p->y - y));
            const GeoPoint read = calibration::forward(r, x, y);
            QVERIFY(std::fabs(read.longitude - g.longitude) < 1e-5);
        }
    }
    QVERIFY2(worstPixels < 0.5, qPrintable(QString::number(worstPixels)));

    // The best affine in degrees is within metres of the grid on the sheet.
    const GeoPoint centre = GeoTransform::fromRecord(r).forward(sheetPixels / 2, sheetPixels / 2);
    QVERIFY(geodesicDistance(centre, truth({sheetPixels / 2, sheetPixels / 2})) < 30);

    // The summary at the centre: a north-up UTM sheet turns by the meridian
    // convergence (about 0.7° west of the zone's central meridian).
    const calibration::ScaleSummary s = calibration::scaleSummary(r, state.pi, sheetPixels, sheetPixels);
    QVERIFY(std::fabs(s.metresPerPixel - pixelMetres) < 0.01 * pixelMetres);
    QVERIFY2(s.northDeviationDegrees > 0.5f && s.northDeviationDegrees < 0.9f,
             qPrintable(QString::number(double(s.northDeviationDegrees))));
}

void TestControlPoints::unusableFitChangesNothing()
{
    ProgramState state;
    loadSheet(state);
    QCOMPARE(controlpoints::apply(state, sheetFromFourCrossings()), QString());
    const std::shared_ptr<const FullCalibration> before = state.calibration.full;
    const double L0 = state.calibration.L0;
    QSignalSpy computed(&state.changes, &ChangeSignals::calibrationComputed);

    const FullCalibration two = FullCalibration(grid(GridChoice::utm(33, false)), FitKind::Affine,
                                                {crossing(431000, 5644000), crossing(439000, 5636000)});
    const QString reason = controlpoints::apply(state, two);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(state.calibration.full, before);
    QCOMPARE(state.calibration.L0, L0);
    QCOMPARE(computed.count(), 0);
}

// "1. Kalibrierpunkt setzen" on a calibration of four points replaces the
// first and refits all four; "Rückgängig" brings back the one before.
void TestControlPoints::dialogPointRefitsAndUndoGoesBack()
{
    ProgramState state;
    loadSheet(state);
    QCOMPARE(controlpoints::apply(state, sheetFromFourCrossings()), QString());
    const std::shared_ptr<const FullCalibration> four = state.calibration.full;

    const ImagePoint moved = sheetPixel(432000, 5643000);
    const GeoPoint there = *four->grid().toDegrees(GridPoint{432000, 5643000});
    calibration::setReferencePoint(state, 1, float(moved.x), float(moved.y), there.longitude, there.latitude);
    QVERIFY(state.calibration.full);
    QVERIFY(state.calibration.full != four);
    QCOMPARE(state.calibration.full->points().size(), 4);
    QVERIFY(std::fabs(state.calibration.full->points()[0].grid.east - 432000) < 1e-3);
    QCOMPARE(state.calibration.cx1, float(moved.x));

    QVERIFY(state.history.undo(state));
    QCOMPARE(state.calibration.full, four);
    QVERIFY(state.history.undo(state)); // back to no calibration at all
    QVERIFY(!state.calibration.full);
    QVERIFY(!calibration::isCalibrated(state.calibration));
}

// Summits, track and waypoints land where the grid puts them; a summit whose
// degrees change lands anew although its position was remembered.
void TestControlPoints::overlayPlacesTablesThroughTheGrid()
{
    ProgramState state;
    loadSheet(state);
    QCOMPARE(controlpoints::apply(state, sheetFromFourCrossings()), QString());
    const ImagePoint at = sheetPixel(435000, 5640000);
    const GeoPoint g = truth(at);
    state.summits.count = 1;
    state.summits.entries[0].GIPFELOST = g.longitude;
    state.summits.entries[0].GIPFELNORD = g.latitude;
    state.summits.entries[0].GIPFELNAME_D = QStringLiteral("Mitte");
    state.mapView.sx = int32_t(at.x) - 100;
    state.mapView.sy = int32_t(at.y) - 100;

    auto summitPosition = [&state] {
        RecordingCanvas canvas(400, 300);
        VisibleGeoBox box;
        geinmalen(state, canvas, box);
        for (const QString& call : canvas.calls) {
            if (call.startsWith(QStringLiteral("textpos ")))
                return call;
        }
        return QString();
    };
    const int x = int(std::lround(at.x)) - state.mapView.sx;
    const int y = int(std::lround(at.y)) - state.mapView.sy;
    QCOMPARE(summitPosition(), QStringLiteral("textpos %1 %2").arg(x - 8).arg(y + 3));

    const GeoPoint east = truth({at.x + 50, at.y});
    state.summits.entries[0].GIPFELOST = east.longitude;
    state.summits.entries[0].GIPFELNORD = east.latitude;
    QCOMPARE(summitPosition(), QStringLiteral("textpos %1 %2").arg(x + 50 - 8).arg(y + 3));
}

// The distance read-out is the geodesic of the grid, not the plane's
// metres: 1000 px across the sheet is 2117 m in the grid, on the ground
// that over UTM's scale (0.99966 here).
void TestControlPoints::readoutMeasuresOnTheEllipsoid()
{
    ProgramState state;
    loadSheet(state);
    QCOMPARE(controlpoints::apply(state, sheetFromFourCrossings()), QString());
    const DistanceOrigin origin{1000, 2000};
    const float metres = pointer::groundDistance(state.calibration, origin, 2000, 2000);
    const double expected = geodesicDistance(truth({1000, 2000}), truth({2000, 2000}));
    QVERIFY2(std::fabs(double(metres) - expected) < 0.05, qPrintable(QString::number(double(metres))));
    QVERIFY(std::fabs(expected - 1000 * pixelMetres) > 0.5); // the grid's scale is not 1
}

void TestControlPoints::longTablesGetTheExactPixels_data()
{
    QTest::addColumn<GridChoice>("choice");
    QTest::addColumn<FitKind>("kind");
    QTest::addColumn<double>("extent"); // pixels of the table's area
    QTest::newRow("UTM, affine, one sheet") << GridChoice::utm(33, false) << FitKind::Affine << sheetPixels;
    QTest::newRow("UTM, second order") << GridChoice::utm(33, false) << FitKind::Polynomial2 << sheetPixels;
    QTest::newRow("Křovák") << GridChoice::krovak() << FitKind::Affine << sheetPixels;
    QTest::newRow("geographic, affine") << GridChoice::geographic() << FitKind::Affine << sheetPixels;
    // 470 km: beyond what the series may take, every point converted exactly.
    QTest::newRow("UTM, far beyond the sheet") << GridChoice::utm(33, false) << FitKind::Affine
                                               << 100 * sheetPixels;
}

// A table of thousands of entries, many of them a hair from a half pixel,
// gets the whole pixels of the exact conversion, entry for entry.
void TestControlPoints::longTablesGetTheExactPixels()
{
    QFETCH(GridChoice, choice);
    QFETCH(FitKind, kind);
    QFETCH(double, extent);
    const FullCalibration utm = sheetFromFourCrossings(FitKind::Affine);
    QList<ReferencePoint> points;
    for (const ImagePoint p : {ImagePoint{300, 200}, ImagePoint{4400, 350}, ImagePoint{4300, 4500},
                               ImagePoint{250, 4200}, ImagePoint{2400, 2300}, ImagePoint{1200, 3100}}) {
        const GeoPoint g = truth(p);
        points.append({p, *grid(choice)->toGrid(g), true});
    }
    const FullCalibration c(grid(choice), kind, points);
    QVERIFY(c.isUsable());

    std::vector<int> indices;
    std::vector<GeoPoint> degrees;
    unsigned seed = 17;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 1000000) / 1000000.0;
    };
    for (int i = 0; i < 6000; ++i) {
        double x = next() * extent;
        double y = next() * extent;
        if (i % 3 == 0) // a hair from a half pixel
            x = std::floor(x) + 0.5 + (next() - 0.5) * 2e-4;
        if (i % 5 == 0)
            y = std::floor(y) + 0.5 + (next() - 0.5) * 2e-6;
        indices.push_back(i);
        degrees.push_back(*c.forward({x, y}));
    }
    c.remember(FullCalibration::Table::Summits, indices, degrees);
    for (std::size_t i = 0; i < degrees.size(); ++i) {
        const FullCalibration::RememberedPixel* r = c.remembered(FullCalibration::Table::Summits, int(i), degrees[i]);
        QVERIFY(r && r->placed);
        const ImagePoint exact = *c.inverse(degrees[i]);
        if (r->x != roundHalfEven(exact.x) || r->y != roundHalfEven(exact.y))
            QFAIL(qPrintable(QStringLiteral("entry %1: %2, %3 instead of %4, %5")
                                 .arg(i).arg(r->x).arg(r->y).arg(exact.x, 0, 'f', 6).arg(exact.y, 0, 'f', 6)));
    }
}

QTEST_GUILESS_MAIN(TestControlPoints)
#include "tst_controlpoints.moc"
