/*
 * Tests the control-point window that calibrates a scanned map: a fresh program state and window
 * are built for each test, points are added by marking a pixel and then typing or choosing ground
 * coordinates, and the tests check the resulting calibration record, the table of points with
 * residuals, and the messages shown. Helpers drive the window only through its named child widgets
 * and signals, as a user would. Tests cover fits in UTM, EPSG and geographic grids, switching
 * points off, deleting them, undo, point files, limits, and parsing of typed degrees and metres.
 */
#include "ui/calibration/passpunktewindow.h"
#include "core/calibration/calibrationmodel.h"
#include "core/calibration/mapgrid.h"
#include "core/state/programstate.h"
#include "support/mainwindowtest.h"
#include "support/testfiles.h"
#include "support/widgettests.h"
#include "ui/calibration/coordinateinput.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace karte;
using namespace karte::test;

namespace {

// The values are used as combo box indices and table columns, so each enum must keep the order of
// the window's source combo, grid combo and point table.
enum SourceIndex { FromSummit, FromWaypoint, FromDegrees, FromMetres };
enum GridIndex { Geographic, Utm, GaussKrueger, Krovak, Epsg };
enum Column { Number, Enabled, ImageX, ImageY, East, North, DEast, DNorth, GroundMetres, Pixels };

// A 1:25 000 sheet of 10 × 10 km in UTM zone 33N scanned at 300 dpi and
// turned by 0.25°: image pixel <-> UTM metres, exactly affine.
struct Sheet {
    // One pixel at 300 dpi is 0.0254/300 m on paper, or about 2.117 m on the ground at 1:25 000.
    static constexpr double metresPerPixel = 25000 * 0.0254 / 300;
    // About 4724 pixels cover the 10 km side.
    static constexpr double size = 10000 / metresPerPixel; // pixels
    static constexpr double turn = 0.25 * 3.14159265358979 / 180;
    // With this rotation, image x to the right and image y downward become grid east and grid
    // north, hence the minus sign on a for north in grid().
    double a = metresPerPixel * std::cos(turn), b = metresPerPixel * std::sin(turn);
    double east0 = 430000, north0 = 5645000;

