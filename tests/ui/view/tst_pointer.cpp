/*
 * Tests the map view's pointer handling in the main window: the position read-out text and pointer
 * state, the distance origin set by a left click with a modifier, which click opens the
 * calibration or coordinate dialog, how those dialogs are reused, and the red marker on the
 * canvas. init opens a window through the MainWindowTest base and cleanup closes it. Widgets are
 * found by object name, and calibration coefficients are written straight into the shared program
 * state. The pointer is moved either by real mouse events or by the view's moved signal.
 */
#include "ui/assignment/koordinatendialog.h"
#include "ui/calibration/calibdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "support/mainwindowtest.h"
#include "core/overlay/canvas.h"
#include "core/state/programstate.h"
#include "ui/view/mapviewwidget.h"
#include "core/view/pointerreadout.h"
#include "support/recordingcanvas.h"
#include "support/statetests.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <utility>

using namespace karte;
using karte::test::listensToCalibration;

namespace {

// Colour a marker pixel must have on the canvas image, read through canvasPixel.
constexpr QRgb red = 0xffff0000;
// Fill colour of the loadMap image, so pixels the marker covers can be told from map pixels.
constexpr QRgb mapGreen = 0xff008000;

// L0 13.5, Lx 0.0001, B0 51, By -0.0001: 0.0001 degrees of latitude, about
// 11.1 metres, a pixel.
void useSmallCalibration(CalibrationRecord& c)
{
    c.L0 = 13.5;
    // The rate fields take floats, so the expected values built from this calibration use
    // double(0.0001f), not 0.0001, to match the stored single-precision number.
    c.Lx = 0.0001f;
    c.Ly = 0;
    c.B0 = 51;
    c.Bx = 0;
    c.By = -0.0001f;
}

} // namespace

// Each slot with a _data partner runs once per row that partner adds. The tests rely on no dialog
// existing when they start: leftClickWithModifierSetsOrigin checks that none was opened.
class TestPointer : public karte::test::MainWindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readout_data();
    void readout();
    void distanceFromAShiftClickedOrigin();
    void leftClickWithModifierSetsOrigin_data();
    void leftClickWithModifierSetsOrigin();
    void otherButtonsShowCalib_data();
    void otherButtonsShowCalib();
    void secondRightClickOnlyRaisesCalib();
    void closedDialogIsCreatedAgain();
    void minimisedDialogComesBack_data();
    void minimisedDialogComesBack();
    void leftClickShowsKoordinatenWithTheCandidate();
    void markerShape();
    void markerGoesWithTheNextRedraw();

private:
    QLabel* cursorpos() const;
    QScrollBar* bar(const char* name) const;
    // A plain green map larger than the canvas, drawn once.
    void loadMap();
    void moveTo(QPointF canvas);
    QRgb canvasPixel(int x, int y) const;

};

void TestPointer::init()
{
    openWindow();
    // The read-out tables need canvas positions up to (110, 90).
    QVERIFY(_window->mapView()->width() > 200 && _window->mapView()->height() > 120);
}

void TestPointer::cleanup()
{
    // Pairs with openWindow in init, so each test builds its own window and origin.
    closeWindow();
}

QLabel* TestPointer::cursorpos() const
{
    // The read-out label is found by its object name. Q_ASSERT only checks in debug builds.
    auto* label = _window->findChild<QLabel*>(QStringLiteral("cursorpos"));
    Q_ASSERT(label);
    return label;
}

QScrollBar* TestPointer::bar(const char* name) const
{
    auto* b = _window->findChild<QScrollBar*>(QString::fromLatin1(name));
    Q_ASSERT(b);
    return b;
}

void TestPointer::loadMap()
{
    // The image is larger than the canvas, which gives the scroll bars a range. readout's scrolled
    // row sets bars to 10 and 20, and markerGoesWithTheNextRedraw steps the x bar to 1, and both
    // expect the state to follow.
    QImage image(2000, 1500, QImage::Format_RGB32);
    image.fill(mapGreen);
    _window->setMapImage(image, QStringLiteral("/karten/gruen.bmp"));
    // Sets zoom 1 before kartemalen. markerGoesWithTheNextRedraw expects mapGreen at (100, 80)
    // right after this call.
    _window->setZoom(1);
    _window->kartemalen();
}

