/*
 * Drives MapViewWidget and OverviewWindow with synthetic mouse, wheel, gesture and key events,
 * checks the signals they emit, and checks how RedrawCoalescer batches redraws. Before each test,
 * init builds a fresh 600 × 400 window holding a 500 × 300 map view with dragging on, and cleanup
 * destroys it, so no spy or widget state carries over. A plain left press is held back until it
 * turns into a click or a drag, while other presses emit pressed at once. Wheel and pinch input is
 * added up into whole steps. The overview tests build their own window and map.
 */
#include "ui/view/mapviewwidget.h"
#include "ui/view/overviewwindow.h"
#include "ui/view/redrawcoalescer.h"

#include <QAction>
#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace karte;

namespace {

// Builds a wheel event with no button, no modifier, no scroll phase and no inversion. sendEvent
// delivers it synchronously, so a spy can be checked on the next line without running the event
// loop. pixels defaults to a null point, meaning the event carries no pixel delta.
void sendWheel(QWidget* w, QPointF pos, QPoint angle, QPoint pixels = {})
{
    QWheelEvent event(pos, w->mapToGlobal(pos), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(w, &event);
}

} // namespace

class TestMapNavigation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void clickOrDragAtTheDragDistance_data();
    void clickOrDragAtTheDragDistance();
    void otherPressesStayOnThePress_data();
    void otherPressesStayOnThePress();
    void withoutDraggingEveryPressIsImmediate();
    void wheelNotchesAddUpAtThePointer();
    void horizontalWheelAndPixelScrolling();
    void pinchGivesWholeSteps();
    void keysComeBeforeShortcuts();
    void focusByClickAndTab();

    void coalescerRedrawsTheLatestViewOnce();

    void overviewRectangle();
    void overviewClickCentres();
    void overviewDragMovesTheRectangle();

private:
    // Owns the top-level window; resetting it also deletes _map, its child.
    std::unique_ptr<QWidget> _window;
    // Null until init; owned by _window, never deleted directly.
    MapViewWidget* _map = nullptr;
};

void TestMapNavigation::init()
{
    _window = std::make_unique<QWidget>();
    _window->resize(600, 400);
    _map = new MapViewWidget(_window.get());
    _map->setGeometry(0, 0, 500, 300);
    // Dragging is on for every test unless a test turns it off, as
    // withoutDraggingEveryPressIsImmediate does.
    _map->setDragEnabled(true);
    _window->show();
    // Events are only sent once the window is really shown, so that focus and mouse handling
    // behave as in use.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void TestMapNavigation::cleanup()
{
    _window.reset();
}

// A plain left press is a click at its own position when released within
// the drag distance, a drag from the first move that reaches it.
void TestMapNavigation::clickOrDragAtTheDragDistance_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("drags");
    // The rows depend on the platform's drag distance. With d = 10, "just short, diagonal" moves
    // by (4, 5) and "diagonal back" by (-5, -5). Both have a Euclidean length below 10, yet only
    // the second drags. So the rows hold only if the distance is measured as |dx| + |dy|.
    const int d = QApplication::startDragDistance();
    QTest::newRow("no movement") << 0 << 0 << false;
    QTest::newRow("just short, sideways") << d - 1 << 0 << false;
    QTest::newRow("just short, diagonal") << (d - 1) / 2 << (d - 1) - (d - 1) / 2 << false;
    QTest::newRow("the distance, down") << 0 << d << true;
    QTest::newRow("the distance, diagonal back") << -(d / 2) << -(d - d / 2) << true;
    QTest::newRow("far") << 120 << 80 << true;
}

