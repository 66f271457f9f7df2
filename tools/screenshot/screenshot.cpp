// kartescreenshot PNG      shows the main window with the practice map at
//                          zoom 2, scrolled, and saves it as PNG
// kartescreenshot --map BMP  writes the practice map as an 8-bit bitmap
// kartescreenshot --karte BMP [--gipfel TXT] [--track TXT] [--zoom Z]
//                 [--scroll X Y] PNG
//                          loads the map BMP (with its calibration file) as
//                          "Karte Laden" does, then the summit list and the
//                          track through their menu commands, sets the zoom
//                          factor and the scroll positions (image pixels) and
//                          saves the window
// --passpunkte             also calibrates the map in UTM from four grid
//                          crossings and shows "Passpunkte" beside it
#include "ui/assignment/koordinatendialog.h"
#include "ui/calibration/calibdialog.h"
#include "ui/calibration/passpunktewindow.h"
#include "ui/view/mapviewwidget.h"
#include "core/calibration/calibrationmodel.h"
#include "core/calibration/controlpoints.h"
#include "ui/mainwindow/mainwindow.h"
#include "practicemap.h"
#include "core/state/programstate.h"
#include "ui/platform/germantranslations.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextStream>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace karte;

namespace {

// The loaded map calibrated in UTM from four kilometre crossings of the
// grid near its corners, their pixels from the map's own calibration, as a
// user would read them off the sheet; then "Passpunkte" opened beside the
// map, which takes the left part of the screen.
bool passpunkteBeside(MainWindow& window, ProgramState& state)
{
    const std::shared_ptr<const MapGrid> utm = MapGrid::create(GridChoice::utm(33, false));
    const double w = window.mapImage().width();
    const double h = window.mapImage().height();
    QList<ReferencePoint> points;
    for (const ImagePoint corner : {ImagePoint{0.15 * w, 0.15 * h}, ImagePoint{0.85 * w, 0.15 * h},
                                    ImagePoint{0.15 * w, 0.85 * h}, ImagePoint{0.85 * w, 0.85 * h}}) {
        const GeoPoint there = calibration::forward(state.calibration, corner.x, corner.y);
        const std::optional<GridPoint> near = utm->toGrid(there);
        if (!near)
            return false;
        const GridPoint crossing{std::round(near->east / 1000) * 1000, std::round(near->north / 1000) * 1000};
        const std::optional<GeoPoint> degrees = utm->toDegrees(crossing);
        const std::optional<ImagePoint> pixel =
            degrees ? calibration::inverse(state.calibration, degrees->longitude, degrees->latitude) : std::nullopt;
        if (!pixel)
            return false;
        // Clicked at zoom 8: to an eighth of a pixel.
        points.append({ImagePoint{std::round(pixel->x * 8) / 8, std::round(pixel->y * 8) / 8}, crossing, true});
    }
    if (!controlpoints::apply(state, FullCalibration(utm, FitKind::Affine, points)).isEmpty())
        return false;
    window.kartemalen();

    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    const int side = std::min(820, screen.width() / 2);
    window.setGeometry(screen.left(), screen.top(), screen.width() - side, screen.height());
    window.findChild<QAction*>(QStringLiteral("passpunkte"))->trigger();
    auto* passpunkte = window.findChild<PasspunkteWindow*>();
    if (!passpunkte)
        return false;
    passpunkte->setGeometry(screen.right() - side + 1, screen.top(), side, screen.height());
    // The next crossing being typed in, at the marked point.
    const ImagePoint next = points[0].pixel;
    state.markedPoint = {float(next.x + 472.5), float(next.y)};
    emit state.changes.markedPointChanged();
    passpunkte->findChild<QComboBox*>(QStringLiteral("quelle"))->setCurrentIndex(3);
    passpunkte->findChild<QLineEdit*>(QStringLiteral("rechtswert"))->setText(QString::number(points[0].grid.east + 1000, 'f', 0));
    passpunkte->findChild<QLineEdit*>(QStringLiteral("hochwert"))->setText(QString::number(points[0].grid.north, 'f', 0));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    installGermanTranslations(app);
    const QStringList args = QApplication::arguments();
    QTextStream err(stderr);
    if (args.size() == 3 && args[1] == QStringLiteral("--map")) {
        const QImage map = practiceMap(640, 480).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        if (!map.save(args[2], "BMP")) {
            err << "could not write " << args[2] << "\n";
            return 1;
        }
        return 0;
    }
    // Options of the --karte mode; each takes its values from the following
    // arguments, the last argument is the output.
    QString mapPath, listPath, trackPath, gpxPath;
    bool fileDialog = false;
    float zoomFactor = 0;
    int scrollX = -1;
    int scrollY = -1;
    bool showDialogs = false;
    bool showPasspunkte = false;
    QPoint drag;
    bool usable = args.size() >= 2;
    for (int i = 1; usable && i + 1 < args.size(); ++i) {
        const QString& option = args[i];
        const bool hasOne = i + 2 < args.size();
        if (option == QStringLiteral("--karte") && hasOne)
            mapPath = args[++i];
        else if (option == QStringLiteral("--gipfel") && hasOne)
            listPath = args[++i];
        else if (option == QStringLiteral("--track") && hasOne)
            trackPath = args[++i];
        else if (option == QStringLiteral("--gpx") && hasOne)
            gpxPath = args[++i];
        else if (option == QStringLiteral("--dateidialog"))
            fileDialog = true;
        else if (option == QStringLiteral("--dialoge"))
            showDialogs = true;
        else if (option == QStringLiteral("--passpunkte"))
            showPasspunkte = true;
        else if (option == QStringLiteral("--ziehen") && i + 3 < args.size()) {
            bool xOk = false;
            bool yOk = false;
            drag = QPoint(args[i + 1].toInt(&xOk), args[i + 2].toInt(&yOk));
            i += 2;
            usable = xOk && yOk;
        } else if (option == QStringLiteral("--zoom") && hasOne)
            zoomFactor = args[++i].toFloat(&usable);
        else if (option == QStringLiteral("--scroll") && i + 3 < args.size()) {
            bool xOk = false;
            bool yOk = false;
            scrollX = args[++i].toInt(&xOk);
            scrollY = args[++i].toInt(&yOk);
            usable = xOk && yOk;
        } else
            usable = false;
    }
    const bool loadMap = !mapPath.isEmpty();
    if (!usable || (args.size() > 2 && !loadMap)) {
        err << "usage: kartescreenshot OUTPUT.png | kartescreenshot --map OUTPUT.bmp"
               " | kartescreenshot --karte MAP.bmp [--gipfel LIST.txt] [--track TRACK.txt]"
               " [--gpx TRACK.gpx] [--zoom FACTOR] [--scroll X Y] [--ziehen DX DY] [--dialoge] [--passpunkte]"
               " [--dateidialog] OUTPUT.png\n";
        return 2;
    }
    const QString output = args.last();

    ProgramState state;
    MainWindow window(state);
    window.setGeometry(QApplication::primaryScreen()->availableGeometry());
    window.show();
    if (loadMap) {
        if (!window.karteLadenVon(mapPath)) {
            err << "could not load " << mapPath << "\n";
            return 1;
        }
        // The lists come in through their menu commands, with the file
        // dialogs answering the given paths.
        if (!listPath.isEmpty()) {
            window.fileDialog(QStringLiteral("gladen")).setChooserForTests([&](const QString&, const QString&) { return listPath; });
            window.gipfellisteLaden();
            if (state.summits.count == 0)
                err << "no summits in " << listPath << "\n";
        }
        if (!trackPath.isEmpty()) {
            window.fileDialog(QStringLiteral("tladen")).setChooserForTests([&](const QString&, const QString&) { return trackPath; });
            window.trackLaden();
            if (state.track.count == 0 && state.waypoints.count == 0)
                err << "no track in " << trackPath << "\n";
        }
        if (!gpxPath.isEmpty()) {
            window.fileDialog(QStringLiteral("gpxladen")).setChooserForTests([&](const QString&, const QString&) {
                return gpxPath;
            });
            window.findChild<QAction*>(QStringLiteral("gpxladen"))->trigger();
            if (state.track.count == 0 && state.waypoints.count == 0)
                err << "no track in " << gpxPath << "\n";
        }
        if (zoomFactor > 0) {
            window.setZoom(zoomFactor);
            window.kartemalen();
        }
        if (scrollX >= 0) {
            window.findChild<QScrollBar*>(QStringLiteral("xScroll"))->setValue(scrollX);
            window.findChild<QScrollBar*>(QStringLiteral("yScroll"))->setValue(scrollY);
        }
    } else {
        window.setMapImage(practiceMap(1600, 1200), QStringLiteral("/home/karten/uebungskarte.bmp"));
        window.setZoom(1);
        window.kartemalen();
        window.findChild<QPushButton*>(QStringLiteral("ggroesser"))->click();
        window.findChild<QScrollBar*>(QStringLiteral("xScroll"))->setValue(250);
        window.findChild<QScrollBar*>(QStringLiteral("yScroll"))->setValue(180);
    }

    if (showDialogs) {
        // Both dialogs as a user opens them: a right click for the
        // calibration dialog, a left click for the assignment dialog.
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        window.showCalib();
        window.calibDialog()->move(screen.right() - window.calibDialog()->frameGeometry().width() - 20, 120);
        window.showKoordinaten();
        window.koordinatenDialog()->move(screen.right() - window.koordinatenDialog()->frameGeometry().width() - 20,
                                         screen.bottom() - window.koordinatenDialog()->frameGeometry().height() - 20);
    }

    if (showPasspunkte && !passpunkteBeside(window, state)) {
        err << "could not calibrate " << mapPath << " in UTM\n";
        return 1;
    }

    int status = 0;
    if (fileDialog) {
        // "Karte Laden" with the real file dialog, in German; the screen is
        // taken while the dialog waits for the user, then the tool ends.
        QTimer::singleShot(1500, &window, [&] {
            const QPixmap shot = QApplication::primaryScreen()->grabWindow(0);
            std::_Exit(shot.save(output, "PNG") ? 0 : 1);
        });
        QTimer::singleShot(0, &window, [&] { window.findChild<QAction*>(QStringLiteral("Laden"))->trigger(); });
        return QApplication::exec();
    }
    if (!drag.isNull()) {
        // A drag with the left button from the canvas's centre, in twelve
        // moves a frame apart; the screen is taken while the button is still
        // held, then the button is released.
        auto* view = window.findChild<MapViewWidget*>();
        const QPointF from = QRectF(view->rect()).center();
        auto send = [view](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        };
        QTimer::singleShot(300, &window, [=] { send(QEvent::MouseButtonPress, from, Qt::LeftButton); });
        for (int step = 1; step <= 12; ++step) {
            QTimer::singleShot(300 + 20 * step, &window, [=] {
                send(QEvent::MouseMove, from + QPointF(drag) * step / 12.0, Qt::LeftButton);
            });
        }
        QTimer::singleShot(800, &window, [&, view, from] {
            const QPixmap shot = window.grab();
            if (!shot.save(output, "PNG"))
                status = 1;
            QMouseEvent release(QEvent::MouseButtonRelease, from + QPointF(drag), view->mapToGlobal(from + QPointF(drag)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view, &release);
            QApplication::quit();
        });
        return QApplication::exec() != 0 ? 1 : status;
    }
    QTimer::singleShot(500, &window, [&] {
        const QPixmap shot = showDialogs || showPasspunkte ? QApplication::primaryScreen()->grabWindow(0) : window.grab();
        if (!shot.save(output, "PNG")) {
            err << "could not write " << output << "\n";
            status = 1;
        }
        // Not close(): it would ask about the calibration made here.
        QApplication::quit();
    });
    const int rc = QApplication::exec();
    return status != 0 ? status : rc;
}