// Whole positions go through a real pointer movement, which starts off the
// canvas so that it is never a move to where the pointer already is.
// Fractions, and (0, 0), which the test library takes for the centre, go
// through the canvas signal.
void TestPointer::moveTo(QPointF canvas)
{
    const QPoint whole = canvas.toPoint();
    // Compares the QPointF with its rounded QPoint exactly. (30, 40) takes the mouse path, while
    // (100.5, 50.25) and (0, 0) take the signal path.
    if (canvas == whole && !whole.isNull()) {
        QTest::mouseMove(_window.get(), QPoint(1, 1));
        QTest::mouseMove(_window->mapView(), whole);
    } else {
        emit _window->mapView()->moved(canvas);
    }
}

QRgb TestPointer::canvasPixel(int x, int y) const
{
    // Calls canvasImage on a const reference, so only a const member can be chosen.
    return std::as_const(*_window->mapView()).canvasImage().pixel(x, y);
}

void TestPointer::readout_data()
{
    QTest::addColumn<bool>("map");
    QTest::addColumn<float>("z");
    QTest::addColumn<int>("plusPresses");
    QTest::addColumn<int>("sx");
    QTest::addColumn<int>("sy");
    // L0, Lx, Ly, B0, Bx, By; empty keeps the start-up calibration.
    QTest::addColumn<QList<double>>("coefficients");
    QTest::addColumn<QPointF>("canvas");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("E");
    QTest::addColumn<double>("N");

    // Rows with this empty list leave the calibration as the window set it up. That set-up shows
    // canvas (100, 50) as "Ost: 100 Nord: 50 uncal".
    const QList<double> start;
    const QList<double> saxony{13.5, 0.0001, 0, 51, 0, -0.0001};
    // Expected E and N for canvas (30, 40) under the small calibration: 13.5 + 30 ×
    // double(0.0001f) is just under 13.503, and 51 − 40 × 0.0001 is just over 50.996.
    const double east30 = 13.5 + double(0.0001f) * 30;
    const double north40 = 51 + double(-0.0001f) * 40;

    QTest::newRow("start-up, no map") << false << 1.0f << 0 << 0 << 0 << start << QPointF(100, 50)
                                      << "Ost: 100 Nord: 50 uncal" << 100.0 << 50.0;
    QTest::newRow("start-up, map loaded") << true << 1.0f << 0 << 0 << 0 << start << QPointF(100, 50)
                                          << "Ost: 100 Nord: 50 uncal" << 100.0 << 50.0;
    // At zoom 2 with scroll (10, 20), canvas (101, 51) reads as 101 / 2 + 10 = 60.5 east and 51 /
    // 2 + 20 = 45.5 north.
    QTest::newRow("zoom 2, scrolled") << true << 2.0f << 0 << 10 << 20 << start << QPointF(101, 51)
                                      << "Ost: 60.5 Nord: 45.5 uncal" << 60.5 << 45.5;
    QTest::newRow("fractional canvas position")
        << false << 1.0f << 0 << 0 << 0 << start << QPointF(100.5, 50.25) << "Ost: 100.5 Nord: 50.25 uncal" << 100.5
        << 50.25;
    // x is 84.089645 in single precision; the cut must not round it up.
    QTest::newRow("one press of +, cut without rounding")
        << true << 1.0f << 1 << 0 << 0 << start << QPointF(100, 50) << "Ost: 84.08964 Nord: 42.04482 uncal"
        << double(84.089645f) << double(42.044823f);
    // Long numbers are cut to nine characters, with a blank where a minus sign would go:
    // 13.5029999… shows as " 13.50299", not rounded up. The distance from the origin (0, 0) is 50
    // pixels × 0.0001 degrees ≈ 555.5555 m.
    QTest::newRow("calibrated, two blanks before the distance")
        << false << 1.0f << 0 << 0 << 0 << saxony << QPointF(30, 40) << "Ost: 13.50299 Nord: 50.99600  555.5555m"
        << east30 << north40;
    // −13.5 + 0.003 = −13.497, so the sign takes the blank's place: "-13.49700".
    QTest::newRow("negative east keeps its sign in the cut")
        << false << 1.0f << 0 << 0 << 0 << QList<double>{-13.5, 0.0001, 0, 51, 0, -0.0001} << QPointF(30, 40)
        << "Ost:-13.49700 Nord: 50.99600  555.5555m" << (east30 - 27) << north40;
    // Short values are not padded ("-13.5", "51"). At the origin itself the distance reads "0m".
    QTest::newRow("negative east, short") << false << 1.0f << 0 << 0 << 0
                                          << QList<double>{-13.5, 0, 0, 51, 0, -0.0001} << QPointF(0, 0)
                                          << "Ost:-13.5 Nord: 51  0m" << -13.5 << 51.0;
    // Only L0 and B0 both zero give "uncal", yet the other coefficients still apply: E = 0.5 × 100
    // + 0.25 × 50 = 62.5 and N = 0.1f × 100 + 2 × 50, just over 110, cut to " 110.0000".
    QTest::newRow("L0 and B0 zero, other coefficients set: uncal")
        << false << 1.0f << 0 << 0 << 0 << QList<double>{0, 0.5, 0.25, 0, 0.1, 2} << QPointF(100, 50)
        << "Ost: 62.5 Nord: 110.0000 uncal" << 62.5 << (double(0.1f) * 100 + 100);
    // Either offset being non-zero is enough for a calibrated read-out with a distance.
    QTest::newRow("L0 zero alone: calibrated")
        << false << 1.0f << 0 << 0 << 0 << QList<double>{0, 1, 0, 51, 0, -0.0001} << QPointF(30, 40)
        << "Ost: 30 Nord: 50.99600  555.5555m" << 30.0 << north40;
    // With B0 zero, N is about −0.004. This row pins the nine-character text "-3.999999" the
    // read-out makes of that value.
    QTest::newRow("B0 zero alone: calibrated")
        << false << 1.0f << 0 << 0 << 0 << QList<double>{13.5, 0.0001, 0, 0, 0, -0.0001} << QPointF(30, 40)
        << "Ost: 13.50299 Nord:-3.999999  555.5555m" << east30 << double(-0.0001f) * 40;
}

