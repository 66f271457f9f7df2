/*
 * Turns raw input into signals for a map canvas that draws from a white RGB32 backing image kept
 * at the widget's size. Mouse presses go through a three-state machine in _left that is shared by
 * the press, move and release handlers. Wheel and pinch deltas pass through accumulators, and only
 * whole steps are emitted. Navigation keys are claimed both at the shortcut-override stage and at
 * key press.
 */
#include "ui/view/mapviewwidget.h"

#include <QApplication>
#include <QGesture>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace karte {

MapViewWidget::MapViewWidget(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Clicked or reached by Tab, the canvas takes the keys it navigates with.
    setFocusPolicy(Qt::StrongFocus);
    // A pinch on a touch screen; touchpads send native gesture events.
    grabGesture(Qt::PinchGesture);
    matchImageToSize();
}

const QImage& MapViewWidget::canvasImage() const
{
    matchImageToSize();
    return _image;
}

QImage& MapViewWidget::canvasImage()
{
    matchImageToSize();
    return _image;
}

QSize MapViewWidget::canvasSize() const
{
    // Clamped to 1 so that a zero-sized or collapsed widget still gets a non-null image.
    return QSize(std::max(1, width()), std::max(1, height()));
}

QSize MapViewWidget::sizeHint() const
{
    return QSize(537, 265);
}

void MapViewWidget::setDragEnabled(bool enabled)
{
    _dragEnabled = enabled;
    // Drops a press in progress, so that a press held back earlier cannot become a click or drag
    // after the switch. A drag cut short this way emits no dragFinished.
    _left = LeftPress::None;
}

void MapViewWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Copies only the exposed rectangle, at the same position. With WA_OpaquePaintEvent nothing is
    // erased first, so the image must cover the whole widget.
    painter.drawImage(event->rect().topLeft(), _image, event->rect());
}

void MapViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    matchImageToSize();
}

namespace {

// The modifiers that make a left press something other than a click.
bool plainLeft(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    return button == Qt::LeftButton
        && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

void MapViewWidget::mousePressEvent(QMouseEvent* event)
{
    if (_dragEnabled && plainLeft(event->button(), event->modifiers())) {
        // Click or drag: the release or the distance travelled tells.
        _left = LeftPress::Pending;
        _pressPosition = event->position();
        return;
    }
    emit pressed(event->button(), event->modifiers(), event->position());
}

void MapViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    emit moved(position);
    if (_left == LeftPress::None)
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a window took the grab): no click.
        const LeftPress was = std::exchange(_left, LeftPress::None);
        if (was == LeftPress::Dragging)
            emit dragFinished(position);
        return;
    }
    if (_left == LeftPress::Pending) {
        // Example: with a drag distance of 10, a move from (100,100) to (104,105) has Manhattan
        // length 9 and stays Pending, while (104,106) gives 10 and starts the drag.
        if ((position - _pressPosition).manhattanLength() < QApplication::startDragDistance())
            return;
        _left = LeftPress::Dragging;
        // dragStarted gets the press position, and the dragMoved below then carries the position
        // that crossed the threshold.
        emit dragStarted(_pressPosition);
    }
    emit dragMoved(position);
}

void MapViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Other buttons, and left releases with no held-back press, are ignored here; such presses
    // already went out as pressed().
    if (event->button() != Qt::LeftButton || _left == LeftPress::None)
        return;
    const LeftPress was = std::exchange(_left, LeftPress::None);
    if (was == LeftPress::Pending)
        emit clicked(_pressPosition);
    else
        emit dragFinished(event->position());
}

void MapViewWidget::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas take precedence, and the angle delta of the same event is then not used, so one
    // movement is not reported twice.
    if (!pixels.isNull()) {
        emit pixelScrolled(QPointF(pixels));
        return;
    }
    const QPoint angle = event->angleDelta();
    if (angle.y() != 0) {
        if (const int notches = _verticalNotches.add(angle.y()))
            emit wheelNotches(notches, event->position());
    }
    // The axes are checked separately, so one diagonal wheel event can emit both wheelNotches and
    // sidewaysNotches.
    if (angle.x() != 0) {
        if (const int notches = _horizontalNotches.add(angle.x()))
            emit sidewaysNotches(notches);
    }
}

void MapViewWidget::keyPressEvent(QKeyEvent* event)
{
    if (navigation::isNavigationKey(event->key(), event->modifiers())) {
        event->accept();
        emit navigationKey(event->key(), event->modifiers());
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MapViewWidget::event(QEvent* event)
{
    switch (event->type()) {
    // ShortcutOverride comes before the key press. Accepting it stops a window shortcut on the
    // same key from firing, and the key then reaches keyPressEvent.
    case QEvent::ShortcutOverride: {
        // The canvas's own keys come before any shortcut of the window.
        auto* key = static_cast<QKeyEvent*>(event);
        if (navigation::isNavigationKey(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // Each new touchpad gesture starts the accumulator afresh, so a remainder from an earlier
        // pinch does not count towards this one.
        if (gesture->gestureType() == Qt::BeginNativeGesture)
            _pinch.reset();
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // value(): the change of scale since the last event, 0 for none.
            pinchBy(1.0 + gesture->value(), gesture->position());
            return true;
        }
        break;
    }
    case QEvent::Gesture: {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->state() == Qt::GestureStarted)
                _pinch.reset();
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                pinchBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            gestures->accept(pinch);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void MapViewWidget::pinchBy(double factor, QPointF position)
{
    if (const int steps = _pinch.add(factor))
        emit pinched(steps, position);
}

void MapViewWidget::matchImageToSize() const
{
    const QSize size = canvasSize();
    if (_image.size() == size)
        return;
    // The old content is drawn at the top-left, so growing adds white at the right and bottom and
    // shrinking crops there. Example: going from 400×300 to 500×200 keeps columns 0..399 of rows
    // 0..199.
    QImage resized(size, QImage::Format_RGB32);
    resized.fill(Qt::white);
    if (!_image.isNull()) {
        QPainter painter(&resized);
        painter.drawImage(0, 0, _image);
    }
    _image = std::move(resized);
}

} // namespace karte