void TestMapNavigation::clickOrDragAtTheDragDistance()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(bool, drags);
    QSignalSpy pressed(_map, &MapViewWidget::pressed);
    QSignalSpy clicked(_map, &MapViewWidget::clicked);
    QSignalSpy started(_map, &MapViewWidget::dragStarted);
    QSignalSpy moved(_map, &MapViewWidget::dragMoved);
    QSignalSpy finished(_map, &MapViewWidget::dragFinished);
    const QPoint press(200, 150);
    const QPoint end = press + QPoint(dx, dy);
    QTest::mousePress(_map, Qt::LeftButton, Qt::NoModifier, press);
    // An undecided plain left press emits nothing yet.
    QCOMPARE(pressed.count() + clicked.count() + started.count(), 0);
    QTest::mouseMove(_map, end);
    QTest::mouseRelease(_map, Qt::LeftButton, Qt::NoModifier, end);
    // With dragging on, a plain left press never emits pressed, neither as a click nor as a drag.
    QCOMPARE(pressed.count(), 0);
    if (drags) {
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(started.count(), 1);
        // The drag starts at the press point, not where the distance was reached.
        QCOMPARE(started.at(0).at(0).toPointF(), QPointF(press));
        // Only one move event is sent, so exactly one dragMoved follows dragStarted.
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(0).toPointF(), QPointF(end));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toPointF(), QPointF(end));
    } else {
        QCOMPARE(clicked.count(), 1);
        // The click is reported at the press position.
        QCOMPARE(clicked.at(0).at(0).toPointF(), QPointF(press));
        QCOMPARE(started.count() + moved.count() + finished.count(), 0);
    }
}

void TestMapNavigation::otherPressesStayOnThePress_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("middle") << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("left with shift") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("left with ctrl") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("left with alt") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::AltModifier);
}

void TestMapNavigation::otherPressesStayOnThePress()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QSignalSpy pressed(_map, &MapViewWidget::pressed);
    QSignalSpy clicked(_map, &MapViewWidget::clicked);
    QSignalSpy started(_map, &MapViewWidget::dragStarted);
    QTest::mousePress(_map, button, modifiers, QPoint(30, 40));
    QCOMPARE(pressed.count(), 1);
    // The arguments of pressed are, in order, the button, the modifiers and the position.
    QCOMPARE(pressed.at(0).at(0).value<Qt::MouseButton>(), button);
    QCOMPARE(pressed.at(0).at(1).value<Qt::KeyboardModifiers>(), modifiers);
    QCOMPARE(pressed.at(0).at(2).toPointF(), QPointF(30, 40));
    // Moving far with the button held drags nothing.
    QTest::mouseMove(_map, QPoint(200, 200));
    QTest::mouseRelease(_map, button, modifiers, QPoint(200, 200));
    // Any button other than plain left, or left with Shift, Ctrl or Alt, stays a press: no click
    // and no drag, however far it moves.
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(started.count(), 0);
}

