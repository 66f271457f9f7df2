/*
 * Connects the map widget's drag, click, wheel, pinch, scroll and key signals, and the overview
 * window's signals, to navigation functions that compute a new MapView from a Frame. requestView
 * hands each view to the RedrawCoalescer. showView applies the view it emits: zoom, scroll-bar
 * ranges and values, and the exact position in _state.mapView, then one redraw. navigationFrame
 * starts from the pending target when there is one, so several inputs in one event-loop turn build
 * on each other. _redraw, which navigationFrame and requestView use, is created in
 * connectNavigation.
 */
#include "ui/mainwindow/mainwindow.h"

#include "core/state/numberformat.h"
#include "core/view/zoommodel.h"
#include "ui/view/mapviewwidget.h"
#include "ui/view/overviewwindow.h"
#include "ui/view/redrawcoalescer.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace karte {

// Moving the map as in map programs: the wheel, the touchpad, dragging, the
// keys on the canvas, and the overview window. Every input asks for a view;
// the latest one is drawn once per turn of the event loop.

void MainWindow::connectNavigation()
{
    // The coalescer is a child of the window, which owns and deletes it.
    _redraw = new RedrawCoalescer(this);
    connect(_redraw, &RedrawCoalescer::redraw, this, &MainWindow::showView);
    _map->setDragEnabled(true);
    // A plain left click runs at its release, for the position of its press.
    connect(_map, &MapViewWidget::clicked, this,
            [this](QPointF p) { mapPressed(Qt::LeftButton, Qt::NoModifier, p); });
    connect(_map, &MapViewWidget::dragStarted, this, [this](QPointF p) {
        // Flushing first makes the drag start from the view on screen, not from a view still
        // waiting.
        _redraw->flush();
        _dragStartView = _state.mapView;
        _dragPress = p;
    });
    // Each move is computed from the start view and press point, not from the previous move, so
    // steps do not add up across events.
    auto dragTo = [this](QPointF p) {
        requestView(navigation::dragTo(navigationFrame(), _dragStartView, _dragPress.x(), _dragPress.y(), p.x(),
                                       p.y()));
    };
    connect(_map, &MapViewWidget::dragMoved, this, dragTo);
    connect(_map, &MapViewWidget::dragFinished, this, [this, dragTo](QPointF p) {
        dragTo(p);
        // The final position is drawn at once instead of waiting for the next turn of the event
        // loop.
        _redraw->flush();
    });
    connect(_map, &MapViewWidget::wheelNotches, this,
            [this](int n, QPointF p) { requestView(navigation::zoomAt(navigationFrame(), n, p.x(), p.y())); });
    // A pinch uses the same notch zoom about its centre as the wheel.
    connect(_map, &MapViewWidget::pinched, this,
            [this](int n, QPointF p) { requestView(navigation::zoomAt(navigationFrame(), n, p.x(), p.y())); });
    connect(_map, &MapViewWidget::sidewaysNotches, this,
            [this](int n) { requestView(navigation::scrollSideways(navigationFrame(), n)); });
    // Unlike the other inputs, pixel scrolling goes through the stateful _pixelScroller member.
    connect(_map, &MapViewWidget::pixelScrolled, this,
            [this](QPointF d) { requestView(_pixelScroller.scrollBy(navigationFrame(), d.x(), d.y())); });
    connect(_map, &MapViewWidget::navigationKey, this, [this](int key, Qt::KeyboardModifiers m) {
        requestView(navigation::keyNavigation(navigationFrame(), key, m));
    });
}

navigation::Frame MainWindow::navigationFrame() const
{
    navigation::Frame f;
    // The pending target is used when there is one, so a second input in the same turn builds on
    // the first.
    f.view = _redraw->pending() ? _redraw->target() : _state.mapView;
    const QSize canvas = _map->canvasSize();
    f.canvasWidth = canvas.width();
    f.canvasHeight = canvas.height();
    // The minimum of 1 keeps the frame's image size positive when no image is loaded.
    f.imageWidth = std::max(1, _document.image().width());
    f.imageHeight = std::max(1, _document.image().height());
    return f;
}

void MainWindow::requestView(const MapView& view)
{
    // Without a loaded map, requests are dropped and nothing is queued.
    if (_document.isLoaded())
        _redraw->request(view);
}

void MainWindow::showView(const MapView& view)
{
    if (!_document.isLoaded())
        return;
    // The zoom is set first because the scroll limits below depend on it.
    _state.mapView.z = view.z;
    const QSize canvas = _map->canvasSize();
    {
        // The maxima for the new zoom first, so that the values fit; one
        // redraw below instead of one a bar.
        const QSignalBlocker blockX(_xScroll);
        const QSignalBlocker blockY(_yScroll);
        const int limitX = zoom::scrollLimit(_document.image().width(), canvas.width(), view.z);
        const int limitY = zoom::scrollLimit(_document.image().height(), canvas.height(), view.z);
        _xScale = zoom::barScale(limitX);
        _yScale = zoom::barScale(limitY);
        _xScroll->setMaximum(zoom::barMaximum(limitX, _xScale));
        _yScroll->setMaximum(zoom::barMaximum(limitY, _yScale));
        // A position at or past the limit pins the bar to its maximum. Any other position is
        // divided down to bar steps; with a scale of 4, sx 1001 gives 250.
        _xScroll->setValue(view.sx >= limitX ? _xScroll->maximum() : view.sx / _xScale);
        _yScroll->setValue(view.sy >= limitY ? _yScroll->maximum() : view.sy / _yScale);
        _xBarSet = _xScroll->value();
        _yBarSet = _yScroll->value();
        // The exact position, which the bars hold in their steps.
        _state.mapView.sx = view.sx;
        _state.mapView.sy = view.sy;
    }
    // The map is redrawn once, after the signal blockers have ended at the closing brace.
    Zeichnen();
    _zoom->setText(generalForm(_state.mapView.z));
}

void MainWindow::showOverview()
{
    // The window and its connections are made only once, so the signals are never connected twice.
    if (!_overview) {
        _overview = new OverviewWindow(this);
        connect(_overview, &OverviewWindow::centreOn, this,
                [this](QPointF p) { requestView(navigation::centreOn(navigationFrame(), p.x(), p.y())); });
        connect(_overview, &OverviewWindow::moveVisibleTo, this, [this](QPointF p) {
            const navigation::Frame f = navigationFrame();
            // Only the position moves; the zoom stays that of the frame, which is the pending one
            // if there is one.
            requestView(navigation::placed(f, f.view.z, p.x(), p.y()));
        });
        _overview->resize(_overview->sizeHint());
    }
    updateOverview();
    if (_overview->isMinimized())
        _overview->setWindowState(_overview->windowState() & ~Qt::WindowMinimized);
    _overview->show();
    _overview->raise();
    _overview->activateWindow();
}

void MainWindow::updateOverview()
{
    if (!_overview || !_document.isLoaded())
        return;
    const QSize canvas = _map->canvasSize();
    const MapView& v = _state.mapView;
    _overview->setMap(_document.image());
    // The rectangle is in image pixels: the canvas size converted at the current zoom, starting at
    // the scroll position.
    _overview->setVisibleRect(QRectF(v.sx, v.sy, zoom::visibleExtent(canvas.width(), v.z),
                                     zoom::visibleExtent(canvas.height(), v.z)));
}

} // namespace karte