    // The origin pixel (0, 0) is at the sheet's north-west corner (east0, north0); one pixel to
    // the right adds about 2.117 m east and 0.009 m north.
    GridPoint grid(ImagePoint p) const { return {east0 + a * p.x + b * p.y, north0 + b * p.x - a * p.y}; }
    // Inverts grid() by solving the 2×2 system [[a, b], [b, −a]]. Its determinant is −(a² + b²),
    // which is never zero here. For the crossing 431000/5644000 (de = 1000, dn = −1000), it gives
    // about 470 and 474 pixels.
    ImagePoint pixel(GridPoint g) const
    {
        const double de = g.east - east0;
        const double dn = g.north - north0;
        const double det = -a * a - b * b;
        return {(-a * de - b * dn) / det, (a * dn - b * de) / det};
    }
};

// setCurrentIndex alone does not emit QComboBox::activated, which Qt sends only for user choices,
// so the signal is sent by hand to act like a user's pick.
void pick(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// A missing item reads as an empty string, so an empty residual cell and a cell that was never
// filled compare the same.
QString cell(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// Compares the full calibration and the fields of the record's two-point calibration that the
// tests check. Other fields are not compared.
bool sameCalibration(const CalibrationRecord& a, const CalibrationRecord& b)
{
    return a.full == b.full && a.L0 == b.L0 && a.Lx == b.Lx && a.Ly == b.Ly && a.B0 == b.B0 && a.Bx == b.Bx
           && a.By == b.By && a.cx1 == b.cx1 && a.cx2 == b.cx2;
}

} // namespace

// Needed so GridChoice can be a QTest data column in epsgCode_data.
Q_DECLARE_METATYPE(karte::GridChoice)

class TestPasspunkteWindow : public MainWindowTest {
    Q_OBJECT

private:
    std::unique_ptr<ProgramState> _plain;
    std::unique_ptr<PasspunkteWindow> _w;

    // Valid only between init() and cleanup().
    ProgramState& state() { return *_plain; }
    QComboBox* combo(const char* name) { return child<QComboBox>(_w.get(), name); }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(_w.get(), name); }
    QTableWidget* table() { return child<QTableWidget>(_w.get(), "punkte"); }
    QString message() { return child<QLabel>(_w.get(), "meldung")->text(); }
    QString meanError() { return child<QLabel>(_w.get(), "mittlererFehler")->text(); }

    // The window learns of the marked pixel only through the markedPointChanged signal, so the
    // point is stored first and the signal follows. Coordinates are narrowed to float as the state
    // stores them.
    void mark(ImagePoint p)
    {
        state().markedPoint = {float(p.x), float(p.y)};
        emit state().changes.markedPointChanged();
    }

    // Marks `p` and adds it with two typed values (degrees or metres by `source`).
    void addTyped(ImagePoint p, SourceIndex source, const QString& first, const QString& second)
    {
        // The pixel is marked first, because the add button takes the marked point together with
        // the typed values. The source combo then decides which pair of edits is filled:
        // longitude/latitude for degrees, east/north for metres.
        mark(p);
        combo("quelle")->setCurrentIndex(source);
        const bool degrees = source == FromDegrees;
        edit(degrees ? "laenge" : "rechtswert")->setText(first);
        edit(degrees ? "breite" : "hochwert")->setText(second);
        child<QPushButton>(_w.get(), "hinzufuegen")->click();
    }

    // Four points in the geographic grid that no plane fits exactly, with
    // the affine fit: residuals that are not 0.
    void addFourGeographic()
    {
        // The four corners form a rough square about 1000 pixels wide. The small offsets keep it
        // from being an exact affine image of the degrees, so four points leave non-zero
        // residuals, while any three of them fit exactly.
        addTyped({100, 100}, FromDegrees, QStringLiteral("14.0"), QStringLiteral("51.0"));
        addTyped({1100, 120}, FromDegrees, QStringLiteral("14.14"), QStringLiteral("50.9997"));
        addTyped({90, 1100}, FromDegrees, QStringLiteral("13.9995"), QStringLiteral("50.91"));
        addTyped({1105, 1090}, FromDegrees, QStringLiteral("14.1412"), QStringLiteral("50.9093"));
    }

    // The sheet calibrated in UTM 33N from four grid crossings typed in metres.
    void calibrateSheet()
    {
        // The map size is set to the sheet's pixel size, about 4724, before the first point is
        // added.
        state().mapView.mapWidth = state().mapView.mapHeight = int32_t(Sheet::size);
        // UTM is chosen before any metres are typed, because metres typed without a grid are
        // refused (see badTypedCoordinatesAreSaid).
        pick(combo("kartengitter"), Utm);
        const Sheet sheet;
        // The four grid crossings lie 1 km inside each corner of the sheet, spanning 8 km by 8 km.
        for (const GridPoint g : {GridPoint{431000, 5644000}, GridPoint{439000, 5644000}, GridPoint{431000, 5636000},
                                  GridPoint{439000, 5636000}}) {
            // One of them typed with blanks and a decimal comma.
            addTyped(sheet.pixel(g), FromMetres, QString::number(g.east, 'f', 0),
                     g.east == 439000 && g.north == 5636000 ? QStringLiteral("5 636 000,0")
                                                            : QString::number(g.north, 'f', 0));
        }
    }

private slots:
    void init()
    {
        // Each test gets a new state and a window on it, and all user messages sent in the test
        // are collected in _messages.
        _plain = std::make_unique<ProgramState>();
        _w = std::make_unique<PasspunkteWindow>(*_plain);
        _messages.clear();
        setUserMessageSinkForTests([this](const QString& text) { _messages << text; });
    }
    void cleanup()
    {
        // The window was built on a reference to the state, so it is destroyed first. Clearing the
        // sink afterwards stops later messages from reaching a test that has ended.
        _w.reset();
        _plain.reset();
        setUserMessageSinkForTests({});
    }

    void utmSheetFromFourTypedCrossings()
    {
        calibrateSheet();
        QVERIFY2(message().isEmpty(), qPrintable(message()));
        QVERIFY(state().calibration.full);
        // The sheet lies in zone 33 of the northern hemisphere.
        QCOMPARE(state().calibration.full->grid().choice(), GridChoice::utm(33, false));
        // Four enabled points give the affine fit when no fit has been picked.
        QCOMPARE(state().calibration.full->fitKind(), FitKind::Affine);
        QCOMPARE(table()->rowCount(), 4);
        QCOMPARE(table()->horizontalHeaderItem(East)->text(), QStringLiteral("Rechtswert (m)"));
        // The sheet is exactly affine in UTM, so every ground residual is expected to be below one
        // centimetre.
        for (int row = 0; row < 4; ++row)
            QVERIFY2(std::fabs(cell(table(), row, GroundMetres).toDouble()) < 0.01, qPrintable(cell(table(), row, GroundMetres)));
        QVERIFY2(meanError().startsWith(QStringLiteral("Mittlerer Fehler: 0.00")), qPrintable(meanError()));

        // Every read-out over the sheet within half a pixel of the truth.
        const Sheet sheet;
        const std::shared_ptr<const MapGrid> utm = MapGrid::create(GridChoice::utm(33, false));
        double worst = 0;
        // Samples an 11 × 11 grid of pixels over the whole sheet, edges included. Each pixel is
        // sent to geographic coordinates by the calibration and back to UTM, and its distance from
        // the Sheet truth is measured in pixels.
        for (int i = 0; i <= 10; ++i) {
            for (int j = 0; j <= 10; ++j) {
                const ImagePoint p{Sheet::size * i / 10, Sheet::size * j / 10};
                const GeoPoint shown = calibration::forward(state().calibration, p.x, p.y);
                const std::optional<GridPoint> at = utm->toGrid(shown);
                QVERIFY(at);
                const GridPoint truth = sheet.grid(p);
                worst = std::max(worst, std::hypot(at->east - truth.east, at->north - truth.north) / Sheet::metresPerPixel);
            }
        }
        QVERIFY2(worst < 0.5, qPrintable(QString::number(worst)));
    }

    void oldMapFromTwoWaypoints()
    {
        WaypointTable& w = state().waypoints;
        // Entries 1 and 2 are filled for a count of 2, so the tests assume the waypoint table
        // counts from 1. Combo index k stands for entry k + 1.
        w.count = 2;
        w.entries[1] = Waypoint{GeoPoint::at(14.2611, 50.9312), QStringLiteral("Kreuzweg"), {}};
        w.entries[2] = Waypoint{GeoPoint::at(14.3127, 50.8845), QStringLiteral("Brücke"), {}};
        // trackLoaded is the signal on which the window refills its waypoint combo.
        emit state().changes.trackLoaded();
        QCOMPARE(combo("wegpunkt")->count(), 2);

        combo("quelle")->setCurrentIndex(FromWaypoint);
        // The fractions are exact in binary, so the float fields of the record can be compared
        // with QCOMPARE without a tolerance.
        const ImagePoint pixels[] = {{212.625, 301.125}, {1733.5, 1544.875}};
        for (int k = 0; k < 2; ++k) {
            mark(pixels[k]);
            combo("wegpunkt")->setCurrentIndex(k);
            child<QPushButton>(_w.get(), "hinzufuegen")->click();
        }
        // After one point the fit is not usable yet, after two it is the
        // record's own two-point calibration.
        QVERIFY2(message().isEmpty(), qPrintable(message()));
        const CalibrationRecord& r = state().calibration;
        // Two points in the geographic grid give no full calibration. Only the record's own
        // two-point fields (cx1, cy2, Lgrd2, …) are expected to be filled.
        QVERIFY(!r.full);
        QCOMPARE(r.cx1, 212.625f);
        QCOMPARE(r.cy2, 1544.875f);
        QCOMPARE(r.Lgrd2, 14.3127);
        for (int k = 0; k < 2; ++k) {
            const GeoPoint g = calibration::forward(r, pixels[k].x, pixels[k].y);
            QVERIFY(std::fabs(g.longitude - w.entries[size_t(k + 1)].longitude) < 1e-6);
            QVERIFY(std::fabs(g.latitude - w.entries[size_t(k + 1)].latitude) < 1e-6);
        }
        QCOMPARE(table()->horizontalHeaderItem(East)->text(), QStringLiteral("Länge (°)"));
        // In the geographic grid, the East column shows longitude with seven decimals.
        QCOMPARE(cell(table(), 1, East), QStringLiteral("14.3127000"));
        QVERIFY2(meanError().contains(QStringLiteral("keine Überbestimmung")), qPrintable(meanError()));
    }

    void pointsFromSummits()
    {
        SummitTable& t = state().summits;
        t.count = 3;
        t.entries[0].GIPFELNAME_D = QStringLiteral("Falkenstein");
        t.entries[0].GIPFELOST = 14.1455;
        t.entries[0].GIPFELNORD = 50.889;
        // The second entry has a name but no position, so the combo offers two summits and index 1
        // is the third entry.
        t.entries[1].GIPFELNAME_CZ = QStringLiteral("Bez polohy"); // no position yet: not offered
        t.entries[2].GIPFELNAME_CZ = QStringLiteral("Sokolí");
        t.entries[2].GIPFELOST = 14.2117;
        t.entries[2].GIPFELNORD = 50.9302;
        emit state().changes.summitListLoaded();
        QCOMPARE(combo("gipfel")->count(), 2);
        QCOMPARE(combo("gipfel")->itemText(1), QStringLiteral("Sokolí"));

        pick(combo("kartengitter"), Utm);
        combo("quelle")->setCurrentIndex(FromSummit);
        // Pixels are (300, 1400) for the first summit and (1200, 700) for the second. The forward
        // check below uses the second.
        for (int k = 0; k < 2; ++k) {
            mark({300.0 + 900 * k, 1400.0 - 700 * k});
            combo("gipfel")->setCurrentIndex(k);
            child<QPushButton>(_w.get(), "hinzufuegen")->click();
        }
        QVERIFY2(message().isEmpty(), qPrintable(message()));
        // Helmert in UTM: the points in grid metres, at the summits.
        const FullCalibration& c = *state().calibration.full;
        // Two points in a projected grid give Helmert, a fit that is exact for two points, so the
        // second pixel must land on its summit within 1e-7°.
        QCOMPARE(c.fitKind(), FitKind::Helmert);
        const std::optional<GeoPoint> second = c.forward({1200, 700});
        QVERIFY(second);
        QVERIFY(std::fabs(second->longitude - 14.2117) < 1e-7 && std::fabs(second->latitude - 50.9302) < 1e-7);
        // In UTM, the East column shows metres instead of degrees.
        QVERIFY(cell(table(), 0, East).toDouble() > 400000);
    }

    void unusableFitKeepsCalibration_data()
    {
        QTest::addColumn<QList<QPointF>>("pixels");
        QTest::addColumn<QList<QPointF>>("degrees");
        // An index in the fit combo, picked after the extra points are added. The combo order
        // assumed here is 0 Helmert (see pointsFileRoundTrip), 1 affine with at least 3 points,
        // and 2 polynomial with at least 6.
        QTest::addColumn<int>("fit"); // -1: the default
        QTest::addColumn<QString>("reason");
        QTest::newRow("affine from two points")
            << QList<QPointF>{} << QList<QPointF>{} << 1 << QStringLiteral("mindestens 3 eingeschaltete Passpunkte, es sind 2");
        // Pixel (650, 650) with 14.05/50.95 is the midpoint, in pixels and in degrees, of the two
        // base points added by the test, so all three lie on one line.
        QTest::newRow("third point on the line of the others")
            << QList<QPointF>{{650, 650}} << QList<QPointF>{{14.05, 50.95}} << -1
            << QStringLiteral("auf einer Geraden");
        // The extra point repeats the first base pixel (100, 100) with other degrees.
        QTest::newRow("same pixel twice")
            << QList<QPointF>{{100, 100}} << QList<QPointF>{{14.01, 50.99}} << -1 << QStringLiteral("aufeinander");
        QTest::newRow("polynomial from three")
            << QList<QPointF>{{100, 1200}} << QList<QPointF>{{14.0, 50.89}} << 2
            << QStringLiteral("mindestens 6 eingeschaltete Passpunkte, es sind 3");
    }
    void unusableFitKeepsCalibration()
    {
        QFETCH(QList<QPointF>, pixels);
        QFETCH(QList<QPointF>, degrees);
        QFETCH(int, fit);
        QFETCH(QString, reason);
        // The two base points use a decimal comma. Together they give a two-point calibration that
        // the first checks rely on.
        addTyped({100, 100}, FromDegrees, QStringLiteral("14,0"), QStringLiteral("51,0"));
        addTyped({1200, 1200}, FromDegrees, QStringLiteral("14,1"), QStringLiteral("50,9"));
        QVERIFY(calibration::isCalibrated(state().calibration));
        // The last step is the one that fails: the calibration before it stays.
        CalibrationRecord before = state().calibration;
        for (qsizetype i = 0; i < pixels.size(); ++i)
            addTyped({pixels[i].x(), pixels[i].y()}, FromDegrees, QString::number(degrees[i].x()),
                     QString::number(degrees[i].y()));
        // When a fit is to be picked, adding the extra points must succeed. The snapshot is taken
        // again so that only the fit choice can be the failing step.
        if (fit >= 0) {
            QVERIFY2(message().isEmpty(), qPrintable(message()));
            before = state().calibration;
            pick(combo("ausgleich"), fit);
        }

        QVERIFY2(message().startsWith(QStringLiteral("Die Ausgleichung ist nicht verwendbar: ")), qPrintable(message()));
        QVERIFY2(message().contains(reason), qPrintable(message()));
        QVERIFY(message().endsWith(QStringLiteral("Die bisherige Kalibrierung bleibt.")));
        QVERIFY(sameCalibration(state().calibration, before));
        // The window keeps what the user did.
        QCOMPARE(table()->rowCount(), 2 + int(pixels.size()));
        QCOMPARE(cell(table(), 1, DEast), QString());
        QCOMPARE(meanError().left(19), QStringLiteral("Mittlerer Fehler: —"));
    }

    void switchingOffAndDeletingRefit()
    {
        addFourGeographic();
        QCOMPARE(state().calibration.full->fitKind(), FitKind::Affine);
        const QString residual = cell(table(), 0, DEast);
        QVERIFY2(residual.toDouble() != 0, qPrintable(residual));
        // The largest residual is marked and named.
        const int largest = int(state().calibration.full->largestResidual());
        QVERIFY(table()->item(largest, GroundMetres)->font().bold());
        // The row after the largest one, wrapping from row 3 to 0, is not bold.
        QVERIFY(!table()->item((largest + 1) % 4, GroundMetres)->font().bold());
        QVERIFY2(meanError().contains(QStringLiteral("Punkt %1 ").arg(largest + 1)), qPrintable(meanError()));

        // Switched off: three points, an exact affine.
        auto before = state().calibration.full;
        // Checking or unchecking a box in the table refits at once and puts a new full calibration
        // into the state.
        table()->item(3, Enabled)->setCheckState(Qt::Unchecked);
        QVERIFY(state().calibration.full != before);
        QVERIFY(!state().calibration.full->points()[3].enabled);
        // Three enabled points of addFourGeographic fit an affine exactly, so the residuals of
        // enabled points print as 0.000.
        QCOMPARE(cell(table(), 0, DEast), QStringLiteral("0.000"));
        QVERIFY(cell(table(), 3, DEast).toDouble() != 0); // a switched-off point still shows where it lies
        QVERIFY(meanError().contains(QStringLiteral("3 von 4 Punkten")));

        // On again, then the first point deleted: back to Helmert? No: three
        // points stay affine and exact.
        table()->item(3, Enabled)->setCheckState(Qt::Checked);
        // Switching the point on again restores the four-point fit, and the residual text is
        // exactly the earlier one.
        QCOMPARE(cell(table(), 0, DEast), residual);
        before = state().calibration.full;
        table()->selectRow(0);
        child<QPushButton>(_w.get(), "loeschen")->click();
        QCOMPARE(table()->rowCount(), 3);
        QVERIFY(state().calibration.full != before);
        QCOMPARE(state().calibration.full->points().size(), 3);
        // The record's two-point fields follow the first table rows, so after deleting row 0 the
        // old second point (x = 1100) is the record's point 1.
        QCOMPARE(state().calibration.cx1, 1100.0f); // the record's point 1 is the new first point

        // "Rückgängig" from elsewhere: the window follows.
        QVERIFY(state().history.undo(state()));
        QCOMPARE(table()->rowCount(), 4);
        QCOMPARE(cell(table(), 0, ImageX), QStringLiteral("100.000"));
    }

    void reloadsWhenTheDialogSetsAPoint()
    {
        addFourGeographic();
        // Point number 1 is the first table row, and only its values change. The row count stays
        // at 4.
        calibration::setReferencePoint(state(), 1, 150.5f, 160.25f, 14.003, 50.998);
        QCOMPARE(cell(table(), 0, ImageX), QStringLiteral("150.500"));
        QCOMPARE(cell(table(), 0, ImageY), QStringLiteral("160.250"));
        QCOMPARE(table()->rowCount(), 4);
    }

    void mapLoadedUnseenIsNotOverwritten()
    {
        addFourGeographic();
        // A calibration put in force without a word to the windows.
        CalibrationRecord other;
        // Two points that make a complete two-point calibration, computed with the state's pi
        // before it is put in force.
        other.cx1 = 10;
        other.cy1 = 20;
        other.Lgrd1 = 13.5;
        other.Bgrd1 = 50.5;
        other.cx2 = 900;
        other.cy2 = 700;
        other.Lgrd2 = 13.6;
        other.Bgrd2 = 50.45;
        QVERIFY(calibration::compute(other, state().pi));
        // Assigned directly, without any change signal, so the window still shows its own four
        // points.
        state().calibration = other;
        // The first change made in the window must find the newer calibration. The test expects it
        // to be kept, the user to be told, and the table to be reloaded with its two points.
        table()->item(0, Enabled)->setCheckState(Qt::Unchecked);
        QVERIFY(sameCalibration(state().calibration, other));
        QVERIFY2(message().contains(QStringLiteral("inzwischen geändert")), qPrintable(message()));
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(cell(table(), 1, East), QStringLiteral("13.6000000"));
    }

    void epsgCode_data()
    {
        QTest::addColumn<QString>("typed");
        // An empty text means the code is accepted. Otherwise it is part of the expected message,
        // and the grid stays geographic.
        QTest::addColumn<QString>("said"); // empty: taken
        QTest::addColumn<GridChoice>("grid");
        QTest::newRow("unknown") << QStringLiteral("99999") << QStringLiteral("EPSG:99999 ist PROJ nicht bekannt.")
                                 << GridChoice::geographic();
        QTest::newRow("not projected") << QStringLiteral("4258") << QStringLiteral("kein projiziertes")
                                       << GridChoice::geographic();
        QTest::newRow("no number") << QStringLiteral("UTM") << QStringLiteral("kein EPSG-Code") << GridChoice::geographic();
        QTest::newRow("ETRS89 UTM 33") << QStringLiteral("25833") << QString() << GridChoice{GridKind::Epsg, 0, false, 25833};
        // The test expects EPSG:32633 to become the built-in UTM choice for zone 33 north, not an
        // EPSG choice.
        QTest::newRow("WGS 84 UTM 33 is UTM") << QStringLiteral("32633") << QString() << GridChoice::utm(33, false);
    }
    void epsgCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, said);
        QFETCH(GridChoice, grid);
        addFourGeographic();
        const CalibrationRecord before = state().calibration;
        pick(combo("kartengitter"), Epsg);
        // The EPSG edit is expected to be visible only once the EPSG grid is picked.
        QVERIFY(edit("epsg")->isVisibleTo(_w.get()));
        edit("epsg")->setText(typed);
        // setText does not emit editingFinished, so it is sent by hand to act like the user
        // leaving the field.
        emit edit("epsg")->editingFinished();
        // The grid shown in the window and the grid of the state's calibration must agree, whether
        // the code was taken or refused.
        QCOMPARE(_w->shown().grid().choice(), grid);
        QCOMPARE(state().calibration.full->grid().choice(), grid);
        if (said.isEmpty()) {
            QVERIFY2(message().isEmpty(), qPrintable(message()));
            QVERIFY(!sameCalibration(state().calibration, before));
            QCOMPARE(table()->horizontalHeaderItem(North)->text(), QStringLiteral("Hochwert (m)"));
        } else {
            QVERIFY2(message().contains(said), qPrintable(message()));
            QVERIFY(sameCalibration(state().calibration, before));
        }
    }

    void utmZoneProposedAndChangeable()
    {
        addFourGeographic(); // about 14.07° E, 50.95° N
        pick(combo("kartengitter"), Utm);
        // The zone is proposed from the points' mean longitude: floor((14.07 + 180) / 6) + 1 = 33.
        QCOMPARE(_w->shown().grid().choice(), GridChoice::utm(33, false));
        auto* zone = child<QAbstractSpinBox>(_w.get(), "zone");
        QVERIFY(zone->isVisibleTo(_w.get()));
        // One step down changes the zone from 33 to 32 and refits the same points in the new zone.
        zone->stepBy(-1);
        QCOMPARE(state().calibration.full->grid().choice(), GridChoice::utm(32, false));
        // The points keep their place on the ground; the fit stays exact to millimetres.
        QCOMPARE(table()->rowCount(), 4);
        pick(combo("kartengitter"), GaussKrueger);
        // The expected strip 5 is 15° / 3, for the 3° meridian nearest to 14.07°.
        QCOMPARE(state().calibration.full->grid().choice(), GridChoice::gaussKrueger(5));
        pick(combo("kartengitter"), Geographic);
        QVERIFY(state().calibration.full->grid().isGeographic());
        // Back in the geographic grid, the second point again shows its typed longitude.
        QCOMPARE(cell(table(), 1, East), QStringLiteral("14.1400000"));
    }

    void pointsFileRoundTrip()
    {
        calibrateSheet();
        // Only three points stay enabled, so the default would be affine. Picking Helmert lets the
        // test check that the fit choice survives the file.
        table()->item(2, Enabled)->setCheckState(Qt::Unchecked);
        pick(combo("ausgleich"), 0); // Helmert, not the default for three points
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("passpunkte vom Blatt.txt"));
        // The chooser hook replaces the file dialog and returns the path for save and load. The
        // path name contains blanks.
        _w->fileDialog().setChooserForTests([&](const QString&, const QString&) { return path; });
        child<QPushButton>(_w.get(), "speichern")->click();
        QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
        const FullCalibration saved = _w->shown();

        // A new window over a fresh state takes the file in.
        cleanup();
        init();
        _w->fileDialog().setChooserForTests([&](const QString&, const QString&) { return path; });
        child<QPushButton>(_w.get(), "laden")->click();
        QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
        QVERIFY(state().calibration.full);
        const FullCalibration& loaded = *state().calibration.full;
        QCOMPARE(loaded.grid().choice(), saved.grid().choice());
        QCOMPARE(loaded.fitKind(), FitKind::Helmert);
        QCOMPARE(combo("ausgleich")->currentText(), QStringLiteral("Helmert"));
        QCOMPARE(loaded.points().size(), 4);
        for (qsizetype i = 0; i < 4; ++i) {
            // Values are compared within 1e-3 because a text file need not keep every digit. The
            // enabled flags must match exactly, with only the third point off.
            QVERIFY(std::fabs(loaded.points()[i].pixel.x - saved.points()[i].pixel.x) < 1e-3);
            QVERIFY(std::fabs(loaded.points()[i].pixel.y - saved.points()[i].pixel.y) < 1e-3);
            QVERIFY(std::fabs(loaded.points()[i].grid.north - saved.points()[i].grid.north) < 1e-3);
            QCOMPARE(loaded.points()[i].enabled, i != 2);
        }
    }

    void unusablePointsFileIsSaid()
    {
        addFourGeographic();
        const CalibrationRecord before = state().calibration;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kaputt.points"));
        // A points file whose content the window cannot use. Loading it must give exactly one
        // message and leave the calibration and table as they were.
        writeBytes(path, "#CRS: GEOGCS[\"nonsense\"]\nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n1,2,3,-4,1,0,0,0\n");
        _w->fileDialog().setChooserForTests([&](const QString&, const QString&) { return path; });
        child<QPushButton>(_w.get(), "laden")->click();
        QCOMPARE(_messages.size(), 1);
        QVERIFY2(_messages[0].startsWith(QStringLiteral("Die Passpunkte aus ")), qPrintable(_messages[0]));
        QVERIFY(sameCalibration(state().calibration, before));
        QCOMPARE(table()->rowCount(), 4);
    }

    void refusesTheThirtyFirstPoint()
    {
        // Thirty points on a 37 × 29 pixel lattice. Because 7 and 30 share no factor, i * 7 % 30
        // visits each of 0..29 once, so no two points share a y. Degrees change by 0.001° per
        // pixel, so all the points are consistent with one affine map.
        for (int i = 0; i < 30; ++i)
            addTyped({100.0 + 37 * i, 80.0 + 29 * (i * 7 % 30)}, FromDegrees, QString::number(14 + 0.001 * 37 * i),
                     QString::number(51 - 0.001 * 29 * (i * 7 % 30)));
        QCOMPARE(state().calibration.full->points().size(), 30);
        // The thirty-first point is refused: the table keeps 30 rows, and the message names the
        // limit.
        addTyped({5, 5}, FromDegrees, QStringLiteral("13.9"), QStringLiteral("51.1"));
        QCOMPARE(table()->rowCount(), 30);
        QVERIFY2(message().contains(QStringLiteral("schon 30 Passpunkte")), qPrintable(message()));
    }

    void badTypedCoordinatesAreSaid()
    {
        // Seventy minutes is beyond the range of 0 to 59, so the longitude is refused.
        addTyped({100, 100}, FromDegrees, QStringLiteral("14°70'"), QStringLiteral("51"));
        QVERIFY2(message().contains(QStringLiteral("„14°70'“ ist keine Länge")), qPrintable(message()));
        // Metres are refused while no map grid is chosen, since the default grid is geographic.
        // Neither attempt adds a row.
        addTyped({100, 100}, FromMetres, QStringLiteral("431000"), QStringLiteral("5644000"));
        QVERIFY2(message().contains(QStringLiteral("erst mit einem Kartengitter")), qPrintable(message()));
        QCOMPARE(table()->rowCount(), 0);
    }

    void degreesTyped_data()
    {
        QTest::addColumn<QString>("text");
        // The largest absolute value allowed, 90 for latitude and 180 for longitude.
        QTest::addColumn<double>("limit");
        QTest::addColumn<double>("value"); // NaN: refused
        const double no = qQNaN();
        QTest::newRow("decimal point") << QStringLiteral("50.9034") << 90.0 << 50.9034;
        QTest::newRow("decimal comma") << QStringLiteral(" 14,1455 ") << 180.0 << 14.1455;
        QTest::newRow("negative") << QStringLiteral("-3.5") << 180.0 << -3.5;
        // 50° 54′ 12.5″ is 50 + 0.9 + 0.003472… = 50.903472….
        QTest::newRow("marks") << QStringLiteral("50°54'12.5\"") << 90.0 << 50 + 54 / 60.0 + 12.5 / 3600;
        QTest::newRow("typographic marks") << QStringLiteral("50° 54′ 12,5″ N") << 90.0 << 50 + 54 / 60.0 + 12.5 / 3600;
        QTest::newRow("blanks") << QStringLiteral("50 54 12,5") << 90.0 << 50 + 54 / 60.0 + 12.5 / 3600;
        QTest::newRow("decimal minutes") << QStringLiteral("14°7,25'") << 180.0 << 14 + 7.25 / 60;
        // A west letter before the number makes it negative: W 3 30 is −(3 + 30/60) = −3.5.
        QTest::newRow("west") << QStringLiteral("W 3 30") << 180.0 << -3.5;
        QTest::newRow("east as O") << QStringLiteral("14,5 O") << 180.0 << 14.5;
        // A sign together with a hemisphere letter is refused.
        QTest::newRow("sign and letter") << QStringLiteral("-50 N") << 90.0 << no;
        QTest::newRow("minutes 60") << QStringLiteral("50 60") << 90.0 << no;
        QTest::newRow("fraction before minutes") << QStringLiteral("50.5 10") << 90.0 << no;
        QTest::newRow("four parts") << QStringLiteral("1 2 3 4") << 90.0 << no;
        QTest::newRow("beyond the pole") << QStringLiteral("90.0001") << 90.0 << no;
        QTest::newRow("two decimal signs") << QStringLiteral("1.234,5") << 180.0 << no;
        QTest::newRow("exponent") << QStringLiteral("1e2") << 180.0 << no;
        QTest::newRow("empty") << QString() << 180.0 << no;
        // A 1 followed by 400 zeros is too large for a double and must be refused rather than read
        // as infinity.
        QTest::newRow("huge") << QStringLiteral("1") + QString(400, u'0') << 180.0 << no;
    }
    void degreesTyped()
    {
        QFETCH(QString, text);
        QFETCH(double, limit);
        QFETCH(double, value);
        const std::optional<double> got = coordinateinput::degrees(text, limit);
        // A NaN in the table marks input that must be refused. Otherwise a value must come back,
        // within 1e-12.
        QCOMPARE(got.has_value(), !std::isnan(value));
        if (got)
            QVERIFY2(std::fabs(*got - value) < 1e-12, qPrintable(QString::number(*got, 'g', 17)));
    }

    void metresTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        const double no = qQNaN();
        QTest::newRow("plain") << QStringLiteral("431000") << 431000.0;
        QTest::newRow("groups and comma") << QStringLiteral("5 644 000,25") << 5644000.25;
        QTest::newRow("non-breaking blank") << QStringLiteral("5\u00a0644\u00a0000") << 5644000.0;
        QTest::newRow("negative") << QStringLiteral("-742 000.5") << -742000.5;
        QTest::newRow("letters") << QStringLiteral("43100O") << no;
        QTest::newRow("beyond any grid") << QStringLiteral("100000001") << no;
        QTest::newRow("empty") << QStringLiteral("  ") << no;
    }
    void metresTyped()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        const std::optional<double> got = coordinateinput::metres(text);
        QCOMPARE(got.has_value(), !std::isnan(value));
        if (got)
            QCOMPARE(*got, value);
    }

    void everyControlNamedInTabOrder()
    {
        QStringList unnamed;
        // Finds every interactive widget without an accessible name, except widgets that lie
        // inside a spin box, combo box or item view.
        for (QWidget* w : _w->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)
                                 || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w)
                                 || qobject_cast<QLineEdit*>(w);
            // The parts of a spin box, combo box or table speak through it.
            bool inner = false;
            for (QWidget* up = w->parentWidget(); up && up != _w.get(); up = up->parentWidget())
                inner = inner || qobject_cast<QAbstractSpinBox*>(up) || qobject_cast<QComboBox*>(up)
                        || qobject_cast<QAbstractItemView*>(up);
            if (control && !inner && w->accessibleName().isEmpty())
                unnamed << w->objectName() + u'/' + QString::fromLatin1(w->metaObject()->className());
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u' ')));

        // Choosing degrees makes the longitude and latitude edits the ones in the tab chain
        // checked below.
        combo("quelle")->setCurrentIndex(FromDegrees);
        const QStringList chain = tabChain(_w.get(), combo("kartengitter"));
        const QStringList order{QStringLiteral("kartengitter"), QStringLiteral("ausgleich"), QStringLiteral("punkte"),
                                QStringLiteral("quelle"), QStringLiteral("laenge"), QStringLiteral("breite"),
                                QStringLiteral("hinzufuegen"), QStringLiteral("laden"), QStringLiteral("speichern"),
                                QStringLiteral("schliessen")};
        // Each name must come after the one before it in the chain, and other widgets may lie
        // between them. A missing name gives −1, which fails the check, since last starts at −1.
        qsizetype last = -1;
        for (const QString& name : order) {
            const qsizetype at = chain.indexOf(name);
            QVERIFY2(at > last, qPrintable(name + QStringLiteral(" in ") + chain.join(u' ')));
            last = at;
        }
    }

    void menuItemOpensOneWindow()
    {
        openWindow();
        QAction* item = _window->findChild<QAction*>(QStringLiteral("passpunkte"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("Passpunkte"));
        // The menu action opens the window as a child of the main window and shows it.
        item->trigger();
        auto* opened = _window->findChild<PasspunkteWindow*>();
        QVERIFY(opened && opened->isVisible());
        opened->close();
        // Triggering again after closing must show the same window again and not create a second
        // one.
        item->trigger();
        QCOMPARE(_window->findChildren<PasspunkteWindow*>().size(), 1);
        QVERIFY(opened->isVisible());
        closeWindow();
    }
};

// Runs each private slot as a test, with init() before and cleanup() after each one and with each
// data row of the _data slots.
QTEST_MAIN(TestPasspunkteWindow)
#include "tst_passpunktewindow.moc"
