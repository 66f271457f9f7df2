/*
 * Drives the real main window over a generated 3000×2500 map: the mouse wheel, a drag on the
 * canvas, and the "Übersicht" window that follows the view and can move it. Before every test,
 * init opens a 900×700 window, puts the image in at zoom 1 and paints the canvas; cleanup closes
 * the window again. shownAt decodes a canvas pixel back to the image point it came from, so each
 * check reads positions from what is actually drawn rather than from the window's own bookkeeping.
 * settle lets pending events run before anything is read.
 */
#include "core/state/numberformat.h"
#include "core/view/zoommodel.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/view/mapviewwidget.h"
#include "ui/view/overviewwindow.h"
#include "support/mainwindowtest.h"
#include "support/testimages.h"
#include "support/widgettests.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace karte;
using namespace karte::test;

// Moving the map in the real window: the wheel, a drag, and "Übersicht"
// following the view.
class TestNavigationWindow : public MainWindowTest {
    Q_OBJECT
private slots:
    void init()
    {
        openWindow(900, 700);
        _window->setMapImage(positionImage(3000, 2500), QStringLiteral("/karten/gross.bmp"));
        _window->setZoom(1);
        // Painting after the zoom is set makes the canvas hold the map before any test reads a
        // pixel from it.
        _window->kartemalen();
    }
    void cleanup() { closeWindow(); }

    void wheelKeepsThePointUnderThePointer();
    void dragMovesTheView();
    void overviewFollowsScrollAndZoom();
    void clickInTheOverviewCentresTheView();

private:
    // The image point the canvas shows at a canvas pixel.
    QPoint shownAt(QPoint canvas) { return imagePointOf(_window->mapView()->canvasImage().pixel(canvas)); }
    // QTest::qWait keeps the event loop running for 20 ms, so that repaints and updates queued by
    // the last event are done before the checks.
    void settle() { QTest::qWait(20); }
};

void TestNavigationWindow::wheelKeepsThePointUnderThePointer()
{
    // Scrolled away from the origin, so that the point under the pointer is inside the map and a
    // zoom anchored at 0,0 could not pass by chance.
    child<QScrollBar>(_window.get(), "xScroll")->setValue(700);
    child<QScrollBar>(_window.get(), "yScroll")->setValue(400);
    const QPoint pointer(300, 200);
    const QPoint before = shownAt(pointer);
    MapViewWidget* canvas = _window->mapView();
    // One notch is an angle delta of 120 upward, which the check below expects to be exactly one
    // zoom::Step::Up from zoom 1.
    QWheelEvent notch(pointer, canvas->mapToGlobal(QPointF(pointer)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &notch);
    settle();
    QCOMPARE(_state->mapView.z, zoom::applyStep(1, zoom::Step::Up));
    const QPoint after = shownAt(pointer);
    // One pixel of slack allows for the rounding of the new scroll position at the new zoom.
    QVERIFY2(std::abs(after.x() - before.x()) <= 1 && std::abs(after.y() - before.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2 became %3,%4").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
    QCOMPARE(child<QLabel>(_window.get(), "zoom")->text(), generalForm(_state->mapView.z));
}

void TestNavigationWindow::dragMovesTheView()
{
    child<QScrollBar>(_window.get(), "xScroll")->setValue(500);
    child<QScrollBar>(_window.get(), "yScroll")->setValue(500);
    MapViewWidget* canvas = _window->mapView();
    const QPoint press(400, 300);
    const QPoint grabbed = shownAt(press);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, press);
    // Ten moves of (-8, -5) end at press + (-80, -50), the same point as the release.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(canvas, press + QPoint(-8 * step, -5 * step));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, press + QPoint(-80, -50));
    settle();
    // The grabbed point came along with the pointer; no click happened.
    QCOMPARE(shownAt(press + QPoint(-80, -50)), grabbed);
    // At zoom 1, dragging 80 canvas pixels to the left moves the view 80 image pixels right: 500 +
    // 80 = 580, in the state and in the scroll bar alike.
    QCOMPARE(_state->mapView.sx, 580);
    QCOMPARE(child<QScrollBar>(_window.get(), "xScroll")->value(), 580);
    // No coordinate dialog: the press and release were taken as a drag, not as a click on the map.
    QVERIFY(!_window->koordinatenDialog());
}

void TestNavigationWindow::overviewFollowsScrollAndZoom()
{
    child<QAction>(_window.get(), "uebersicht")->trigger();
    auto* overview = _window->findChild<OverviewWindow*>();
    QVERIFY(overview);
    QCOMPARE(overview->accessibleName(), QStringLiteral("Übersicht"));
    const QSize canvas = _window->mapView()->canvasSize();

    child<QScrollBar>(_window.get(), "xScroll")->setValue(900);
    // At zoom 1 the visible rectangle starts at the scroll position 900,0 and is as large as the
    // canvas.
    QCOMPARE(overview->visibleRect(), QRectF(900, 0, canvas.width(), canvas.height()));

    child<QPushButton>(_window.get(), "ggroesser")->click();
    // Zooming in keeps the origin at 900,0 and shrinks the extent to what zoom::visibleExtent
    // gives for zoom 2.
    QCOMPARE(overview->visibleRect(),
             QRectF(900, 0, zoom::visibleExtent(canvas.width(), 2), zoom::visibleExtent(canvas.height(), 2)));
}

void TestNavigationWindow::clickInTheOverviewCentresTheView()
{
    child<QAction>(_window.get(), "uebersicht")->trigger();
    auto* overview = _window->findChild<OverviewWindow*>();
    // A known overview size, with settle giving the resize time to take effect before coordinates
    // are mapped.
    overview->resize(400, 350);
    settle();
    // toWidget maps image point 1500,1200 into overview coordinates; the click goes to the centre
    // of that one-pixel rectangle.
    const QRectF target = overview->toWidget(QRectF(1500, 1200, 1, 1));
    QTest::mouseClick(overview, Qt::LeftButton, Qt::NoModifier, target.center().toPoint());
    settle();
    const QSize canvas = _window->mapView()->canvasSize();
    const QPoint centre = shownAt(QPoint(canvas.width() / 2, canvas.height() / 2));
    // Within what one overview pixel covers.
    QVERIFY2(std::abs(centre.x() - 1500) <= 10 && std::abs(centre.y() - 1200) <= 10,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

QTEST_MAIN(TestNavigationWindow)
#include "tst_navigationwindow.moc"