void TestMapNavigation::withoutDraggingEveryPressIsImmediate()
{
    // With dragging off, a plain left press behaves like the other presses: pressed at once,
    // nothing on release.
    _map->setDragEnabled(false);
    QSignalSpy pressed(_map, &MapViewWidget::pressed);
    QSignalSpy clicked(_map, &MapViewWidget::clicked);
    QSignalSpy started(_map, &MapViewWidget::dragStarted);
    QTest::mousePress(_map, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    QCOMPARE(pressed.count(), 1);
    QTest::mouseMove(_map, QPoint(200, 200));
    QTest::mouseRelease(_map, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QCOMPARE(clicked.count() + started.count(), 0);
}

void TestMapNavigation::wheelNotchesAddUpAtThePointer()
{
    QSignalSpy notches(_map, &MapViewWidget::wheelNotches);
    // A high-resolution wheel: three deltas of 40 make one notch.
    sendWheel(_map, QPointF(100, 50), QPoint(0, 40));
    sendWheel(_map, QPointF(100, 50), QPoint(0, 40));
    // 40 + 40 = 80 falls short of the 120 that make a notch.
    QCOMPARE(notches.count(), 0);
    sendWheel(_map, QPointF(101, 52), QPoint(0, 40));
    // The third delta completes the notch, and the signal carries that event's position (101, 52),
    // not the first one.
    QCOMPARE(notches.count(), 1);
    QCOMPARE(notches.at(0).at(0).toInt(), 1);
    QCOMPARE(notches.at(0).at(1).toPointF(), QPointF(101, 52));
    // Two classic notches towards the user at once.
    sendWheel(_map, QPointF(7, 8), QPoint(0, -240));
    QCOMPARE(notches.count(), 2);
    // -240 / 120 gives -2, delivered in one signal rather than two.
    QCOMPARE(notches.at(1).at(0).toInt(), -2);
}

void TestMapNavigation::horizontalWheelAndPixelScrolling()
{
    QSignalSpy notches(_map, &MapViewWidget::wheelNotches);
    QSignalSpy sideways(_map, &MapViewWidget::sidewaysNotches);
    QSignalSpy pixels(_map, &MapViewWidget::pixelScrolled);
    sendWheel(_map, QPointF(10, 10), QPoint(120, 0));
    QCOMPARE(sideways.count(), 1);
    // A horizontal angle of 120 is one sideways notch.
    QCOMPARE(sideways.at(0).at(0).toInt(), 1);
    // A touchpad sends pixels (and an angle besides): the pixels win.
    sendWheel(_map, QPointF(10, 10), QPoint(0, 120), QPoint(-3, 17));
    QCOMPARE(pixels.count(), 1);
    QCOMPARE(pixels.at(0).at(0).toPointF(), QPointF(-3, 17));
    // The angle of 120 would have been a full notch, but because pixels were given no wheelNotches
    // is emitted.
    QCOMPARE(notches.count(), 0);
}

void TestMapNavigation::pinchGivesWholeSteps()
{
    QSignalSpy pinched(_map, &MapViewWidget::pinched);
    const QPointingDevice* device = QPointingDevice::primaryPointingDevice();
    // Each call sends a two-point native gesture at the fixed local point (150, 120), with value
    // as the zoom change.
    auto send = [&](Qt::NativeGestureType type, double value) {
        const QPointF local(150, 120);
        QNativeGestureEvent event(type, device, 2, local, local, _map->mapToGlobal(local), value, QPointF());
        QApplication::sendEvent(_map, &event);
    };
    send(Qt::BeginNativeGesture, 0);
    send(Qt::ZoomNativeGesture, 0.1); // 0.55 of a step
    QCOMPARE(pinched.count(), 0);
    send(Qt::ZoomNativeGesture, 0.1); // 1.10 steps together
    // 0.55 + 0.55 = 1.10: one whole step is emitted and 0.10 of a step is kept.
    QCOMPARE(pinched.count(), 1);
    QCOMPARE(pinched.at(0).at(0).toInt(), 1);
    QCOMPARE(pinched.at(0).at(1).toPointF(), QPointF(150, 120));
    // Halved: four steps out, less the tenth of a step in still held.
    send(Qt::ZoomNativeGesture, -0.5);
    QCOMPARE(pinched.count(), 2);
    // -4 + 0.1 = -3.9 is emitted as -3, so whole steps are taken toward zero and the rest stays
    // held.
    QCOMPARE(pinched.at(1).at(0).toInt(), -3);
}

void TestMapNavigation::keysComeBeforeShortcuts()
{
    // A window shortcut on "+" would otherwise take the key from the canvas.
    auto* action = new QAction(_window.get());
    action->setShortcut(QKeySequence(Qt::Key_Plus));
    _window->addAction(action);
    QSignalSpy triggered(action, &QAction::triggered);
    QSignalSpy keys(_map, &MapViewWidget::navigationKey);
    _map->setFocus();
    QTRY_VERIFY(_map->hasFocus());
    QTest::keyClick(_map, Qt::Key_Plus);
    // Ctrl+End is reported together with its modifiers.
    QTest::keyClick(_map, Qt::Key_End, Qt::ControlModifier);
    // A is no navigation key and must not be emitted.
    QTest::keyClick(_map, Qt::Key_A);
    QCOMPARE(triggered.count(), 0);
    // Only Plus and Ctrl+End reach navigationKey.
    QCOMPARE(keys.count(), 2);
    QCOMPARE(keys.at(0).at(0).toInt(), int(Qt::Key_Plus));
    QCOMPARE(keys.at(1).at(0).toInt(), int(Qt::Key_End));
    QCOMPARE(keys.at(1).at(1).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::ControlModifier));
}

void TestMapNavigation::focusByClickAndTab()
{
    // StrongFocus lets both Tab and a click give the map focus.
    QCOMPARE(_map->focusPolicy(), Qt::StrongFocus);
    auto* other = new QWidget(_window.get());
    other->setFocusPolicy(Qt::StrongFocus);
    // The map ends at x = 500, so this widget lies beside it and the click at (20, 20) hits the
    // map.
    other->setGeometry(510, 0, 50, 50);
    other->show();
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // The click on the map must take focus away from the other widget.
    QTest::mouseClick(_map, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTRY_VERIFY(_map->hasFocus());
}

void TestMapNavigation::coalescerRedrawsTheLatestViewOnce()
{
    RedrawCoalescer coalescer;
    QList<int> drawn;
    connect(&coalescer, &RedrawCoalescer::redraw, this, [&](const MapView& v) { drawn << v.sx; });
    for (int sx = 1; sx <= 5; ++sx)
        coalescer.request(MapView{1.0f, int16_t(sx), 0});
    QVERIFY(coalescer.pending());
    // request never draws synchronously.
    QVERIFY(drawn.isEmpty());
    // QTRY_COMPARE runs the event loop: the five requests collapse into a single redraw of the
    // latest view, sx = 5.
    QTRY_COMPARE(drawn, QList<int>{5});
    QVERIFY(!coalescer.pending());
    // flush draws at once; nothing is left for the event loop after it.
    coalescer.request(MapView{1.0f, 7, 0});
    coalescer.flush();
    QCOMPARE(drawn, (QList<int>{5, 7}));
    // The 20 ms of event loop show that flush left no queued redraw behind.
    QTest::qWait(20);
    QCOMPARE(drawn, (QList<int>{5, 7}));
}

// A 400 x 300 map in a 200 x 200 window: drawn at half size, 200 x 150,
// from (0, 25).
void TestMapNavigation::overviewRectangle()
{
    OverviewWindow overview;
    overview.resize(200, 200);
    QImage map(400, 300, QImage::Format_RGB32);
    map.fill(Qt::white);
    overview.setMap(map);
    overview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overview));
    QCOMPARE(overview.accessibleName(), QStringLiteral("Übersicht"));
    // Scale = min(200 / 400, 200 / 300) = 0.5, so the map is 200 × 150, centred vertically with
    // (200 − 150) / 2 = 25 above it.
    QCOMPARE(overview.mapArea(), QRectF(0, 25, 200, 150));

    overview.setVisibleRect(QRectF(100, 60, 200, 100));
    // (100, 60, 200, 100) times 0.5 is (50, 30, 100, 50); adding the offset of 25 to y gives (50,
    // 55, 100, 50).
    QCOMPARE(overview.toWidget(overview.visibleRect()), QRectF(50, 55, 100, 50));
    QImage shot = overview.grab().toImage();
    auto isRed = [&](int x, int y) { return QColor(shot.pixel(x, y)) == QColor(Qt::red); };
    // Each probe sits just inside one edge of the outline from (50, 55) to (150, 105).
    QVERIFY(isRed(51, 80));   // left edge
    QVERIFY(isRed(148, 80));  // right edge
    QVERIFY(isRed(100, 56));  // top edge
    QVERIFY(isRed(100, 103)); // bottom edge
    QVERIFY(!isRed(100, 80)); // inside
    QVERIFY(!isRed(40, 80));  // outside

    // After a scroll and a zoom of the main view: smaller, elsewhere.
    overview.setVisibleRect(QRectF(0, 0, 100, 50));
    shot = overview.grab().toImage();
    QVERIFY(!isRed(51, 80));
    QVERIFY(isRed(1, 40));
    QVERIFY(isRed(48, 40));

    // Following the window's size: twice as wide and high, twice the scale.
    overview.resize(400, 400);
    // At 400 × 400 the scale is 1, so the map is 400 × 300 with (400 − 300) / 2 = 50 above it.
    QCOMPARE(overview.mapArea(), QRectF(0, 50, 400, 300));
    QCOMPARE(overview.toWidget(QRectF(0, 0, 100, 50)), QRectF(0, 50, 100, 50));
}

