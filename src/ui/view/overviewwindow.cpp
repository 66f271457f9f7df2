#include "ui/view/overviewwindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace karte {

namespace {

// The long side of the reduced copy: more than a screen shows, so a window
// scaled from it stays sharp, and small enough to scale again at once.
constexpr int reducedSide = 2048;

const QColor background(128, 128, 128);

} // namespace

OverviewWindow::OverviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Übersicht"));
    setAccessibleName(QStringLiteral("Übersicht"));
    setObjectName(QStringLiteral("uebersicht"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(80, 60);
}

QSize OverviewWindow::sizeHint() const
{
    return QSize(320, 320);
}

void OverviewWindow::setMap(const QImage& map)
{
    if (map.cacheKey() == _mapKey && !map.isNull())
        return;
    _mapKey = map.cacheKey();
    _mapSize = map.size();
    _reduced = QImage();
    if (!map.isNull()) {
        // Smooth down-scaling averages over each target pixel's area.
        _reduced = std::max(map.width(), map.height()) > reducedSide
            ? map.scaled(reducedSide, reducedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : map;
    }
    rebuildScaled();
    update();
}

void OverviewWindow::setVisibleRect(const QRectF& imageRect)
{
    if (imageRect == _visible)
        return;
    _visible = imageRect;
    update();
}

QRectF OverviewWindow::mapArea() const
{
    if (_mapSize.isEmpty())
        return QRectF();
    const QSize fit = _mapSize.scaled(size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return QRectF(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), QSizeF(fit));
}

QPointF OverviewWindow::toImage(QPointF widgetPoint) const
{
    const QRectF area = mapArea();
    if (area.isEmpty())
        return QPointF();
    return QPointF((widgetPoint.x() - area.left()) * _mapSize.width() / area.width(),
                   (widgetPoint.y() - area.top()) * _mapSize.height() / area.height());
}

QRectF OverviewWindow::toWidget(const QRectF& imageRect) const
{
    const QRectF area = mapArea();
    if (area.isEmpty())
        return QRectF();
    const double kx = area.width() / _mapSize.width();
    const double ky = area.height() / _mapSize.height();
    return QRectF(area.left() + imageRect.left() * kx, area.top() + imageRect.top() * ky,
                  imageRect.width() * kx, imageRect.height() * ky);
}

void OverviewWindow::rebuildScaled()
{
    const QRectF area = mapArea();
    if (_reduced.isNull() || area.isEmpty()) {
        _scaled = QImage();
        return;
    }
    _scaled = _reduced.scaled(area.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void OverviewWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuildScaled();
}

void OverviewWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background);
    if (_scaled.isNull())
        return;
    const QRectF area = mapArea();
    painter.drawImage(area.topLeft(), _scaled);
    // The view may reach beyond the image at a low zoom; the frame shows
    // the part of the map that is seen.
    const QRectF frame = toWidget(_visible.intersected(QRectF(QPointF(0, 0), QSizeF(_mapSize))));
    if (frame.isEmpty())
        return;
    QPen pen(Qt::red);
    pen.setWidth(2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inside by half the pen, so that a frame around the whole map shows.
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
}

void OverviewWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || _mapSize.isEmpty())
        return;
    _pressWidget = event->position();
    const QPointF image = toImage(_pressWidget);
    if (_visible.contains(image)) {
        _press = Press::Pending;
        _grabOffset = image - _visible.topLeft();
    } else {
        // Outside the rectangle: it jumps there, and a drag carries its centre.
        _press = Press::Centre;
        emit centreOn(image);
    }
}

void OverviewWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (_press == Press::None)
        return;
    const QPointF image = toImage(event->position());
    if (_press == Press::Pending) {
        if ((event->position() - _pressWidget).manhattanLength() < QApplication::startDragDistance())
            return;
        _press = Press::Grab;
    }
    if (_press == Press::Grab)
        emit moveVisibleTo(image - _grabOffset);
    else
        emit centreOn(image);
}

void OverviewWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A click inside the rectangle centres on it as well.
    if (_press == Press::Pending)
        emit centreOn(toImage(_pressWidget));
    _press = Press::None;
}

} // namespace karte
