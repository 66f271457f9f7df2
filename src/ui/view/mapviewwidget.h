#pragma once

#include "core/view/navigation.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

namespace karte {

// The map canvas: a white drawing area with a backing image, so what was
// drawn survives being covered; painting only shows that image. Positions
// are canvas pixels, origin top-left.
//
// It turns the mouse, wheel, touchpad and keyboard into signals and moves
// nothing itself. With dragging enabled, a left press without Shift, Ctrl
// or Alt is held back: it becomes clicked() when released before the
// pointer went the platform's drag distance away, else a drag (dragStarted,
// dragMoved..., dragFinished). Every other press is pressed() at once, as
// is every press while dragging is off. It takes the focus when clicked
// and by Tab, and keeps its navigation keys from shortcuts.
class MapViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit MapViewWidget(QWidget* parent = nullptr);

    // The backing image, W by H canvas pixels, Format_RGB32.
    const QImage& canvasImage() const;
    // The same for drawing; the caller calls update() when done.
    QImage& canvasImage();
    // W by H in canvas pixels, never below 1 by 1.
    QSize canvasSize() const;

    QSize sizeHint() const override;

    // Off (the default): every press is pressed() at once. On: plain left
    // presses become clicked() or a drag, as described above.
    void setDragEnabled(bool enabled);
    bool dragEnabled() const { return _dragEnabled; }

signals:
    // A mouse button went down at a canvas position.
    void pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF position);
    // The pointer moved to a canvas position (buttons held or not).
    void moved(QPointF position);
    // A left press without Shift, Ctrl or Alt released without a drag; the
    // position is the press's.
    void clicked(QPointF position);
    // A drag of the left button: it starts at the press position once the
    // pointer is the drag distance away, moves with it (every position,
    // starting with the one that started it) and ends at the release.
    void dragStarted(QPointF pressPosition);
    void dragMoved(QPointF position);
    void dragFinished(QPointF position);
    // Whole wheel notches, positive away from the user (zoom in), with the
    // pointer's canvas position; partial notches add up first.
    void wheelNotches(int notches, QPointF position);
    // Whole notches of a horizontal wheel, positive towards the left.
    void sidewaysNotches(int notches);
    // Two-finger scrolling: the map is to move by (dx, dy) canvas pixels,
    // positive right / down.
    void pixelScrolled(QPointF delta);
    // A pinch reached whole zoom steps (positive: in) around a canvas position.
    void pinched(int steps, QPointF position);
    // A navigation key (navigation::isNavigationKey) pressed on the canvas.
    void navigationKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Keeps the backing image at the widget's size; what fits is kept.
    // The widget may be resized while hidden, with its resize event still
    // pending, so every access checks the size.
    void matchImageToSize() const;

    // A pinch of the whole gesture, as native gesture or gesture events.
    void pinchBy(double factor, QPointF position);

    mutable QImage _image;
    enum class LeftPress { None, Pending, Dragging };
    bool _dragEnabled = false;
    LeftPress _left = LeftPress::None;
    QPointF _pressPosition;
    navigation::NotchAccumulator _verticalNotches;
    navigation::NotchAccumulator _horizontalNotches;
    navigation::PinchAccumulator _pinch;
};

} // namespace karte