void TestPointer::readout()
{
    QFETCH(bool, map);
    QFETCH(float, z);
    QFETCH(int, plusPresses);
    QFETCH(int, sx);
    QFETCH(int, sy);
    QFETCH(QList<double>, coefficients);
    QFETCH(QPointF, canvas);
    QFETCH(QString, text);
    QFETCH(double, E);
    QFETCH(double, N);

    // Before any pointer movement, the label holds its initial text.
    QCOMPARE(cursorpos()->text(), QStringLiteral("Position"));
    if (map)
        loadMap();
    // Zoom is set after loadMap, because loadMap itself sets zoom 1.
    _window->setZoom(z);
    auto* plus = _window->findChild<QPushButton*>(QStringLiteral("groesser"));
    QVERIFY(plus);
    // Each press of the button named "groesser" changes the zoom from z. One press turns canvas x
    // 100 into 84.089645.
    for (int i = 0; i < plusPresses; ++i)
        plus->click();
    // Setting a bar must reach the state's mapView. The two checks below catch a bar that clamps
    // the value because it has no range.
    bar("xScroll")->setValue(sx);
    bar("yScroll")->setValue(sy);
    QCOMPARE(int(_state->mapView.sx), sx);
    QCOMPARE(int(_state->mapView.sy), sy);
    // Coefficients are written after zoom and scroll and before the move, so the read-out at the
    // move uses them.
    if (!coefficients.isEmpty()) {
        CalibrationRecord& c = _state->calibration;
        c.L0 = coefficients[0];
        // Narrowed to float to match the fields. The expected values are built with the same
        // narrowing.
        c.Lx = float(coefficients[1]);
        c.Ly = float(coefficients[2]);
        c.B0 = coefficients[3];
        c.Bx = float(coefficients[4]);
        c.By = float(coefficients[5]);
    }

    // Both the label text and the numeric pointer position must agree with the row.
    moveTo(canvas);
    QCOMPARE(cursorpos()->text(), text);
    QCOMPARE(_window->pointerState().position.E, E);
    QCOMPARE(_window->pointerState().position.N, N);
}