void TestMapNavigation::overviewClickCentres()
{
    OverviewWindow overview;
    overview.resize(200, 200);
    QImage map(400, 300, QImage::Format_RGB32);
    map.fill(Qt::white);
    overview.setMap(map);
    overview.setVisibleRect(QRectF(0, 0, 100, 50)); // widget (0, 25) to (50, 50)
    overview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overview));
    QSignalSpy centre(&overview, &OverviewWindow::centreOn);
    QSignalSpy move(&overview, &OverviewWindow::moveVisibleTo);
    // Outside the rectangle: widget (100, 100) is image (200, 150).
    QTest::mouseClick(&overview, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QCOMPARE(centre.count(), 1);
    // Image x = 100 / 0.5 = 200 and image y = (100 − 25) / 0.5 = 150.
    QCOMPARE(centre.at(0).at(0).toPointF(), QPointF(200, 150));
    // Inside it, a click centres as well, at the release.
    QTest::mouseClick(&overview, Qt::LeftButton, Qt::NoModifier, QPoint(20, 40));
    QCOMPARE(centre.count(), 2);
    // (20, 40) lies inside the rectangle and maps to (20 / 0.5, (40 − 25) / 0.5) = (40, 30).
    QCOMPARE(centre.at(1).at(0).toPointF(), QPointF(40, 30));
    // A click without movement is no drag, so the rectangle is not moved.
    QCOMPARE(move.count(), 0);
}

