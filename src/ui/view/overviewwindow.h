#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace karte {

// "Übersicht": a modeless window showing the whole map scaled to fit and
// centred, with the part the main view shows as a red rectangle. A click
// centres the main view there; dragging the rectangle (or, from outside
// it, its centre) moves the view with the pointer. It moves nothing
// itself: it asks through its signals and is told the result by
// setVisibleRect.
class OverviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit OverviewWindow(QWidget* parent = nullptr);

    // The map to show. A reduced copy (area-averaged) is made when the image
    // differs from the last one given (QImage::cacheKey), so calling this
    // on every redraw costs nothing. A null image empties the window.
    void setMap(const QImage& map);
    // The part of the map the main view shows, image pixels.
    void setVisibleRect(const QRectF& imageRect);
    QRectF visibleRect() const { return _visible; }

    // Where the map is drawn in the window, widget pixels (empty without a map).
    QRectF mapArea() const;
    // Widget pixels to image pixels and back, through mapArea.
    QPointF toImage(QPointF widgetPoint) const;
    QRectF toWidget(const QRectF& imageRect) const;

    QSize sizeHint() const override;

signals:
    // Centre the main view on this image point (image pixels).
    void centreOn(QPointF imagePoint);
    // Put the main view's top-left corner at this image point (image pixels).
    void moveVisibleTo(QPointF imageTopLeft);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The reduced copy scaled to the window, rebuilt on resize or a new map.
    void rebuildScaled();

    qint64 _mapKey = 0;
    QSize _mapSize;  // image pixels
    QImage _reduced; // at most reducedSide on its long side
    QImage _scaled;  // the size of mapArea()
    QRectF _visible; // image pixels

    enum class Press { None, Pending, Grab, Centre };
    Press _press = Press::None;
    QPointF _pressWidget;    // widget pixels
    QPointF _grabOffset;     // image pixels from the rectangle's top-left
};

} // namespace karte