void TestPointer::distanceFromAShiftClickedOrigin()
{
    useSmallCalibration(_state->calibration);
    // A Shift-click at (30, 40) makes that pixel the distance origin.
    QTest::mouseClick(_window->mapView(), Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 40));
    // 3-4-5 triangle: 50 pixels of 0.0001 degrees.
    moveTo(QPointF(60, 80));
    QVERIFY2(cursorpos()->text().endsWith(QStringLiteral("  555.5555m")), qPrintable(cursorpos()->text()));
    // Returning to the origin must give a zero distance.
    moveTo(QPointF(30, 40));
    QVERIFY2(cursorpos()->text().endsWith(QStringLiteral("  0m")), qPrintable(cursorpos()->text()));
    // A move with a button held reads out all the same.
    QTest::mousePress(_window->mapView(), Qt::RightButton, Qt::NoModifier, QPoint(30, 40));
    QTest::mouseMove(_window->mapView(), QPoint(60, 80));
    QVERIFY2(cursorpos()->text().endsWith(QStringLiteral("  555.5555m")), qPrintable(cursorpos()->text()));
    // Releases the button so it is not left held for the next test.
    QTest::mouseRelease(_window->mapView(), Qt::RightButton, Qt::NoModifier, QPoint(60, 80));
}

void TestPointer::leftClickWithModifierSetsOrigin_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("X");
    QTest::addColumn<int>("originX");

    // At zoom 2 the marked point is X / 2, while the origin is rounded half to even: 5 → 2.5 → 2,
    // 7 → 3.5 → 4, 9 → 4.5 → 4, 11 → 5.5 → 6.
    QTest::newRow("Shift, 2.5 to even 2") << Qt::KeyboardModifiers(Qt::ShiftModifier) << 5 << 2;
    QTest::newRow("Shift, 3.5 to even 4") << Qt::KeyboardModifiers(Qt::ShiftModifier) << 7 << 4;
    QTest::newRow("Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << 7 << 4;
    QTest::newRow("Alt") << Qt::KeyboardModifiers(Qt::AltModifier) << 9 << 4;
    QTest::newRow("Shift+Ctrl+Alt") << (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier) << 11 << 6;
}

void TestPointer::leftClickWithModifierSetsOrigin()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, X);
    QFETCH(int, originX);

    _window->setZoom(2);
    // y 100 at zoom 2 gives the 50 checked below for both the marked point and the origin.
    QTest::mouseClick(_window->mapView(), Qt::LeftButton, modifiers, QPoint(X, 100));

    QCOMPARE(_state->markedPoint.x, float(X) / 2);
    QCOMPARE(_state->markedPoint.y, 50.0f);
    QCOMPARE(_window->pointerState().origin.x, originX);
    QCOMPARE(_window->pointerState().origin.y, 50);
    // The marker is drawn at the click on the canvas. Ten pixels to the right lies on its circle.
    QCOMPARE(canvasPixel(X, 100), red);
    QCOMPARE(canvasPixel(X + 10, 100), red);
    // A modifier left click opens neither dialog.
    QVERIFY(!_window->calibDialog());
    QVERIFY(!_window->koordinatenDialog());
}

