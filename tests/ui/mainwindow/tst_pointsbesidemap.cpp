// A calibration in the map's grid kept beside the map as QGIS keeps
// reference points, through "Karte Abspeichern" and "Karte Laden".
#include "core/calibration/calibrationmodel.h"
#include "core/calibration/controlpoints.h"
#include "core/files/pointsfile.h"
#include "support/mainwindowtest.h"
#include "support/testfiles.h"
#include "support/testimages.h"
#include "support/utmsheet.h"
#include "ui/calibration/passpunktewindow.h"
#include "ui/mainwindow/mainwindow.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace karte;
using namespace karte::test;

// Each test gets a 900×700 window from init and has it closed by cleanup; the maps are 600×500
// generated images written into the temporary folder.
class TestPointsBesideMap : public MainWindowTest {
    Q_OBJECT
private slots:
    void init() { openWindow(900, 700); }
    void cleanup() { closeWindow(); }

    void gridCalibrationComesBackFromItsPoints();
    void unusablePointsFileGivesWayToCalibrationFile();
    void twoPointsReplaceAnOlderPointsFile();
    void utmOziFileIsReadInItsGrid();
    void exampleOpensInItsGrid();
    void passpunkteShowsTheNewMapsPoints();

private:
    QString writeMap(const QString& name)
    {
        const QString path = tempPath(name);
        // qFatal stops the whole run, since every test here needs its map on disk.
        if (!positionImage(600, 500).save(path, "BMP"))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
};

void TestPointsBesideMap::gridCalibrationComesBackFromItsPoints()
{
    const QString map = writeMap(QStringLiteral("karte.bmp"));
    const QString other = writeMap(QStringLiteral("andere.bmp"));
    laden(map);
    // An empty string means the four crossings were accepted; any returned text fails the
    // comparison.
    QCOMPARE(controlpoints::apply(*_state, sheetFromFourCrossings()),
             QString());
    // A calibration that has only been applied counts as unsaved until "Karte Abspeichern" writes
    // it.
    QVERIFY(_window->calibrationUnsaved());
    const QString summary = label("lblkalib")->text();
    const CalibrationRecord saved = _state->calibration;
    abspeichern();
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    QVERIFY(!_window->calibrationUnsaved());

    // The points file is named after the full map path with ".points" added (karte.bmp.points),
    // while the calibration file replaces the extension (karte.cal).
    const QByteArray points = fileBytes(map + QStringLiteral(".points"));
    QVERIFY(points.startsWith("#CRS: "));
    QVERIFY(points.contains("UTM zone 33N"));
    QCOMPARE(fileBytes(map + QStringLiteral(".points.fit")), QByteArray("Affin\n"));
    QVERIFY(QFile::exists(tempPath(QStringLiteral("karte.cal"))));

    // Loading a map with no files beside it drops the grid, so the reload below has to build it
    // again from disk.
    laden(other);
    QVERIFY(!_state->calibration.full);
    laden(map);
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    QVERIFY(!_window->calibrationUnsaved());
    // No question is asked, because the freshly loaded calibration counts as saved.
    QVERIFY(_questions.isEmpty());
    const CalibrationRecord& r = _state->calibration;
    QVERIFY(r.full);
    QCOMPARE(r.full->grid().choice(), GridChoice::utm(33, false));
    QCOMPARE(r.full->fitKind(), FitKind::Affine);
    QCOMPARE(r.full->points().size(), 4);
    QCOMPARE(r.cx1, saved.cx1);
    QCOMPARE(label("lblkalib")->text(), summary);
    // The far point 4000,4000 lies outside the 600×500 map, so the check covers extrapolation as
    // well as the map's own corners.
    for (const ImagePoint p : {ImagePoint{0, 0}, ImagePoint{599, 499}, ImagePoint{4000, 4000}}) {
        const GeoPoint a = calibration::forward(r, p.x, p.y);
        const GeoPoint b = calibration::forward(saved, p.x, p.y);
        QVERIFY(std::fabs(a.longitude - b.longitude) < 1e-9 && std::fabs(a.latitude - b.latitude) < 1e-9);
    }
}

void TestPointsBesideMap::unusablePointsFileGivesWayToCalibrationFile()
{
    const QString map = writeMap(QStringLiteral("karte.bmp"));
    QVERIFY(QFile::copy(QStringLiteral(KARTE_EXAMPLES "/beispielkarte.cal"), tempPath(QStringLiteral("karte.cal"))));
    // A points file whose CRS is unknown and whose one row is no usable point, beside a valid
    // calibration file.
    QVERIFY(writeBytes(map + QStringLiteral(".points"), "#CRS: GEOGCS[\"nirgends\"]\nmapX,mapY\n1,2\n"));
    laden(map);
    QCOMPARE(_messages.size(), 1);
    QVERIFY(_messages[0].startsWith(QStringLiteral("Die Passpunktdatei „")));
    QVERIFY(_messages[0].endsWith(QStringLiteral("Es gilt die Kalibrationsdatei.")));
    QVERIFY(!_state->calibration.full);
    // 14.08 is the first reference longitude of the example calibration file, so the record came
    // from there and not from the points file.
    QCOMPARE(_state->calibration.Lgrd1, 14.08); // from the calibration file
}

// Back to two points after a grid calibration was saved: the next save
// writes those two into the points file, so that the next load does not
// bring back the grid.
void TestPointsBesideMap::twoPointsReplaceAnOlderPointsFile()
{
    const QString map = writeMap(QStringLiteral("karte.bmp"));
    laden(map);
    QCOMPARE(controlpoints::apply(*_state, sheetFromFourCrossings()), QString());
    abspeichern();
    // Resetting to identity first removes the grid, so the two points below give a plain two-point
    // record with no full calibration.
    calibration::resetToIdentity(_state->calibration);
    calibration::setReferencePoint(*_state, 1, 10.5f, 20.25f, 14.05, 50.93);
    calibration::setReferencePoint(*_state, 2, 500.f, 400.f, 14.16, 50.86);
    const CalibrationRecord two = _state->calibration;
    QVERIFY(!two.full);
    abspeichern();
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    laden(map);
    QVERIFY(!_state->calibration.full);
    // The reload shows the two-point coefficients, which proves the second save overwrote the
    // four-point grid in the points file.
    QCOMPARE(_state->calibration.L0, two.L0);
    QCOMPARE(_state->calibration.Lx, two.Lx);
    QCOMPARE(_state->calibration.By, two.By);
}

// An OziExplorer file in UTM beside the map: the map is calibrated in its
// grid, and "Karte Abspeichern" keeps that grid in the points file.
void TestPointsBesideMap::utmOziFileIsReadInItsGrid()
{
    const QString map = writeMap(QStringLiteral("karte.bmp"));
    // The OziExplorer file sits beside the map with its extension replaced, as karte.map.
    QVERIFY(writeBytes(tempPath(QStringLiteral("karte.map")), fixtureBytes("ozimap_tm_utm33_mixed_points.map")));
    laden(map);
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    QVERIFY(_state->calibration.full);
    QCOMPARE(_state->calibration.full->grid().choice(), GridChoice::utm(33, false));
    // The file's first point: pixel (0, 0) at E 400 000, N 5 650 000.
    const GeoPoint corner = *_state->calibration.full->grid().toDegrees(GridPoint{400000, 5650000});
    const GeoPoint read = calibration::forward(_state->calibration, 0, 0);
    // The point read through the calibration must lie within 0.01 of the grid's own conversion of
    // the file's first point.
    QVERIFY(geodesicDistance(corner, read) < 0.01);

    abspeichern();
    QVERIFY(fileBytes(map + QStringLiteral(".points")).contains("UTM zone 33N"));
}

// The example of a points file written by hand from cs2cs's figures.
void TestPointsBesideMap::exampleOpensInItsGrid()
{
    laden(QStringLiteral(KARTE_EXAMPLES "/beispielutm.png"));
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    const CalibrationRecord& r = _state->calibration;
    QVERIFY(r.full);
    QCOMPARE(r.full->grid().choice(), GridChoice::utm(33, false));
    QCOMPARE(r.full->fitKind(), FitKind::Affine);
    // The same place as the OziExplorer file of the same picture says.
    const GeoPoint corner = calibration::forward(r, 800, 600);
    // Degrees and minutes turned into decimal degrees: 14°14.4595′ E and 50°53.5195′ N, within 2.
    QVERIFY(geodesicDistance(corner, GeoPoint::at(14 + 14.4595 / 60, 50 + 53.5195 / 60)) < 2);
}

// "Passpunkte", open or hidden, shows the points of a map loaded after it.
void TestPointsBesideMap::passpunkteShowsTheNewMapsPoints()
{
    const QString map = writeMap(QStringLiteral("karte.bmp"));
    laden(map);
    // The window is opened after the first load and stays alive while hidden, so the second load
    // tests updating a hidden window.
    _window->findChild<QAction*>(QStringLiteral("passpunkte"))->trigger();
    auto* passpunkte = _window->findChild<PasspunkteWindow*>();
    QVERIFY(passpunkte);
    QCOMPARE(controlpoints::apply(*_state, sheetFromFourCrossings()), QString());
    QCOMPARE(passpunkte->shown().points().size(), 4);
    passpunkte->hide();

    laden(QStringLiteral(KARTE_EXAMPLES "/beispielkarte.bmp"));
    QCOMPARE(passpunkte->shown().grid().choice(), GridChoice::geographic());
    QCOMPARE(passpunkte->shown().points().size(), 2);
    // 14.08 is the first reference longitude of the example's two-point calibration, shown in the
    // geographic grid.
    QCOMPARE(passpunkte->shown().points()[0].grid.east, 14.08);
}

QTEST_MAIN(TestPointsBesideMap)
#include "tst_pointsbesidemap.moc"
