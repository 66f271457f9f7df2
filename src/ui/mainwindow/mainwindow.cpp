/*
 * Builds the main window from fixed twip positions and keeps its canvas, scroll bars and labels in
 * step with the view held in `_state.mapView` (`z`, `sx`, `sy`). Resizes, window-state changes,
 * zoom buttons, bar moves and summit assignments all lead to `kartemalen` or `Zeichnen`.
 * `kartemalen` lays the area out, redraws and rewrites the summary. `Zeichnen` first reads the
 * bars back into the view, then copies the visible image part, then resets the bars' ranges. For
 * maps too large for a bar, `Zeichnen` scales bar steps, and `barPosition` maps bar values back to
 * exact pixels. `setMapImage` only stores the document, so a redraw must follow it.
 */
#include "ui/mainwindow/mainwindow.h"

#include "core/calibration/calibrationmodel.h"
#include "core/state/showntext.h"
#include "core/overlay/overlay.h"
#include "ui/platform/canvasfont.h"
#include "ui/platform/globeicon.h"
#include "ui/platform/qimagecanvas.h"
#include "ui/platform/scaledcopy.h"
#include "core/view/twips.h"
#include "core/state/numberformat.h"
#include "core/state/version.h"
#include "ui/view/mapviewwidget.h"
#include "ui/view/redrawcoalescer.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>

namespace karte {

namespace {

const QColor windowGreen(192, 255, 192);

// A width or height below one pixel is raised to one, so a very small twip size still gives a
// widget that has a size.
QRect toPixels(const TwipRect& r)
{
    return QRect(twipsToPixels(r.left), twipsToPixels(r.top), std::max(1, twipsToPixels(r.width)),
                 std::max(1, twipsToPixels(r.height)));
}

// Names the widget and places it from twip coordinates, so every element's geometry is written in
// the same units as the design.
template <typename Widget>
Widget* placed(Widget* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(toPixels(TwipRect{left, top, width, height}));
    return widget;
}

} // namespace

MainWindow::MainWindow(ProgramState& state, QWidget* parent)
    : QMainWindow(parent)
    , _state(state)
    , _canvasFont(canvasFont())
{
    setWindowTitle(programTitle());
    setWindowIcon(globeIcon());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, windowGreen);
    setPalette(pal);
    setAutoFillBackground(true);

    // Widgets come before the file command table and the menus, and the menus are built from
    // `_fileCommands`, so these three calls must keep this order.
    createElements();
    _fileCommands = fileCommands();
    createMenus();
    connect(&_state.changes, &ChangeSignals::summitAssigned, this, &MainWindow::kartemalen);
    // The summary shows the calibration in force at every moment.
    connect(&_state.changes, &ChangeSignals::calibrationComputed, this, &MainWindow::writeCalibrationSummary);
    watchUnsavedWork();

    // The view starts at zoom 1 with an identity calibration whose `maß` and `alpha` are zero, so
    // the summary has defined values before any map or calibration is loaded.
    _state.pi = singlePi();
    _state.mapView.z = 1;
    calibration::resetToIdentity(_state.calibration);
    _state.calibration.maß = 0;
    _state.calibration.alpha = 0;

    // The restored window's inner area: 8340 by 5190 twips, 420 twips from
    // the left and 960 from the top of the screen.
    resize(twipsToPixels(8340), twipsToPixels(5190) + menuBar()->sizeHint().height());
    move(twipsToPixels(420), twipsToPixels(960));
    // No document is loaded yet, so `Zeichnen` returns at once; this call only lays out the map
    // area and writes the summary.
    kartemalen();
}