void TestPointer::otherButtonsShowCalib_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers();
    QTest::newRow("right with Shift") << Qt::RightButton << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("middle") << Qt::MiddleButton << Qt::KeyboardModifiers();
    QTest::newRow("middle with Ctrl") << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void TestPointer::otherButtonsShowCalib()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    // Sets an origin first, so the check below shows that right and middle clicks leave it alone.
    QTest::mouseClick(_window->mapView(), Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 14));
    QTest::mouseClick(_window->mapView(), button, modifiers, QPoint(40, 30));

    QCOMPARE(_state->markedPoint.x, 40.0f);
    QCOMPARE(_state->markedPoint.y, 30.0f);
    QCOMPARE(canvasPixel(40, 30), red);
    QCOMPARE(_window->pointerState().origin.x, 12);
    QCOMPARE(_window->pointerState().origin.y, 14);
    QVERIFY(_window->calibDialog());
    QVERIFY(_window->calibDialog()->isVisible());
    QVERIFY(!_window->koordinatenDialog());
    auto* xwert = _window->calibDialog()->findChild<QLabel*>(QStringLiteral("xwert"));
    QVERIFY(xwert);
    // The calibration dialog shows the marked x with a leading blank.
    QCOMPARE(xwert->text(), QStringLiteral(" 40"));
}

void TestPointer::secondRightClickOnlyRaisesCalib()
{
    QTest::mouseClick(_window->mapView(), Qt::RightButton, Qt::NoModifier, QPoint(40, 30));
    CalibDialog* first = _window->calibDialog();
    QVERIFY(first);
    QTest::mouseClick(_window->mapView(), Qt::RightButton, Qt::NoModifier, QPoint(70, 60));
    // Flushes deleteLater requests, so a dialog replaced by a new one would already be gone, and
    // the count below would show any second instance.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(_window->calibDialog(), first);
    QCOMPARE(_window->findChildren<CalibDialog*>().size(), 1);
    QVERIFY(first->isVisible());
    // The dialog shows the point its buttons will use: the new one.
    QCOMPARE(first->findChild<QLabel*>(QStringLiteral("xwert"))->text(), QStringLiteral(" 70"));
    QCOMPARE(first->findChild<QLabel*>(QStringLiteral("ywert"))->text(), QStringLiteral(" 60"));
    QCOMPARE(_state->markedPoint.x, 70.0f);
}

void TestPointer::closedDialogIsCreatedAgain()
{
    QTest::mouseClick(_window->mapView(), Qt::RightButton, Qt::NoModifier, QPoint(40, 30));
    QTest::mouseClick(_window->mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    // QPointer turns null when its object is deleted, which the checks after the flush rely on.
    QPointer<CalibDialog> oldCalib = _window->calibDialog();
    QPointer<KoordinatenDialog> oldKoordinaten = _window->koordinatenDialog();
    QVERIFY(oldCalib && oldKoordinaten);
    QVERIFY(oldCalib->close());
    QVERIFY(oldKoordinaten->close());

    // Clicks before the closed dialogs have been deleted open fresh ones.
    QTest::mouseClick(_window->mapView(), Qt::RightButton, Qt::NoModifier, QPoint(70, 60));
    QTest::mouseClick(_window->mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 60));
    // Only after this flush are the closed dialogs actually deleted. The new clicks came before it
    // and still had to open fresh dialogs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(!oldCalib);
    QVERIFY(!oldKoordinaten);
    QVERIFY(_window->calibDialog() && _window->calibDialog()->isVisible());
    QVERIFY(_window->koordinatenDialog() && _window->koordinatenDialog()->isVisible());
    // A new calibration dialog loads again and shows the new point.
    QCOMPARE(_window->calibDialog()->findChild<QLabel*>(QStringLiteral("xwert"))->text(), QStringLiteral(" 70"));
    // The support helper must still hold for the state once the old calibration dialog is gone.
    QVERIFY(listensToCalibration(*_state));
}

void TestPointer::minimisedDialogComesBack_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("calibration dialog") << Qt::RightButton;
    QTest::newRow("coordinate dialog") << Qt::LeftButton;
}