void TestMapNavigation::overviewDragMovesTheRectangle()
{
    OverviewWindow overview;
    overview.resize(200, 200);
    QImage map(400, 300, QImage::Format_RGB32);
    map.fill(Qt::white);
    overview.setMap(map);
    overview.setVisibleRect(QRectF(20, 20, 100, 50)); // widget (10, 35) to (60, 60)
    overview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overview));
    QSignalSpy centre(&overview, &OverviewWindow::centreOn);
    QSignalSpy move(&overview, &OverviewWindow::moveVisibleTo);
    // Grabbed at widget (20, 45), image (40, 40), 20 pixels into it each way.
    QTest::mousePress(&overview, Qt::LeftButton, Qt::NoModifier, QPoint(20, 45));
    QTest::mouseMove(&overview, QPoint(70, 95));
    QTest::mouseMove(&overview, QPoint(120, 145));
    QTest::mouseRelease(&overview, Qt::LeftButton, Qt::NoModifier, QPoint(120, 145));
    QCOMPARE(centre.count(), 0);
    // Each of the two moves gives one moveVisibleTo, and the release after a drag centres nothing.
    QCOMPARE(move.count(), 2);
    // Widget (70, 95) is image (140, 140); minus the grab offset (20, 20).
    QCOMPARE(move.at(0).at(0).toPointF(), QPointF(120, 120));
    // (120, 145) is image (240, 240); minus the grab offset of 20 each way this gives (220, 220).
    QCOMPARE(move.at(1).at(0).toPointF(), QPointF(220, 220));
}

QTEST_MAIN(TestMapNavigation)
#include "tst_mapnavigation.moc"