void MainWindow::createElements()
{
    _inner = new QWidget(this);
    _inner->setObjectName(QStringLiteral("inner"));
    _inner->setAutoFillBackground(true);
    setCentralWidget(_inner);

    _lblkdatei = placed(new QLabel(_inner), "lblkdatei", 0, 0, 3375, 255);
    _lblgdatei = placed(new QLabel(QStringLiteral("lblgdatei"), _inner), "lblgdatei", 0, 240, 3375, 255);
    _lbltrack = placed(new QLabel(QStringLiteral("Track"), _inner), "lbltrack", 0, 480, 3375, 255);
    _lblkalib = placed(new QLabel(QStringLiteral("lblkalib"), _inner), "lblkalib", 0, 720, 7215, 255);

    struct ZoomButton {
        const char* name;
        const char* caption;
        int left;
        int width;
        zoom::Step step;
    };
    const ZoomButton buttons[] = {
        {"ggroesser", "++", 3480, 375, zoom::Step::Double},
        {"groesser", "+", 3960, 255, zoom::Step::Up},
        {"orginal", "0", 4320, 255, zoom::Step::Original},
        {"kleiner", "-", 4680, 255, zoom::Step::Down},
        {"kkleiner", "--", 5040, 375, zoom::Step::Half},
    };
    for (const ZoomButton& zb : buttons) {
        auto* button = placed(new QPushButton(QString::fromLatin1(zb.caption), _inner), zb.name, zb.left, 0,
                              zb.width, 255);
        // Tab focus only: clicking a zoom button leaves keyboard focus where it was, for example
        // on the map.
        button->setFocusPolicy(Qt::TabFocus);
        // The step is copied into the lambda, because `zb` belongs to the loop and does not
        // outlive it.
        const zoom::Step step = zb.step;
        connect(button, &QPushButton::clicked, this, [this, step] { zoomStep(step); });
    }

    _zoom = placed(new QLabel(QStringLiteral("zoom"), _inner), "zoom", 5520, 0, 855, 255);
    // The zoom read-out alone keeps the control background.
    _zoom->setAutoFillBackground(true);
    _zoom->setBackgroundRole(QPalette::Button);
    _cursorpos = placed(new QLabel(QStringLiteral("Position"), _inner), "cursorpos", 3480, 360, 4575, 255);

    _map = placed(new MapViewWidget(_inner), "map", 0, 960, 8055, 3975);
    _map->setAccessibleName(QStringLiteral("Karte"));
    QPalette white = _map->palette();
    white.setColor(QPalette::Window, Qt::white);
    _map->setPalette(white);
    connect(_map, &MapViewWidget::pressed, this, &MainWindow::mapPressed);
    connect(_map, &MapViewWidget::moved, this, &MainWindow::mapMoved);
    connectNavigation();

    _yScroll = placed(new QScrollBar(Qt::Vertical, _inner), "yScroll", 8040, 600, 255, 4335);
    _xScroll = placed(new QScrollBar(Qt::Horizontal, _inner), "xScroll", 0, 4920, 8055, 255);
    // The horizontal maximum is only a starting value; `Zeichnen` sets the real maxima for each
    // map and zoom.
    _xScroll->setRange(0, 1000);
    _yScroll->setRange(0, zoom::largestScrollValue);
    for (QScrollBar* bar : {_xScroll, _yScroll}) {
        bar->setSingleStep(1);
        // Redraw when the thumb is released, not while it is dragged.
        bar->setTracking(false);
        connect(bar, &QScrollBar::valueChanged, this, &MainWindow::scrollValueChanged);
        // The filter takes over wheel events on both bars (see `eventFilter`).
        bar->installEventFilter(this);
    }
    // Every size change of the inner area lays the window out again.
    _inner->installEventFilter(this);
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // `kartemalen` does nothing while minimised, so restoring the window needs this redraw.
    if (event->type() == QEvent::WindowStateChange)
        kartemalen();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _inner && event->type() == QEvent::Resize)
        kartemalen();
    if ((watched == _xScroll || watched == _yScroll) && event->type() == QEvent::Wheel) {
        // A notch over a bar moves a tenth of the visible extent, as an
        // arrow key on the map does, rather than three image pixels.
        auto* bar = static_cast<QScrollBar*>(watched);
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // The larger of the two wheel axes counts, and partial notches from high-resolution wheels
        // build up until they make a whole one (0 until then).
        const int notches = _barNotches.add(std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x());
        if (notches != 0) {
            const QSize canvas = _map->canvasSize();
            const int extent = bar == _xScroll ? canvas.width() : canvas.height();
            const int step = navigation::arrowStep(extent, _state.mapView.z);
            // A positive delta (wheel turned away from the user) lowers the value. For example, 2
            // notches with a step of 40 move a bar at 100 to 20; the result is clamped to the
            // bar's range.
            bar->setValue(std::clamp(bar->value() - notches * step, bar->minimum(), bar->maximum()));
        }
        // The event is consumed even when no whole notch is complete yet, so the bar's own wheel
        // scrolling never runs as well.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::kartemalen()
{
    if (isMinimized())
        return;
    const int innerWidth = pixelsToTwips(_inner->width());
    const int innerHeight = pixelsToTwips(_inner->height());
    // The previous layout is passed in along with the inner size in twips, so the new layout can
    // start from it.
    _layout = layoutMapArea(_layout, innerWidth, innerHeight);
    applyLayout();
    Zeichnen();
    writeCalibrationSummary();
}

void MainWindow::applyLayout()
{
    _map->setGeometry(toPixels(_layout.map));
    _xScroll->setGeometry(toPixels(_layout.xScroll));
    _yScroll->setGeometry(toPixels(_layout.yScroll));
}

// The glyphs of every summit and waypoint label rendered once a list is
// read, so that the first redraw after it costs what every other does.
void MainWindow::prepareLabels()
{
    QList<QString> texts;
    // Counts are clamped to the table capacity, so a bad count cannot index past the entries.
    // Summit entries are read from index 0 and waypoint entries from 1 to `count`.
    const int summits = std::clamp(int(_state.summits.count), 0, SummitTable::capacity);
    for (int i = 0; i < summits; ++i)
        texts.append(shownText(_state.summits.entries[std::size_t(i)].displayName()));
    const int waypoints = std::clamp(int(_state.waypoints.count), 0, WaypointTable::capacity);
    for (int i = 1; i <= waypoints; ++i)
        texts.append(shownText(_state.waypoints.entries[std::size_t(i)].name));
    _stamps.prepare(_canvasFont, texts);
}

void MainWindow::writeCalibrationSummary()
{
    // This uses the map width and height that `showDocument` stored in the state.
    const calibration::ScaleSummary summary = calibration::scaleSummary(
        _state.calibration, _state.pi, _state.mapView.mapWidth, _state.mapView.mapHeight);
    const float degrees = summary.northDeviationDegrees;
    const float metres = summary.metresPerPixel;
    _lblkalib->setText(QStringLiteral("Nordabweichung") + generalForm(degrees) + QStringLiteral("° Maßstab: ")
                       + generalForm(metres) + QStringLiteral("Meter/Pixel"));
}

void MainWindow::Zeichnen()
{
    if (!_document.isLoaded())
        return;
    MapView& view = _state.mapView;
    // The zoom is limited before anything uses it, so a factor set from elsewhere cannot take the
    // view beyond `limitFactor`'s range.
    view.z = zoom::limitFactor(view.z);
    const QSize canvas = _map->canvasSize();
    // The bars are read back first, so a bar the user moved (with signals off while its thumb was
    // dragged) decides the position drawn.
    view.sx = barPosition(_xScroll, _xScale, _xBarSet, view.sx);
    view.sy = barPosition(_yScroll, _yScale, _yBarSet, view.sy);

    const QImage& map = _document.image();
    // Below zoom 1 from the reduced copy that fits: area-averaged, and as
    // cheap as zoom 1.
    copyVisiblePart(_map->canvasImage(), _document.levels(), view.sx, view.sy, view.z);
    _map->update();

    const int limitX = zoom::scrollLimit(map.width(), canvas.width(), view.z);
    const int limitY = zoom::scrollLimit(map.height(), canvas.height(), view.z);
    // `scaled` also holds when the previous map or zoom used scaled bars, so the switch back to
    // unscaled bars goes through the blocked branch once more.
    const bool scaled = _xScale > 1 || _yScale > 1 || zoom::barScale(limitX) > 1 || zoom::barScale(limitY) > 1;
    _xScale = zoom::barScale(limitX);
    _yScale = zoom::barScale(limitY);
    // A page step counts in bar steps, so it is divided by the scale and kept at least 1.
    _yScroll->setPageStep(std::max(1, zoom::pageStep(canvas.height(), view.z) / _yScale));
    _xScroll->setPageStep(std::max(1, zoom::pageStep(canvas.width(), view.z) / _xScale));
    if (!scaled) {
        _xBarSet = _yBarSet = -1;
        // Lowering a maximum below a bar's value moves the value, and that
        // change redraws the view for the new position before we go on.
        _xScroll->setMaximum(zoom::scrollMaximum(map.width(), canvas.width(), view.z));
        _yScroll->setMaximum(zoom::scrollMaximum(map.height(), canvas.height(), view.z));
    } else {
        // A map beyond what a bar holds: the bars count in steps of
        // _xScale, _yScale pixels; the view keeps its exact position.
        const int sx = std::clamp(view.sx, 0, limitX);
        const int sy = std::clamp(view.sy, 0, limitY);
        {
            const QSignalBlocker blockX(_xScroll);
            const QSignalBlocker blockY(_yScroll);
            _xScroll->setMaximum(zoom::barMaximum(limitX, _xScale));
            _yScroll->setMaximum(zoom::barMaximum(limitY, _yScale));
            // The far edge is the bar's end, wherever the steps fall.
            _xScroll->setValue(sx >= limitX ? _xScroll->maximum() : sx / _xScale);
            _yScroll->setValue(sy >= limitY ? _yScroll->maximum() : sy / _yScale);
            _xBarSet = _xScroll->value();
            _yBarSet = _yScroll->value();
        }
        if (sx != view.sx || sy != view.sy) {
            view.sx = sx;
            view.sy = sy;
            // A position changed by clamping is drawn again from the clamped values. On that pass
            // the bars still hold `_xBarSet` and `_yBarSet`, so the view keeps the clamped
            // position and this branch is not taken again.
            Zeichnen();
            return;
        }
    }

    if (_gmalen->isChecked()) {
        QImageCanvas overlayCanvas(_map->canvasImage(), _canvasFont, &_stamps);
        overlayCanvas.setTextColor(_canvasTextColor);
        VisibleGeoBox box;
        // The canvas's text colour is taken from `_canvasTextColor` and stored back afterwards, so
        // it carries from one overlay draw to the next.
        geinmalen(_state, overlayCanvas, box);
        _canvasTextColor = overlayCanvas.textColor();
    }
    updateOverview();
}

int MainWindow::barPosition(const QScrollBar* bar, int scale, int lastSet, int current)
{
    // A bar still where the view put it keeps the view's exact position.
    if (scale == 1)
        return bar->value();
    // With scale 4, a bar still at the value the view set (100) keeps the exact `current` (for
    // example 402). A bar the user moved to 101 gives pixel 404.
    return bar->value() == lastSet ? current : bar->value() * scale;
}

void MainWindow::scrollValueChanged()
{
    _state.mapView.sx = barPosition(_xScroll, _xScale, _xBarSet, _state.mapView.sx);
    _state.mapView.sy = barPosition(_yScroll, _yScale, _yBarSet, _state.mapView.sy);
    Zeichnen();
}

void MainWindow::zoomStep(zoom::Step step)
{
    // The zoom label is updated after the redraw, so it shows the factor as `Zeichnen` limited it.
    _state.mapView.z = zoom::applyStep(_state.mapView.z, step);
    Zeichnen();
    _zoom->setText(generalForm(_state.mapView.z));
}

void MainWindow::toggleOverlay()
{
    kartemalen();
}

void MainWindow::setMapImage(QImage image, const QString& path, const QByteArray& format)
{
    // This does not redraw; the caller must call `kartemalen` or `Zeichnen` afterwards.
    _document.set(std::move(image), path, format);
    showDocument();
}

// What follows from a newly set map document: its path in lblkdatei and its
// size in the state.
void MainWindow::showDocument()
{
    _state.mapView.mapWidth = _document.size().width();
    _state.mapView.mapHeight = _document.size().height();
    _lblkdatei->setText(_document.path());
}

const QImage& MainWindow::mapImage() const
{
    return _document.image();
}

const MapDocument& MainWindow::document() const
{
    return _document;
}

void MainWindow::setZoom(float z)
{
    _state.mapView.z = z;
    _zoom->setText(generalForm(z));
}

QAction* MainWindow::gmalenAction()
{
    return _gmalen;
}

MapViewWidget* MainWindow::mapView()
{
    return _map;
}

} // namespace karte