void TestPointer::minimisedDialogComesBack()
{
    QFETCH(Qt::MouseButton, button);
    // A right click belongs to the calibration dialog and a left click to the coordinate dialog.
    auto dialog = [&]() -> QWidget* {
        if (button == Qt::RightButton)
            return _window->calibDialog();
        return _window->koordinatenDialog();
    };
    QTest::mouseClick(_window->mapView(), button, Qt::NoModifier, QPoint(40, 30));
    QWidget* first = dialog();
    QVERIFY(first);
    first->showMinimized();
    QVERIFY(first->isMinimized());

    QTest::mouseClick(_window->mapView(), button, Qt::NoModifier, QPoint(70, 60));
    // The same instance comes back restored, not a new one.
    QCOMPARE(dialog(), first);
    QVERIFY(first->isVisible());
    QVERIFY(!first->isMinimized());
}

void TestPointer::leftClickShowsKoordinatenWithTheCandidate()
{
    useSmallCalibration(_state->calibration);

    QTest::mouseClick(_window->mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    KoordinatenDialog* dialog = _window->koordinatenDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!_window->calibDialog());
    QCOMPARE(canvasPixel(30, 40), red);
    // The candidate is the calibration applied to the clicked pixel: (30, 40) gives about 13.503 E
    // and 50.996 N.
    QCOMPARE(dialog->candidateLongitude(), 13.5 + double(0.0001f) * 30);
    QCOMPARE(dialog->candidateLatitude(), 51 + double(-0.0001f) * 40);
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("lblkoordinaten"));
    QVERIFY(label);
    QVERIFY2(label->text().endsWith(QStringLiteral("( 30, 40)")), qPrintable(label->text()));

    // A second plain left click reuses the open dialog and moves its candidate to (50, 60).
    QTest::mouseClick(_window->mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(_window->koordinatenDialog(), dialog);
    QCOMPARE(_window->findChildren<KoordinatenDialog*>().size(), 1);
    QCOMPARE(dialog->candidateLongitude(), 13.5 + double(0.0001f) * 50);
    QCOMPARE(dialog->candidateLatitude(), 51 + double(-0.0001f) * 60);
    QVERIFY2(label->text().endsWith(QStringLiteral("( 50, 60)")), qPrintable(label->text()));
    // The origin of the distance read-out is left alone.
    QCOMPARE(_window->pointerState().origin.x, 0);
    QCOMPARE(_window->pointerState().origin.y, 0);
}

void TestPointer::markerShape()
{
    RecordingCanvas canvas(500, 300);
    // RecordingCanvas records each draw call as a string. The expected marker is two diagonals
    // reaching ±7 from the centre, then a radius-10 circle, all recorded with c12. The list
    // comparison also checks their order.
    pointer::drawMarker(canvas, 100, 50);
    const QStringList expected{QStringLiteral("line 107 43 93 57 c12"), QStringLiteral("line 107 57 93 43 c12"),
                               QStringLiteral("circle 100 50 r10 c12")};
    QCOMPARE(canvas.calls, expected);
}

void TestPointer::markerGoesWithTheNextRedraw()
{
    loadMap();
    QCOMPARE(canvasPixel(100, 80), mapGreen);
    // A Ctrl-click at zoom 1 draws the marker at canvas (100, 80).
    QTest::mouseClick(_window->mapView(), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 80));

    // The centre, the four diagonal ends at ±7, and the circle's four points at distance 10.
    const QPoint markerPixels[] = {{100, 80}, {107, 73}, {93, 87}, {107, 87}, {93, 73}, {110, 80}, {90, 80},
                                   {100, 70}, {100, 90}};
    for (const QPoint& p : markerPixels)
        QCOMPARE(canvasPixel(p.x(), p.y()), red);
    // Only the marker: the ring's inside between the arms keeps the map.
    QCOMPARE(canvasPixel(105, 80), mapGreen);

    // One scroll step sets sx to 1 and redraws. Because the map is one flat colour, every former
    // marker pixel must read green whatever the shift.
    bar("xScroll")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(int(_state->mapView.sx), 1);
    for (const QPoint& p : markerPixels)
        QCOMPARE(canvasPixel(p.x(), p.y()), mapGreen);
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPointer)
#include "tst_pointer.moc"
